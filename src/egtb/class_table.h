/*
 * Holds the tablebase classes as a constant table that is put together at compile time. The plain
 * rows of EgtbClassRows supply the numbers and names, and egtbBuildClasses joins each row with the
 * addresses of its two index functions. Other code reads the result through EgtbClasses, indexed
 * by class number. tbCountsOfName works on the name alone and turns it into counts of men. Nothing
 * here changes at run time, so no order of calls matters.
 */
#pragma once
// The 178 tablebase material classes (row 0 unused, row index = class number).
//
// EgtbClass layout:
//   id            class number, equal to the row index
//   flags         EgtbSymmetric: both sides have the same men, one file (White
//                 to move) serves both sides; EgtbWideValues: two bytes per value
//   indexFn[2]    numbering for White to move [0] and Black to move [1]
//   name          "k" + first side's men + "k" + second side's men
//   expectedSize  positions per table, [0] White to move, [1] Black to move
//                 (a symmetric class repeats its one file's size)
// Classes 1-5 have three men, 6-35 four, 36-145 five, 146-178 six.
// The registration fields (paths, files, cache buckets) live with the registry.

#include <cstdint>
#include <utility>

#include "egtb/index.h"

// The flag cannot be told from the name or the sizes: kpkp has the same men on both sides and two
// equal sizes, yet its row does not carry it.
constexpr unsigned char EgtbSymmetric = 1;
// Flags are tested with a bitwise and, so each needs a bit of its own; the next free value is 4.
// The cache uses this one to choose the byte pattern that stands for unknown values.
constexpr unsigned char EgtbWideValues = 2;
// The highest valid class number, not the number of rows: loops run from 1 up to and including it,
// while the arrays have 179 rows because of row 0. A new class changes this constant and every 179
// together.
constexpr int EgtbClassCount = 178;

// A finished row, with what is needed to number a position of the class and to recognise its
// table.
struct EgtbClass {
  int id;
  unsigned char flags;
  EgtbIndexFn indexFn[2];
  // The longest names, such as "kqqkqq", have six letters, so the terminating zero fits and the
  // string functions can be used on the array.
  char name[8];
  // Has to be unsigned: the largest size, 2822371200 for krbknn with White to move, is above the
  // signed 32-bit limit of 2147483647.
  std::uint32_t expectedSize[2];
};

// The part of a class that can be written down as literals. It has the fields of EgtbClass except
// the index functions, which egtbBuildClasses adds, so a field added to one usually has to be
// added to the other and to the copying there.
struct EgtbClassData {
  int id;
  unsigned char flags;
  char name[8];
  std::uint32_t expectedSize[2];
};

