// Finding, checking and registering table files.

#include <gtest/gtest.h>

#include <cstring>

#include "egtb/registry.h"
#include "tb_files.h"

namespace {

// Row numbers of the class table; they must follow any change in its order.
constexpr int Kqk = 5, Krk = 4, Kqkr = 19, Krkr = 15, Krnknn = 151;

// An empty result means that no path is held for this side, which for a symmetric class is not the
// same as unregistered.
std::string registeredPath(const Tablebases& tb, int classNumber, int side) {
  const auto& path = tb.registry[classNumber].path[side];
  return path ? path.get() : "";
}

Bytes plainTable(std::size_t size) { return Bytes(size, 0); }

// Each test gets a fresh directory and registry. Cases looped inside one test share tb, so every
// tbInit there also has to clear what the case before left.
class TbRegistryTest : public ::testing::Test {
 protected:
  TempDir dir;
  Tablebases tb;
};

TEST_F(TbRegistryTest, FileNamesInTheirOrder) {
  char name[TbNameBufferSize];
  const char* expected[] = {"tb/kqkr.nbw", "tb/kqkr.nbw.emd", "tb/kqkr_nbw.emd", "tb/kqkrnbw.emd"};
  for (int which = 0; which < 4; ++which) {
    ASSERT_TRUE(tbTableFileName(name, "tb", 2, Kqkr, 0, which));
    EXPECT_STREQ(name, expected[which]);
  }
  // An empty directory adds no slash, so the name is relative to the working directory.
  ASSERT_TRUE(tbTableFileName(name, "", 0, Kqkr, 1, 3));
  EXPECT_STREQ(name, "kqkrnbb.emd");

  const std::string longest(TbMaxDirectoryLength, 'd');
  // The longest suffix, "/krnknn.nbb.emd", has 15 characters; after a directory of the full 240
  // the name is 255 long and must still fit the buffer.
  ASSERT_TRUE(tbTableFileName(name, longest.c_str(), TbMaxDirectoryLength, 151, 1, 1));
  EXPECT_EQ(std::strlen(name), TbMaxDirectoryLength + std::strlen("/krnknn.nbb.emd"));
  // Only the length argument grows here, not the string, so the refusal has to come from the
  // length.
  EXPECT_FALSE(tbTableFileName(name, longest.c_str(), TbMaxDirectoryLength + 1, Kqkr, 0, 0));
  EXPECT_FALSE(tbTableFileName(name, "", 0, 0, 0, 0));
  EXPECT_FALSE(tbTableFileName(name, "", 0, 179, 0, 0));
}

TEST_F(TbRegistryTest, FirstNameFoundWins) {
  // 25629 bytes is the exact size of the White-to-move kqk table. Any other size would end the
  // program instead of registering the file.
  const Bytes plain = plainTable(25629), packed = uniformCompressed(25629, 0);
  const struct {
    std::vector<std::pair<const char*, const Bytes*>> files;
    const char* registered;  // null: nothing
  } cases[] = {
      {{{"kqk.nbw", &plain}, {"kqk.nbw.emd", &packed}, {"kqk_nbw.emd", &packed}}, "kqk.nbw"},
      {{{"kqk.nbw.emd", &packed}, {"kqk_nbw.emd", &packed}, {"kqknbw.emd", &packed}}, "kqk.nbw.emd"},
      {{{"kqk_nbw.emd", &packed}, {"kqknbw.emd", &packed}}, "kqk_nbw.emd"},
      {{{"kqknbw.emd", &packed}}, "kqknbw.emd"},
      {{{"kqk.emd", &packed}, {"kqk.nbw.gz", &packed}, {"KQK.NBW", &plain}}, nullptr},
  };
  // Each case drops the name that won before it. The last holds near misses only, and its
  // upper-case name counts on a file system that tells case apart.
  for (const auto& c : cases) {
    TempDir d;
    for (auto [name, bytes] : c.files) ASSERT_TRUE(writeFile(d.file(name), *bytes));
    SCOPED_TRACE(c.registered ? c.registered : "none");
    EXPECT_EQ(tbInit(tb, d.path.c_str()), c.registered ? 3 : 0);
    EXPECT_EQ(registeredPath(tb, Kqk, 0), c.registered ? d.file(c.registered) : "");
    EXPECT_EQ(tbIsRegistered(tb, Kqk, 0), c.registered != nullptr);
    EXPECT_FALSE(tbIsRegistered(tb, Kqk, 1));
    // The compressed data is present exactly when the winning name ends in .emd; a plain table
    // leaves it null.
    EXPECT_EQ(tb.registry[Kqk].compressed[0] != nullptr, c.registered && std::strstr(c.registered, ".emd"));
  }
}

TEST_F(TbRegistryTest, DirectoryListsSearchInOrder) {
  TempDir d1, d2;
  ASSERT_TRUE(writeFile(d1.file("kqk.nbw"), plainTable(25629)));
  ASSERT_TRUE(writeFile(d2.file("kqk.nbw"), plainTable(25629)));
  // krk is in the second directory only, so finding it shows that the list is searched anew for
  // each table and does not stop at the first directory that holds something.
  ASSERT_TRUE(writeFile(d2.file("krk.nbb"), plainTable(28644)));
  const struct {
    std::string list;
    const TempDir* kqkFrom;
  } cases[] = {
      {d1.path + ";" + d2.path, &d1},
      {d1.path + "," + d2.path, &d1},
      {d2.path + ";" + d1.path, &d2},
      {";" + d1.path + ";;" + d2.path + ",", &d1},
  };
  // The list with empty elements also searches the working directory, so this case needs a working
  // directory without kqk or krk tables.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.list);
    EXPECT_EQ(tbInit(tb, c.list.c_str()), 3);
    EXPECT_EQ(registeredPath(tb, Kqk, 0), c.kqkFrom->file("kqk.nbw"));
    EXPECT_EQ(registeredPath(tb, Krk, 1), d2.file("krk.nbb"));
    EXPECT_FALSE(tbIsRegistered(tb, Krk, 0));
  }
}

