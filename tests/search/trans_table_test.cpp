// The transposition table's slot choice, visibility by stamp and replacement rule.

#include <gtest/gtest.h>

#include <string>

#include "search/trans_table.h"

namespace {

TEST(TransTable, SizeLineAndRemainderIndex) {
  testing::internal::CaptureStdout();
  TransTable t(5);  // 327680 slots: not a power of two
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "Hash entries = 327680\n");
  ASSERT_EQ(t.entryCount, 327680u);
  EXPECT_EQ(slotOf(t, 5), slotOf(t, 5 + 327680));
  EXPECT_NE(slotOf(t, 5), slotOf(t, 5 + 262144));
  EXPECT_EQ(slotOf(t, 0xFFFFFFFFull), &t.entries[0xFFFFFFFFu % 327680u]);
  for (std::uint32_t i = 0; i < t.entryCount; i += 4099) EXPECT_EQ(t.entries[i].info, 0u);
}

TEST(TransTable, ProbeStoreAndReplacement) {
  testing::internal::CaptureStdout();
  TransTable t(4);
  testing::internal::GetCapturedStdout();
  const std::uint64_t a = 0x0000000100000007ull;
  const std::uint64_t b = 0x0000000200000007ull;  // same low half, same slot
  const Move e4 = 0x1C0C;

  EXPECT_EQ(probe(t, a, 0), nullptr);
  store(t, a, 5, 40, e4, BoundExact, 7);
  TransEntry* e = probe(t, a, 7);
  ASSERT_NE(e, nullptr);
  EXPECT_EQ(e->info, (static_cast<std::uint32_t>(e4) << 16) + 5u * 1024 + (7u & 0x3F8) + BoundExact);
  EXPECT_EQ(e->score, 40);
  EXPECT_EQ(probe(t, b, 7), nullptr);  // the other key in the same slot is never returned
  EXPECT_NE(probe(t, a, 0), nullptr);  // stamps 0..7 share a block
  EXPECT_EQ(probe(t, a, 8), nullptr);

  store(t, a, 4, 99, NoMove, BoundLower, 8);  // shallower, same key: refused whatever the stamp
  EXPECT_EQ(probe(t, a, 8), nullptr);
  EXPECT_EQ(slotOf(t, a)->score, 40);
  store(t, a, 5, 41, NoMove, BoundUpper, 8);  // as deep: written
  ASSERT_NE(probe(t, a, 8), nullptr);
  EXPECT_EQ(entryBound(*probe(t, a, 8)), BoundUpper);

  store(t, b, 0, -3, NoMove, BoundUpper, 8);  // another key replaces any depth
  EXPECT_EQ(probe(t, a, 8), nullptr);
  ASSERT_NE(probe(t, b, 8), nullptr);
  store(t, b, 9, 12, e4, BoundExact, 8);
  storeAlways(t, b, 0, -99986, NoMove, BoundExact, 8);  // a mate entry overwrites the deeper one
  e = probe(t, b, 8);
  ASSERT_NE(e, nullptr);
  EXPECT_EQ(entryDepth(*e), 0);
  EXPECT_EQ(entryMove(*e), NoMove);
  EXPECT_EQ(e->score, -99986);

  store(t, a, 70, 1, e4, BoundLower, 1032);  // depth kept to its six bits, stamp repeats every 1024
  ASSERT_NE(probe(t, a, 8), nullptr);
  EXPECT_EQ(entryDepth(*probe(t, a, 8)), 63);
  EXPECT_EQ(entryMove(*probe(t, a, 8)), e4);

  clear(t);
  EXPECT_EQ(probe(t, a, 8), nullptr);
  EXPECT_EQ(slotOf(t, a)->info, 0u);
}

}  // namespace
