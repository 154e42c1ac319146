/*
 * Checks that the default tuning values lie within their ranges, then applies tuning texts to a
 * copy of the table.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

#include "search/search_params.h"

namespace {

TEST(SearchParams, TuningTextSetsNamedValuesWithinTheirRanges) {
  const TuneParam* defaults = tuneTable();
  const int n = static_cast<int>(Tune::Count);
  for (int i = 0; i < n; ++i) {
    EXPECT_LE(defaults[i].min, defaults[i].value) << defaults[i].name;
    EXPECT_LE(defaults[i].value, defaults[i].max) << defaults[i].name;
    EXPECT_GT(defaults[i].step, 0) << defaults[i].name;
  }
  // Working on a copy keeps the defaults unchanged for the comparisons below.
  std::vector<TuneParam> table(defaults, defaults + n);
  const auto at = [&](Tune t) { return table[static_cast<int>(t)]; };
  // Bad entries are skipped one by one: the last assignment still takes effect after a non-number,
  // an unknown name and an empty value.
  applyTuning(table.data(), "FutilityBase=95,LmrDivisor=99999,NullBase=x,Unknown=4,RazorMargin2=,ReverseFutilityMargin=70");
  EXPECT_EQ(at(Tune::FutilityBase).value, 95);
  EXPECT_EQ(at(Tune::LmrDivisor).value, at(Tune::LmrDivisor).max);  // clamped
  EXPECT_EQ(at(Tune::NullBase).value, defaults[static_cast<int>(Tune::NullBase)].value);
  EXPECT_EQ(at(Tune::RazorMargin2).value, defaults[static_cast<int>(Tune::RazorMargin2)].value);
  EXPECT_EQ(at(Tune::ReverseFutilityMargin).value, 70);
  applyTuning(table.data(), "");
  // A name without '=' changes nothing, so FutilityBase stays at 95.
  applyTuning(table.data(), ",,=,FutilityBase");
  EXPECT_EQ(at(Tune::FutilityBase).value, 95);
}

}  // namespace
