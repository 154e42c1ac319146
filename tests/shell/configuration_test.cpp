/*
 * Checks how the text of an ini file ends up in the global inOut, and what a started engine
 * announces because of it. The Configuration tests reset the fields, write a file, call
 * readConfiguration with standard error captured, and compare fields and warnings. The StartUp
 * tests launch the real program, with or without a file, and compare its output lines. As inOut is
 * shared by the whole test program, each case must start from a reset or it would see the values
 * of the one before.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <thread>

#include "shell/configuration.h"
#include "shell/in_out.h"
#include "support/engine_process.h"

namespace {

// These values are the baseline of the tables below: a case that doesn't mention a key expects the
// value given here, such as 32 for hashMb or 8 for egtbCacheMb. Changing one means changing those
// rows too.
void resetConfiguration() {
  inOut.hashMb = 32;
  inOut.pawnHashMb = 2;
  inOut.egtbCacheMb = 8;
  inOut.bookLearning = 1;
  inOut.minOutputDepth = 4;
  inOut.bookPath[0] = 0;
  inOut.egtbPath[0] = 0;
  inOut.searchMode = SearchMode::Classic;
  inOut.threads = 1;
}

// The numbers are what the fields must hold after reading text. The warnings are compared whole,
// so their order and wording count.
struct ConfigCase {
  std::string text;
  unsigned hashMb, pawnHashMb;
  int bookLearning, minOut;
  unsigned egtbCacheMb;
  const char* warnings;  // standard error, with "INI" for the file's name
};

// The search resumes behind the inserted text, so a replacement that contains from isn't replaced
// again. from must not be empty, as an empty string is found at every position and the loop would
// not end.
std::string replaceAll(std::string text, const std::string& from, const std::string& to) {
  for (std::size_t at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size()))
    text.replace(at, from.size(), to);
  return text;
}

TEST(Configuration, KeysValuesAndLimits) {
  // 4294967300 is 2^32 + 4 and would wrap to 4, a permitted hash size, so the expected 256 shows
  // that the limit is applied to the full number. Text that is no number gives HASH_SIZE its lower
  // limit but leaves MINOUT and EGTB_CACHE_SIZE as they were, and a BOOKLEARNING other than 0 or 1
  // becomes 0. Digits followed by other text count, so 64MB is 64. Unknown keys, lower-case keys
  // and keys without a value are passed over silently, and a lone carriage return ends a line.
  const ConfigCase cases[] = {
      {"HASH_SIZE 1000\nPAWN_HASH_SIZE 0\nMINOUT 2\n", 256, 1, 1, 2, 8,
       "INI: HASH_SIZE 1000 is outside 4..256: 256 is used\nINI: PAWN_HASH_SIZE 0 is outside 1..4: 1 is used\n"},
      // Negative and huge numbers take the nearest limit instead of wrapping.
      {"HASH_SIZE -1\nPAWN_HASH_SIZE -3\n", 4, 1, 1, 4, 8,
       "INI: HASH_SIZE -1 is outside 4..256: 4 is used\nINI: PAWN_HASH_SIZE -3 is outside 1..4: 1 is used\n"},
      {"HASH_SIZE 4294967300\nMINOUT 4294967300\n", 256, 2, 1, 2147483647, 8,
       "INI: HASH_SIZE 4294967300 is outside 4..256: 256 is used\n"
       "INI: MINOUT 4294967300 is outside -2147483648..2147483647: 2147483647 is used\n"},
      {"HASH_SIZE 99999999999999999999999\n", 256, 2, 1, 4, 8,
       "INI: HASH_SIZE 99999999999999999999999 is outside 4..256: 256 is used\n"},
      {"HASH_SIZE 2\n", 4, 2, 1, 4, 8, "INI: HASH_SIZE 2 is outside 4..256: 4 is used\n"},
      {"HASH_SIZE lots\nMINOUT many\nEGTB_CACHE_SIZE x\n", 4, 2, 1, 4, 8,
       "INI: HASH_SIZE lots is not a number: 4 is used\nINI: MINOUT many is not a number: ignored\n"
       "INI: EGTB_CACHE_SIZE x is not a number: ignored\n"},
      {"HASH_SIZE 64MB extra words\nMINOUT -3\n", 64, 2, 1, -3, 8, ""},
      {"#HASH_SIZE 64\nhash_size 64\nHASH_SIZE\n", 32, 2, 1, 4, 8, ""},
      // A comment is one line whatever its length; so is any other line, which is too long to be used.
      {"# " + std::string(5000, 'x') + " HASH_SIZE 256\nPAWN_HASH_SIZE 3\n", 32, 3, 1, 4, 8, ""},
      {"HASH_SIZE 8 " + std::string(5000, ' ') + "x\nPAWN_HASH_SIZE 3\n", 32, 3, 1, 4, 8,
       "INI: line 1 is longer than 4095 characters: ignored\n"},
      {"HASH_SIZE 8\rPAWN_HASH_SIZE 3\r\nMINOUT 5\r\n", 8, 3, 1, 5, 8, ""},
      {"BOOKLEARNING 2\n", 32, 2, 0, 4, 8, "INI: BOOKLEARNING 2 is neither 0 nor 1: 0 is used\n"},
      {"BOOKLEARNING word\n", 32, 2, 0, 4, 8, "INI: BOOKLEARNING word is neither 0 nor 1: 0 is used\n"},
      {"BOOKLEARNING 0\nBOOKLEARNING 1\n", 32, 2, 1, 4, 8, ""},
      {"EGTB_CACHE_SIZE 64\nDEBUG 1\nUNKNOWN 5\n", 32, 2, 1, 4, 64, ""},
      {"EGTB_CACHE_SIZE 5000\n", 32, 2, 1, 4, 2047, "INI: EGTB_CACHE_SIZE 5000 is outside 0..2047: 2047 is used\n"},
      {"EGTB_CACHE_SIZE -5\n", 32, 2, 1, 4, 0, "INI: EGTB_CACHE_SIZE -5 is outside 0..2047: 0 is used\n"},
  };
  std::string dir = makeScratchDir();
  const std::string ini = dir + "/vendrake.ini";
  for (const ConfigCase& c : cases) {
    // Some texts run to over 5000 characters, so failure messages show only the start.
    const std::string trace = c.text.substr(0, 80);
    resetConfiguration();
    writeFile(ini, c.text);
    ::testing::internal::CaptureStderr();
    readConfiguration(ini.c_str());
    EXPECT_EQ(::testing::internal::GetCapturedStderr(), replaceAll(c.warnings, "INI", ini)) << trace;
    EXPECT_EQ(inOut.hashMb, c.hashMb) << trace;
    EXPECT_EQ(inOut.pawnHashMb, c.pawnHashMb) << trace;
    EXPECT_EQ(inOut.bookLearning, c.bookLearning) << trace;
    EXPECT_EQ(inOut.minOutputDepth, c.minOut) << trace;
    EXPECT_EQ(inOut.egtbCacheMb, c.egtbCacheMb) << trace;
  }
  resetConfiguration();
  // An empty file is enough to avoid the warning about a missing book. The tablebase directories
  // are not created, and no warning is expected for them.
  writeFile(dir + "/book.bin", "");
  writeFile(ini, "BOOK_PATH " + dir + "/book.bin\nEGTB_PATH tb1;tb2\n");
  ::testing::internal::CaptureStderr();
  readConfiguration(ini.c_str());
  EXPECT_EQ(::testing::internal::GetCapturedStderr(), "");
  EXPECT_EQ(inOut.bookPath, dir + "/book.bin");
  EXPECT_STREQ(inOut.egtbPath, "tb1;tb2");
  // A book that is not there is worth a word where the operator sees it, not the interface.
  writeFile(ini, "BOOK_PATH /x/book.bin\n");
  ::testing::internal::CaptureStderr();
  readConfiguration(ini.c_str());
  EXPECT_EQ(::testing::internal::GetCapturedStderr(), ini + ": BOOK_PATH /x/book.bin: no such file\n");
  // The path is stored even though the file is missing.
  EXPECT_STREQ(inOut.bookPath, "/x/book.bin");
  resetConfiguration();
}

// A repeated key takes its last value, and mode names are case-sensitive. The result for 100000
// threads depends on the machine, so the table asks clampThreads for it, and the checks after the
// loop bound that answer separately.
TEST(Configuration, SearchModeAndThreads) {
  const struct {
    const char* text;
    SearchMode mode;
    int threads;
    bool warns;
  } cases[] = {
      {"HASH_SIZE 32\n", SearchMode::Classic, 1, false},
      {"SEARCH_MODE strong\n", SearchMode::Strong, 1, false},
      {"SEARCH_MODE strong\nSEARCH_MODE classic\n", SearchMode::Classic, 1, false},
      {"SEARCH_MODE fast\n", SearchMode::Classic, 1, true},
      {"SEARCH_MODE STRONG\n", SearchMode::Classic, 1, true},
      {"SEARCH_MODE strong\nTHREADS 2\n", SearchMode::Strong, 2, false},
      {"THREADS 0\n", SearchMode::Classic, 1, true},
      {"THREADS 100000\n", SearchMode::Classic, clampThreads(100000), true},
      {"THREADS many\n", SearchMode::Classic, 1, true},
  };
  std::string dir = makeScratchDir();
  for (const auto& c : cases) {
    resetConfiguration();
    writeFile(dir + "/vendrake.ini", c.text);
    testing::internal::CaptureStderr();
    readConfiguration((dir + "/vendrake.ini").c_str());
    const std::string warning = testing::internal::GetCapturedStderr();
    EXPECT_EQ(inOut.searchMode, c.mode) << c.text;
    EXPECT_EQ(inOut.threads, c.threads) << c.text;
    EXPECT_EQ(warning.empty(), !c.warns) << c.text << warning;
    if (c.warns) {
      EXPECT_EQ(std::count(warning.begin(), warning.end(), '\n'), 1) << warning;
    }
  }
  EXPECT_GE(clampThreads(100000), 1);
  // hardware_concurrency may return 0 when the count is unknown, hence the lower bound of 1.
  EXPECT_LE(clampThreads(100000), static_cast<int>(std::max(1u, std::thread::hardware_concurrency())));
  resetConfiguration();
}

// The classic engine answers xboard with its feature line alone; the strong one keeps
// its features, smp among them, for protover 2.
TEST(StartUp, FeaturesByConfiguration) {
  const struct {
    const char* ini;
    const char* answer;
  } cases[] = {
      {nullptr, "feature setboard=1 san=0 analyze=1 myname=\"Vendrake 2.28 Orv\"\n"},
      {"HASH_SIZE 4\n", "feature setboard=1 san=0 analyze=1 myname=\"Vendrake 2.28 Orv\"\n"},
      {"HASH_SIZE 4\nSEARCH_MODE strong\n", ""},
  };
  for (const auto& c : cases) {
    EngineProcess engine(c.ini);
    // Reading up to the last start-up line leaves only the answer to xboard for readAll. In strong
    // mode that line is done=0, and nothing may follow it.
    engine.readUntil(c.ini && std::string(c.ini).find("strong") != std::string::npos ? "feature done=0"
                                                                                      : "feature done=1");
    engine.sendLine("xboard");
    engine.sendLine("quit");
    EXPECT_EQ(engine.readAll(), c.answer) << (c.ini ? c.ini : "no file");
    EXPECT_EQ(engine.wait(), 0);
  }
}

// The whole output is compared. Both tables get 65536 entries per unit of size: 32 gives 2097152
// and 2 gives 131072.
TEST(StartUp, WithoutConfigurationFile) {
  EngineProcess engine(nullptr);
  engine.sendLine("quit");
  EXPECT_EQ(engine.readAll(),
            "feature done=0\nNo configuration file!\nHash entries = 2097152\nPawn Hash entries = 131072\n"
            "feature done=1\n");
  EXPECT_EQ(engine.wait(), 0);
}

// The pawn hash size of 0 is raised to 1, hence 65536 entries. A missing book is reported but
// doesn't stop the start.
TEST(StartUp, ConfiguredSizesAndMissingBook) {
  EngineProcess engine("HASH_SIZE 4\nPAWN_HASH_SIZE 0\nBOOK_PATH nothing-here.bin\n");
  engine.sendLine("quit");
  EXPECT_EQ(engine.readAll(),
            "feature done=0\nHash entries = 262144\nPawn Hash entries = 65536\n"
            "Can't open book file nothing-here.bin\nfeature done=1\n");
  EXPECT_EQ(engine.wait(), 0);
}

// vendrake.ini in the working directory, else in the user's configuration directory,
// else beside the installation; relative paths of a file read from elsewhere start at
// that file's directory.
TEST(StartUp, ConfigurationIsLookedForWhereUsersKeepIt) {
  const std::string config = makeScratchDir(), install = makeScratchDir();
  std::filesystem::create_directories(config + "/vendrake");
  std::filesystem::create_directories(install + "/bin");
  std::filesystem::create_directories(install + "/share/vendrake");
  // The program is copied into the made-up installation so that share/vendrake lies beside its own
  // bin directory.
  std::filesystem::copy_file(VENDRAKE_BINARY, install + "/bin/vendrake");
  // Of the two tablebase directories only the relative tb is expected to gain the file's
  // directory, while /abs stays as written.
  writeFile(config + "/vendrake/vendrake.ini", "SEARCH_MODE strong\nBOOK_PATH book.bin\nEGTB_PATH tb;/abs\n");
  writeFile(install + "/share/vendrake/vendrake.ini", "HASH_SIZE 8\nMULTI_PV 3\nEVAL_FILE none\n");
  struct Case {
    const char* what;
    bool configHome;
    const char* cwdIni;
    std::vector<std::string> expected;
  } cases[] = {
      {"the user's configuration", true, nullptr,
       {"option name BookFile type string default " + config + "/vendrake/book.bin",
        "option name NalimovPath type string default " + config + "/vendrake/tb;/abs",
        "option name SearchMode type combo default strong var classic var strong"}},
      {"beside the installation", false, nullptr,
       {"option name Hash type spin default 8 min 4 max 256", "option name MultiPV type spin default 3 min 1 max 256",
        "option name EvalFile type string default none"}},
      {"the working directory's first", true, "HASH_SIZE 16\nBOOK_PATH here.bin\n",
       {"option name Hash type spin default 16 min 4 max 256", "option name BookFile type string default here.bin"}},
  };
  for (const Case& c : cases) {
    const std::string cwd = makeScratchDir();
    if (c.cwdIni) writeFile(cwd + "/vendrake.ini", c.cwdIni);
    // The child inherits the environment when it is started, so the variable is set before and
    // removed after. Where no user configuration is wanted it names a directory that doesn't
    // exist, because by the XDG convention an unset variable means ~/.config, where a developer
    // may keep a real file.
    setenv("XDG_CONFIG_HOME", c.configHome ? config.c_str() : (cwd + "/none").c_str(), 1);
    EngineProcess e({install + "/bin/vendrake", "--uci"}, cwd);
    unsetenv("XDG_CONFIG_HOME");
    e.sendLine("uci");
    const std::vector<std::string> lines = e.readUntil("uciok");
    // Each expected option must match a whole line, while other options in the list are ignored.
    for (const std::string& want : c.expected)
      EXPECT_NE(std::find(lines.begin(), lines.end(), want), lines.end()) << c.what << ": " << want;
    e.sendLine("quit");
    EXPECT_EQ(e.wait(), 0);
    std::filesystem::remove_all(cwd);
  }
  std::filesystem::remove_all(config);
  std::filesystem::remove_all(install);
}

}  // namespace
