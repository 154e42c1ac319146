#include <gtest/gtest.h>

#include <string>

#include "shell/in_out.h"
#include "support/engine_process.h"

namespace {

void resetConfiguration() {
  inOut.hashMb = 32;
  inOut.pawnHashMb = 2;
  inOut.egtbCacheMb = 8;
  inOut.bookLearning = 1;
  inOut.minOutputDepth = 4;
  inOut.bookPath[0] = 0;
  inOut.egtbPath[0] = 0;
}

struct ConfigCase {
  const char* text;
  unsigned hashMb, pawnHashMb;
  int bookLearning, minOut;
  unsigned egtbCacheMb;
};

TEST(Configuration, KeysValuesAndLimits) {
  const ConfigCase cases[] = {
      {"HASH_SIZE 1000\nPAWN_HASH_SIZE 0\nMINOUT 2\n", 256, 1, 1, 2, 8},
      {"HASH_SIZE -1\nPAWN_HASH_SIZE -3\n", 256, 4, 1, 4, 8},
      {"HASH_SIZE 2\n", 4, 2, 1, 4, 8},
      {"HASH_SIZE lots\nMINOUT many\nEGTB_CACHE_SIZE x\n", 4, 2, 1, 4, 8},
      {"HASH_SIZE 64MB extra words\n", 64, 2, 1, 4, 8},
      {"#HASH_SIZE 64\nhash_size 64\nHASH_SIZE\n", 32, 2, 1, 4, 8},
      {"BOOKLEARNING 2\n", 32, 2, 0, 4, 8},
      {"BOOKLEARNING word\n", 32, 2, 0, 4, 8},
      {"BOOKLEARNING 0\nBOOKLEARNING 1\n", 32, 2, 1, 4, 8},
      {"EGTB_CACHE_SIZE 64\nDEBUG 1\nUNKNOWN 5\n", 32, 2, 1, 4, 64},
      {"EGTB_CACHE_SIZE 5000\n", 32, 2, 1, 4, 2047},
  };
  std::string dir = makeScratchDir();
  for (const ConfigCase& c : cases) {
    resetConfiguration();
    writeFile(dir + "/vendrake.ini", c.text);
    readConfiguration((dir + "/vendrake.ini").c_str());
    EXPECT_EQ(inOut.hashMb, c.hashMb) << c.text;
    EXPECT_EQ(inOut.pawnHashMb, c.pawnHashMb) << c.text;
    EXPECT_EQ(inOut.bookLearning, c.bookLearning) << c.text;
    EXPECT_EQ(inOut.minOutputDepth, c.minOut) << c.text;
    EXPECT_EQ(inOut.egtbCacheMb, c.egtbCacheMb) << c.text;
  }
  resetConfiguration();
  writeFile(dir + "/vendrake.ini", "BOOK_PATH /x/book.bin\nEGTB_PATH tb1;tb2\n");
  readConfiguration((dir + "/vendrake.ini").c_str());
  EXPECT_STREQ(inOut.bookPath, "/x/book.bin");
  EXPECT_STREQ(inOut.egtbPath, "tb1;tb2");
  resetConfiguration();
}

TEST(StartUp, WithoutConfigurationFile) {
  EngineProcess engine(nullptr);
  engine.sendLine("quit");
  EXPECT_EQ(engine.readAll(),
            "feature done=0\nNo configuration file!\nHash entries = 2097152\nPawn Hash entries = 131072\n"
            "feature done=1\n");
  EXPECT_EQ(engine.wait(), 0);
}

TEST(StartUp, ConfiguredSizesAndMissingBook) {
  EngineProcess engine("HASH_SIZE 4\nPAWN_HASH_SIZE 0\nBOOK_PATH nothing-here.bin\n");
  engine.sendLine("quit");
  EXPECT_EQ(engine.readAll(),
            "feature done=0\nHash entries = 262144\nPawn Hash entries = 65536\n"
            "Can't open book file nothing-here.bin\nfeature done=1\n");
  EXPECT_EQ(engine.wait(), 0);
}

}  // namespace
