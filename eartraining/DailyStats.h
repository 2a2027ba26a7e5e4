#pragma once

// Daily statistics of a trainer's history for the progress chart and the day
// tables: one day node "D" + YYYYMMDD per day with answers or status lines,
// merged into at most as many nodes as the chart has columns.

#include <cstdint>
#include <string>
#include <vector>

#include "foundation/xml/XmlNode.h"

namespace orv {

class TTrainerHistory;

class TDailyStats : public TXMLNode {
 public:
  using TXMLNode::TXMLNode;

  int32_t Columns = -1;
  int32_t LineCount = -1;

  // Recomputes the day nodes unless Columns and the history's line count are
  // those of the last computation.
  void GetDailyTotals(TTrainerHistory& history, int columns);
  void MergeDays(int columns);
  void ComputeRunningTotals();
  // The summary lines of one day node, or of the whole history for nil.
  std::vector<std::string> WriteTableHtml(const TXMLNode* day) const;
  // WriteTableHtml of the day node at Index, or of the whole history out of range.
  std::vector<std::string> WriteDayTableHtml(int index) const;
};

// "D20261205" -> "2026 Dec 5" with the default locale's short month names.
std::string FormatDayLabel(const std::string& tag);
// "-" for 0, "+3" for 3, "-2" for -2.
std::string FormatSignedCount(int64_t n);

}  // namespace orv