// A row's position decides which index functions it gets, so rows must stay in the order of their
// ids. With too few rows the compiler would fill the end with zeros and report nothing. Men of a
// kind are interchangeable, which shows in the Black-to-move sizes: kbnk has 28644 * 61 = 1747284,
// one square of the 61 left free for the second piece, and knnk has half of that, 873642. In the
// same way krbnk has 104837040 and knnnk a sixth of it, 17472840.
inline constexpr EgtbClassData EgtbClassRows[179] = {
    {0, 0, "", {0, 0}},
    {1, 0, "kpk", {81664, 84012}},
    {2, 0, "knk", {26282, 28644}},
    {3, 0, "kbk", {27243, 28644}},
    {4, 0, "krk", {27030, 28644}},
    {5, 0, "kqk", {25629, 28644}},
    {6, 0, "kpkp", {3863492, 3863492}},
    {7, 0, "knkp", {4931904, 4981504}},
    {8, EgtbSymmetric, "knkn", {1603202, 1603202}},
    {9, 0, "kbkp", {5112000, 4981504}},
    {10, 0, "kbkn", {1661823, 1603202}},
    {11, EgtbSymmetric, "kbkb", {1661823, 1661823}},
    {12, 0, "krkp", {5072736, 4981504}},
    {13, 0, "krkn", {1649196, 1603202}},
    {14, 0, "krkb", {1649196, 1661823}},
    {15, EgtbSymmetric, "krkr", {1649196, 1649196}},
    {16, 0, "kqkp", {4810080, 4981504}},
    {17, 0, "kqkn", {1563735, 1603202}},
    {18, 0, "kqkb", {1563735, 1661823}},
    {19, 0, "kqkr", {1563735, 1649196}},
    {20, EgtbSymmetric, "kqkq", {1563735, 1563735}},
    {21, 0, "kppk", {1806671, 1912372}},
    {22, 0, "knpk", {4648581, 5124732}},
    {23, 0, "knnk", {735304, 873642}},
    {24, 0, "kbpk", {4817128, 5124732}},
    {25, 0, "kbnk", {1550620, 1747284}},
    {26, 0, "kbbk", {789885, 873642}},
    {27, 0, "krpk", {4779530, 5124732}},
    {28, 0, "krnk", {1538479, 1747284}},
    {29, 0, "krbk", {1594560, 1747284}},
    {30, 0, "krrk", {777300, 873642}},
    {31, 0, "kqpk", {4533490, 5124732}},
    {32, 0, "kqnk", {1459616, 1747284}},
    {33, 0, "kqbk", {1512507, 1747284}},
    {34, 0, "kqrk", {1500276, 1747284}},
    {35, 0, "kqqk", {698739, 873642}},
    {36, 0, "kppkp", {84219361, 89391280}},
    {37, 0, "kppkn", {108400260, 115899744}},
    {38, 0, "kppkb", {108400260, 120132000}},
    {39, 0, "kppkr", {108400260, 119209296}},
    {40, 0, "kppkq", {108400260, 113036880}},
    {41, 0, "knpkp", {219921779, 231758952}},
    {42, 0, "knpkn", {278914860, 295914240}},
    {43, 0, "knpkb", {278914860, 306720000}},
    {44, 0, "knpkr", {278914860, 304369920}},
    {45, 0, "knpkq", {278914860, 288610560}},
    {46, 0, "knnkp", {137991648, 149445120}},
    {47, 0, "knnkn", {44118240, 48096060}},
    {48, 0, "knnkb", {44118240, 49854690}},
    {49, 0, "knnkr", {44118240, 49475880}},
    {50, 0, "knnkq", {44118240, 46912050}},
    {51, 0, "kbpkp", {227896016, 231758952}},
    {52, 0, "kbpkn", {289027680, 295914240}},
    {53, 0, "kbpkb", {289027680, 306720000}},
    {54, 0, "kbpkr", {289027680, 304369920}},
    {55, 0, "kbpkq", {289027680, 288610560}},
    {56, 0, "kbnkp", {290989584, 298890240}},
    {57, 0, "kbnkn", {93037200, 96192120}},
    {58, 0, "kbnkb", {93037200, 99709380}},
    {59, 0, "kbnkr", {93037200, 98951760}},
    {60, 0, "kbnkq", {93037200, 93824100}},
    {61, 0, "kbbkp", {148223520, 149445120}},
    {62, 0, "kbbkn", {47393100, 48096060}},
    {63, 0, "kbbkb", {47393100, 49854690}},
    {64, 0, "kbbkr", {47393100, 49475880}},
    {65, 0, "kbbkq", {47393100, 46912050}},
    {66, 0, "krpkp", {226121876, 231758952}},
    {67, 0, "krpkn", {286777440, 295914240}},
    {68, 0, "krpkb", {286777440, 306720000}},
    {69, 0, "krpkr", {286777440, 304369920}},
    {70, 0, "krpkq", {286777440, 288610560}},
    {71, 0, "krnkp", {288692928, 298890240}},
    {72, 0, "krnkn", {92308740, 96192120}},
    {73, 0, "krnkb", {92308740, 99709380}},
    {74, 0, "krnkr", {92308740, 98951760}},
    {75, 0, "krnkq", {92308740, 93824100}},
    {76, 0, "krbkp", {299203200, 298890240}},
    {77, 0, "krbkn", {95673600, 96192120}},
    {78, 0, "krbkb", {95673600, 99709380}},
    {79, 0, "krbkr", {95673600, 98951760}},
    {80, 0, "krbkq", {95673600, 93824100}},
    {81, 0, "krrkp", {145901232, 149445120}},
    {82, 0, "krrkn", {46658340, 48096060}},
    {83, 0, "krrkb", {46658340, 49854690}},
    {84, 0, "krrkr", {46658340, 49475880}},
    {85, 0, "krrkq", {46658340, 46912050}},
    {86, 0, "kqpkp", {214481388, 231758952}},
    {87, 0, "kqpkn", {272015040, 295914240}},
    {88, 0, "kqpkb", {272015040, 306720000}},
    {89, 0, "kqpkr", {272015040, 304369920}},
    {90, 0, "kqpkq", {272015040, 288610560}},
    {91, 0, "kqnkp", {273904512, 298890240}},
    {92, 0, "kqnkn", {87576960, 96192120}},
    {93, 0, "kqnkb", {87576960, 99709380}},
    {94, 0, "kqnkr", {87576960, 98951760}},
    {95, 0, "kqnkq", {87576960, 93824100}},
    {96, 0, "kqbkp", {283818240, 298890240}},
    {97, 0, "kqbkn", {90750420, 96192120}},
    {98, 0, "kqbkb", {90750420, 99709380}},
    {99, 0, "kqbkr", {90750420, 98951760}},
    {100, 0, "kqbkq", {90750420, 93824100}},
    {101, 0, "kqrkp", {281568240, 298890240}},
    {102, 0, "kqrkn", {90038460, 96192120}},
    {103, 0, "kqrkb", {90038460, 99709380}},
    {104, 0, "kqrkr", {90038460, 98951760}},
    {105, 0, "kqrkq", {90038460, 93824100}},
    {106, 0, "kqqkp", {131170128, 149445120}},
    {107, 0, "kqqkn", {41944320, 48096060}},
    {108, 0, "kqqkb", {41944320, 49854690}},
    {109, 0, "kqqkr", {41944320, 49475880}},
    {110, 0, "kqqkq", {41944320, 46912050}},
    {111, 0, "kpppk", {26061704, 28388716}},
    {112, 0, "knppk", {102898651, 114742320}},
    {113, 0, "knnpk", {130135501, 153741960}},
    {114, 0, "knnnk", {13486227, 17472840}},
    {115, 0, "kbppk", {106602156, 114742320}},
    {116, 0, "kbnpk", {274352939, 307483920}},
    {117, 0, "kbnnk", {43406294, 52418520}},
    {118, 0, "kbbpk", {139715040, 153741960}},
    {119, 0, "kbbnk", {44983618, 52418520}},
    {120, 0, "kbbbk", {15010230, 17472840}},
    {121, 0, "krppk", {105758666, 114742320}},
    {122, 0, "krnpk", {272153675, 307483920}},
    {123, 0, "krnnk", {43056198, 52418520}},
    {124, 0, "krbpk", {281991360, 307483920}},
    {125, 0, "krbnk", {90787358, 104837040}},
    {126, 0, "krbbk", {46242089, 52418520}},
    {127, 0, "krrpk", {137491197, 153741960}},
    {128, 0, "krrnk", {44265261, 52418520}},
    {129, 0, "krrbk", {45873720, 52418520}},
    {130, 0, "krrrk", {14644690, 17472840}},
    {131, 0, "kqppk", {100347220, 114742320}},
    {132, 0, "kqnpk", {258294639, 307483920}},
    {133, 0, "kqnnk", {40873646, 52418520}},
    {134, 0, "kqbpk", {267576632, 307483920}},
    {135, 0, "kqbnk", {86166717, 104837040}},
    {136, 0, "kqbbk", {43879679, 52418520}},
    {137, 0, "kqrpk", {265421907, 307483920}},
    {138, 0, "kqrnk", {85470603, 104837040}},
    {139, 0, "kqrbk", {88557959, 104837040}},
    {140, 0, "kqrrk", {43157690, 52418520}},
    {141, 0, "kqqpk", {123688859, 153741960}},
    {142, 0, "kqqnk", {39840787, 52418520}},
    {143, 0, "kqqbk", {41270973, 52418520}},
    {144, 0, "kqqrk", {40916820, 52418520}},
    {145, 0, "kqqqk", {12479974, 17472840}},
    {146, EgtbSymmetric, "knnknn", {1301488080, 1301488080}},
    {147, 0, "kbnknn", {2744597400, 2602976160}},
    {148, 0, "kbbknn", {1398096450, 1301488080}},
    {149, 0, "kbbkbn", {2796192900, 2744597400}},
    {150, EgtbSymmetric, "kbbkbb", {1398096450, 1398096450}},
    {151, EgtbWideValues, "krnknn", {2723107830, 2602976160}},
    {152, EgtbWideValues, "krnkbb", {2723107830, 2796192900}},
    {153, EgtbWideValues, "krbknn", {2822371200, 2602976160}},
    {154, 0, "krbkbb", {2822371200, 2796192900}},
    {155, 0, "krrknn", {1376421030, 1301488080}},
    {156, 0, "krrkbn", {2752842060, 2744597400}},
    {157, 0, "krrkbb", {1376421030, 1398096450}},
    {158, 0, "krrkrn", {2752842060, 2723107830}},
    {159, EgtbSymmetric, "krrkrr", {1376421030, 1376421030}},
    {160, 0, "kqnknn", {2583520320, 2602976160}},
    {161, 0, "kqnkbb", {2583520320, 2796192900}},
    {162, EgtbWideValues, "kqnkrr", {2583520320, 2752842060}},
    {163, 0, "kqbknn", {2677137390, 2602976160}},
    {164, 0, "kqbkbb", {2677137390, 2796192900}},
    {165, 0, "kqbkrr", {2677137390, 2752842060}},
    {166, 0, "kqrknn", {2656134570, 2602976160}},
    {167, 0, "kqrkbb", {2656134570, 2796192900}},
    {168, 0, "kqrkrr", {2656134570, 2752842060}},
    {169, 0, "kqqknn", {1237357440, 1301488080}},
    {170, 0, "kqqkbn", {2474714880, 2744597400}},
    {171, 0, "kqqkbb", {1237357440, 1398096450}},
    {172, 0, "kqqkrn", {2474714880, 2723107830}},
    {173, 0, "kqqkrb", {2474714880, 2822371200}},
    {174, 0, "kqqkrr", {1237357440, 1376421030}},
    {175, 0, "kqqkqn", {2474714880, 2583520320}},
    {176, 0, "kqqkqb", {2474714880, 2677137390}},
    {177, 0, "kqqkqr", {2474714880, 2656134570}},
    {178, EgtbSymmetric, "kqqkqq", {1237357440, 1237357440}},
};