TEST_F(TbRegistryTest, EmptyElementIsTheCurrentDirectory) {
  ASSERT_TRUE(writeFile(dir.file("kqk.nbb"), plainTable(28644)));
  const std::filesystem::path before = std::filesystem::current_path();
  std::filesystem::current_path(dir.path);
  const int men = tbInit(tb, ",");
  // The working directory belongs to the whole process, so it is put back before any check and
  // before the temporary directory goes away.
  std::filesystem::current_path(before);
  EXPECT_EQ(men, 3);
  EXPECT_EQ(registeredPath(tb, Kqk, 1), "kqk.nbb");
}

TEST_F(TbRegistryTest, SidesAndSymmetricClasses) {
  ASSERT_TRUE(writeFile(dir.file("kqkr.nbb.emd"), uniformCompressed(1649196, 0)));
  ASSERT_TRUE(writeFile(dir.file("krkr.nbb.emd"), uniformCompressed(1649196, 0)));
  // The 4 comes from kqkr alone, as the krkr file has the suffix of the side that is not looked
  // for.
  EXPECT_EQ(tbInit(tb, dir.path.c_str()), 4);
  EXPECT_TRUE(tbIsRegistered(tb, Kqkr, 1));
  EXPECT_FALSE(tbIsRegistered(tb, Kqkr, 0));
  // Only the White-to-move file of a symmetric class is looked for.
  EXPECT_FALSE(tbIsRegistered(tb, Krkr, 0));
  EXPECT_FALSE(tbRegisterFile(tb, dir.path.c_str(), Krkr, 1));

  ASSERT_TRUE(writeFile(dir.file("krkr_nbw.emd"), uniformCompressed(1649196, 0)));
  EXPECT_EQ(tbInit(tb, dir.path.c_str()), 4);
  EXPECT_TRUE(tbIsRegistered(tb, Krkr, 0));
  // One file serves both sides of a symmetric class: side 1 counts as registered, yet the path is
  // held under side 0 only.
  EXPECT_TRUE(tbIsRegistered(tb, Krkr, 1));
  EXPECT_EQ(registeredPath(tb, Krkr, 0), dir.file("krkr_nbw.emd"));
  EXPECT_EQ(registeredPath(tb, Krkr, 1), "");
  // Asking again answers from the registry.
  EXPECT_TRUE(tbRegisterFile(tb, "/nonexistent", Krkr, 0));
  EXPECT_FALSE(tbIsRegistered(tb, 0, 0));
  EXPECT_FALSE(tbIsRegistered(tb, Kqkr, 2));
  EXPECT_FALSE(tbRegisterFile(tb, dir.path.c_str(), 179, 0));
  // This side of kqkr has no file, so the registry cannot answer and the null directory itself is
  // put to the test.
  EXPECT_FALSE(tbRegisterFile(tb, nullptr, Kqkr, 0));
}

TEST_F(TbRegistryTest, MenOfTheLargestClass) {
  const struct {
    std::vector<std::pair<const char*, Bytes>> files;
    int men;
  } cases[] = {
      {{}, 0},
      {{{"kqk.nbw", plainTable(25629)}}, 3},
      {{{"kqk.nbw", plainTable(25629)}, {"krkp.nbb.emd", uniformCompressed(4981504, 0)}}, 4},
      {{{"kppkp.nbw.emd", uniformCompressed(84219361, 0)}}, 5},
      // Two-byte classes take uncompressed files of any size.
      {{{"krnknn.nbw", plainTable(3 * 8192)}}, 6},
  };
  for (const auto& c : cases) {
    TempDir d;
    // The answer is the largest class registered, not a sum: a three-man and a four-man table
    // together give 4.
    for (const auto& [name, bytes] : c.files) ASSERT_TRUE(writeFile(d.file(name), bytes));
    EXPECT_EQ(tbInit(tb, d.path.c_str()), c.men);
  }
  // Relies on the last case above having registered krnknn; the null list that follows must clear
  // it.
  EXPECT_TRUE(tbIsRegistered(tb, Krnknn, 0));
  EXPECT_EQ(tbInit(tb, nullptr), 0);
  EXPECT_FALSE(tbIsRegistered(tb, Krnknn, 0));
}

