// Daily statistics of a training history: day nodes, merging into chart
// columns, running totals and the summary lines.

#include <gtest/gtest.h>

#include <QLocale>
#include <string>
#include <vector>

#include "eartraining/DailyStats.h"
#include "foundation/Dates.h"
#include "tests/eartraining/support/EarTestSupport.h"

namespace orv::test {
namespace {

std::string Key(int day, int hour = 10) {
  double date = 0;
  // This has to be EXPECT, since the ASSERT macros return without a value and cannot be used in a
  // function that returns one.
  EXPECT_TRUE(TryEncodeDateTime({2026, 12, day, hour, 0, 0, 0}, date));
  return FormatDateTimeCode("", date);
}

class DailyStats : public ::testing::Test {
 protected:
  // The C locale fixes the English month names that the day labels are compared with.
  void SetUp() override { QLocale::setDefault(QLocale::c()); }
  TMemoryHistory history;
  TDailyStats stats{"stats"};

  void Answers(int day, const std::string& results) {
    // "1" becomes a right answer, Y, and any other character a wrong one, X. All of them fall on
    // the same hour and the same edge.
    for (char c : results)
      history.AddRawLine(Key(day), std::string("E1001") + (c == '1' ? "Y" : "X"));
  }
  std::vector<std::string> Tags() const {
    std::vector<std::string> tags;
    for (const TXMLNode* day : stats) tags.push_back(day->Tag());
    return tags;
  }
};

TEST_F(DailyStats, ThreeDaysMergeIntoTwoColumns) {
  Answers(3, "10");
  Answers(4, "1");
  Answers(5, "111");
  history.ActivitySeconds = {
      {"20261203", 60}, {"20261204", 120}, {"20261205", 30}, {"20261206", 500}};
  // Three days in two columns put the 4th and 5th together: 1 + 3 = 4 tests and 120 + 30 = 150
  // seconds. With the 60 of the first column the running time is 210.
  stats.GetDailyTotals(history, 2);
  ASSERT_EQ(Tags(), (std::vector<std::string>{"D20261203", "D20261204"}));
  const TXMLNode* second = stats.GetChild(1);
  EXPECT_EQ(second->GetAttr("until"), "D20261205");
  EXPECT_EQ(second->GetAttrInt64("test"), 4);
  EXPECT_EQ(second->GetAttrInt64("yes"), 4);
  EXPECT_EQ(second->GetAttrInt64("time"), 150);
  EXPECT_EQ(second->GetAttrInt64("time_sofar"), 210);
  EXPECT_EQ(stats.GetAttrInt64("test"), 6);
  EXPECT_EQ(stats.GetAttrInt64("yes"), 5);
  // A day without answers or status lines adds no time.
  EXPECT_EQ(stats.GetAttrInt64("time"), 210);
  EXPECT_EQ(stats.Columns, 2);
}

TEST_F(DailyStats, PassedEdgesCountOverStatusLines) {
  history.AddRawLine(Key(3), "E1001Spass");
  history.AddRawLine(Key(3), "E1002Sfail");  // never passed: changes nothing
  history.AddRawLine(Key(4), "E1002Spass");
  history.AddRawLine(Key(4), "E1001Sredo");  // ignored: still counts as passed
  history.AddRawLine(Key(5), "E1001Sfail");
  Answers(5, "1");
  history.AddRawLine(Key(5, 12), "E_reset");  // neither answer nor status
  // With 0 for the columns the days are not merged, so each of the three keeps its own node.
  stats.GetDailyTotals(history, 0);
  ASSERT_EQ(Tags(), (std::vector<std::string>{"D20261203", "D20261204", "D20261205"}));
  std::vector<int64_t> pass;
  std::vector<int64_t> today;
  for (const TXMLNode* day : stats) {
    pass.push_back(day->GetAttrInt64("pass"));
    today.push_back(day->GetAttrInt64("pass_today"));
  }
  // E1001 passes on the 3rd, giving 1, and E1002 on the 4th, giving 2. On the 5th E1001 fails and
  // the count drops to 1, hence -1 for that day.
  EXPECT_EQ(pass, (std::vector<int64_t>{1, 2, 1}));
  EXPECT_EQ(today, (std::vector<int64_t>{1, 1, -1}));
  // Days with status lines only have no test count.
  EXPECT_FALSE(stats.GetChild(0)->HasAttr("test"));
  const std::vector<std::string> expected = {
      "Date: 2026 Dec 3", ". ", "Time: 0 sec", "Levels: +1", "Tests: ", "Score: ", "Speed: "};
  EXPECT_EQ(stats.WriteDayTableHtml(0), expected);
  // An index past the last day gives the summary of the whole span. Its levels are 1 + 1 - 1 = +1,
  // and its speed is 1 although no time was recorded, because the time counts as at least one
  // minute.
  const std::vector<std::string> whole = {"Date: 2026 Dec 3", ". 2026 Dec 5", "Time: 0 sec",
                                          "Levels: +1",       "Tests: 1",     "Score: 100%",
                                          "Speed: 1 Test/min"};
  EXPECT_EQ(stats.WriteDayTableHtml(7), whole);
  EXPECT_EQ(stats.WriteDayTableHtml(2)[3], "Levels: -1");
}

TEST_F(DailyStats, SpeedCountsAtLeastOneMinute) {
  Answers(3, std::string(90, '1'));
  // 90 answers in 1800 seconds are 90 / 30 = 3 a minute. 50 seconds count as a full minute, which
  // gives 90.
  for (const auto& [seconds, speed] :
       std::vector<std::pair<int64_t, std::string>>{{1800, "3"}, {50, "90"}}) {
    history.ActivitySeconds = {{"20261203", seconds}};
    // Changed activity times alone do not trigger a new calculation, as neither the columns nor
    // the number of lines differ. An impossible column count forces one.
    stats.Columns = -1;
    stats.GetDailyTotals(history, 10);
    EXPECT_EQ(stats.WriteTableHtml(nullptr).back(), "Speed: " + speed + " Test/min");
  }
}

TEST_F(DailyStats, NothingIsRecomputedWhileColumnsAndLinesStay) {
  Answers(3, "11");
  stats.GetDailyTotals(history, 5);
  // The false value 99 acts as a marker: it survives as long as the days are not computed again.
  stats.GetChild(0)->SetAttrInt64("test", 99);
  stats.GetDailyTotals(history, 5);
  EXPECT_EQ(stats.GetChild(0)->GetAttrInt64("test"), 99);
  // Another column count brings back the true 2, and then one more history line with the same
  // columns gives 3.
  stats.GetDailyTotals(history, 6);
  EXPECT_EQ(stats.GetChild(0)->GetAttrInt64("test"), 2);
  Answers(3, "0");
  stats.GetDailyTotals(history, 6);
  EXPECT_EQ(stats.GetChild(0)->GetAttrInt64("test"), 3);
  // An empty history writes no lines.
  TDailyStats empty("stats");
  EXPECT_TRUE(empty.WriteTableHtml(nullptr).empty());
}

TEST(DailyStatsText, SignedCountsAndDayLabels) {
  QLocale::setDefault(QLocale::c());
  EXPECT_EQ(FormatSignedCount(3), "+3");
  // Zero is written as a bare dash, not as "0".
  EXPECT_EQ(FormatSignedCount(0), "-");
  EXPECT_EQ(FormatSignedCount(-2), "-2");
  EXPECT_EQ(FormatDayLabel("D20261205"), "2026 Dec 5");
  EXPECT_EQ(FormatDayLabel("D20260115"), "2026 Jan 15");
  // Text too short for a full date just loses its leading "D", and empty text stays empty.
  EXPECT_EQ(FormatDayLabel("D202612"), "202612");
  EXPECT_EQ(FormatDayLabel(""), "");
}

}  // namespace
}  // namespace orv::test