// Expands the pack once for each index, so a sequence of 0 to 178 writes out 179 initialisers. The
// argument itself is unused; it only lets the compiler deduce C.
template <std::size_t... C>
constexpr auto egtbBuildClasses(std::index_sequence<C...>) {
  // A function cannot return a plain array, so the rows travel inside a struct.
  struct Table {
    EgtbClass row[sizeof...(C)];
  };
  // The name is copied letter by letter because an array member cannot be initialised from another
  // array. The eight elements match name[8]; if that array grew, the added letters would be left
  // zero without an error. C is converted to int for the template parameter, and row 0 gets its
  // two functions like the others.
  return Table{{EgtbClass{EgtbClassRows[C].id,
                          EgtbClassRows[C].flags,
                          {&egtbIndexOf<int(C), 0>, &egtbIndexOf<int(C), 1>},
                          {EgtbClassRows[C].name[0], EgtbClassRows[C].name[1], EgtbClassRows[C].name[2],
                           EgtbClassRows[C].name[3], EgtbClassRows[C].name[4], EgtbClassRows[C].name[5],
                           EgtbClassRows[C].name[6], EgtbClassRows[C].name[7]},
                          {EgtbClassRows[C].expectedSize[0], EgtbClassRows[C].expectedSize[1]}}...}};
}