TEST_F(TbRegistryTest, SecondInitReleasesTheFirst) {
  ASSERT_TRUE(writeFile(dir.file("kqk.nbw.emd"), uniformCompressed(25629, 0)));
  EXPECT_EQ(tbInit(tb, dir.path.c_str()), 3);
  // The decoder comes with the first compressed table and must go again when a new start finds
  // none.
  EXPECT_NE(tb.decoder, nullptr);
  TempDir empty;
  EXPECT_EQ(tbInit(tb, empty.path.c_str()), 0);
  EXPECT_FALSE(tbIsRegistered(tb, Kqk, 0));
  EXPECT_EQ(tb.registry[Kqk].compressed[0], nullptr);
  EXPECT_EQ(tb.registry[Kqk].buckets[0], nullptr);
  EXPECT_EQ(tb.decoder, nullptr);
}

TEST_F(TbRegistryTest, OverlongDirectoryIsSkippedNotCut) {
  // A directory of exactly the longest length still works.
  std::string longest = dir.path + "/";
  // Needs a temporary path shorter than the limit; otherwise the unsigned subtraction wraps round
  // to a huge length.
  longest += std::string(TbMaxDirectoryLength - longest.size(), 'a');
  ASSERT_TRUE(std::filesystem::create_directory(longest));
  ASSERT_TRUE(writeFile(longest + "/kqk.nbw", plainTable(25629)));
  // One character more; cut to 240 it would name the directory above.
  std::string tooLong = longest + "b";
  ASSERT_TRUE(std::filesystem::create_directory(tooLong));
  ASSERT_TRUE(writeFile(tooLong + "/krk.nbw", plainTable(27030)));

  // A child process keeps the printed lines apart, so that they can be compared as a whole.
  ChildRun run = runInChild([&] {
    // The usable directory stands between two overlong ones, so a skipped element must not end the
    // search. The krk table lies only in the skipped directory and has to stay unregistered.
    const std::string list = tooLong + ";" + longest + ";" + std::string(5000, 'x');
    int men = tbInit(tb, list.c_str());
    std::printf("men %d kqk %d krk %d\n", men, tbIsRegistered(tb, Kqk, 0), tbIsRegistered(tb, Krk, 0));
  });
  EXPECT_EQ(run.exitCode, 0);
  EXPECT_EQ(run.out,
            "*** Egtb directory of 241 characters skipped, at most 240 fit\n"
            "*** Egtb directory of 5000 characters skipped, at most 240 fit\n"
            "men 3 kqk 1 krk 0\n");
}

TEST_F(TbRegistryTest, BadFilesEndTheProgram) {
  Bytes broken = uniformCompressed(25629, 0);
  // One flipped bit in the packed data is enough for the file to be reported as broken.
  broken[100] ^= 4;
  Bytes cut = uniformCompressed(25629, 0);
  // The file ends after 70 bytes, which gives a read error and not a broken file.
  cut.resize(70);
  const struct {
    const char* name;
    Bytes bytes;
    const char* message;  // after "*** " and the file name
  } cases[] = {
      {"kqk.nbw", plainTable(25628), " corrupted\n"},
      {"kqk.nbb", plainTable(28645), " corrupted\n"},
      {"kqk.nbw.emd", uniformCompressed(25630, 0), " corrupted\n"},
      {"kqk_nbw.emd", uniformCompressed(25629, 0, 12), ": Unsupported block size 4096\n"},
      {"kqknbw.emd", broken, " - file broken\n"},
      {"kqk.nbw.emd", cut, " - read error\n"},
      {"krnknn.nbb.emd", uniformCompressed(3 * 8192, 0), " corrupted\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    TempDir d;
    ASSERT_TRUE(writeFile(d.file(c.name), c.bytes));
    // tbInit exits with code 1 on these files, so it has to run in a child or it would end the
    // test program.
    ChildRun run = runInChild([&] { tbInit(tb, d.path.c_str()); });
    EXPECT_EQ(run.exitCode, 1);
    // Two message forms exist. Texts that start with " - " follow "Unable to read" and the name,
    // as in "*** Unable to read kqk.nbw.emd - read error" with the full path; the others follow
    // the name directly.
    const bool unreadable = std::strstr(c.message, " - ") == c.message;
    EXPECT_EQ(run.out, std::string("*** ") + (unreadable ? "Unable to read " : "") + d.file(c.name) + c.message);
  }
  // A good file ends nothing and prints nothing.
  ASSERT_TRUE(writeFile(dir.file("kqk.nbw"), plainTable(25629)));
  ChildRun run = runInChild([&] { tbInit(tb, dir.path.c_str()); });
  EXPECT_EQ(run.exitCode, 0);
  EXPECT_EQ(run.out, "");
}

}  // namespace