// Being constexpr, the table is complete before any code runs, so initialisers of other static
// objects can read it. Being inline, it is one object shared by all sources that include this
// header.
inline constexpr auto EgtbClassTable = egtbBuildClasses(std::make_index_sequence<179>());
// Lets callers write EgtbClasses[c] without naming the wrapper struct. A reference to the array,
// unlike a pointer, keeps the bound of 179 in the type.
inline constexpr const EgtbClass (&EgtbClasses)[179] = EgtbClassTable.row;

// Men counts of a class name in the tablebases' order: first side's pawns,
// knights, bishops, rooks, queens, then the second side's; any letter other
// than n, b, r, q counts as a pawn. False for a name that is not "k...k...".
constexpr bool tbCountsOfName(const char* name, int counts[10]) {
  // Cleared before any test, so a rejected name leaves no old values behind. A name rejected later
  // leaves the counts gathered so far: "kqkpk" returns false with one queen and one pawn counted.
  // Callers should use the counts only after true.
  for (int i = 0; i < 10; ++i) counts[i] = 0;
  // Also turns away the empty name of row 0. The pointer itself must not be null.
  if (name[0] != 'k') return false;
  int side = 0;
  for (const char* c = name + 1; *c; ++c) {
    // The first king was passed over before the loop, so the next 'k' starts the second side and
    // another one after that makes the name invalid. Kings are not counted.
    if (*c == 'k') {
      if (side == 1) return false;
      side = 1;
      continue;
    }
    int kind = *c == 'n' ? 1 : *c == 'b' ? 2 : *c == 'r' ? 3 : *c == 'q' ? 4 : 0;
    // Each side has five places in a row. For "krrkbn" the two rooks make counts[3] equal to 2,
    // then the bishop goes to 5 + 2 = 7 and the knight to 5 + 1 = 6.
    ++counts[side * 5 + kind];
  }
  // A name that never reached a second king, such as "kqq", describes one side only and is
  // refused.
  return side == 1;
}

// Class number of a name, 0 when there is no such class.
int tbClassNumber(const char* name);

// Men of a class, kings included.
int tbClassMen(int classNumber);
