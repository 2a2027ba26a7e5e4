/*
 * Turns the history's lines into one child node per day and writes a day or the whole span as text
 * lines. GetDailyTotals counts answers and passed keys, adds the practice seconds, then calls
 * MergeDays and ComputeRunningTotals, in that order because the differences are taken between
 * merged nodes. The totals of the whole history are attributes of this object itself, which
 * WriteTableHtml reads when it gets no day.
 */
#include "eartraining/DailyStats.h"

#include <QDate>
#include <QLocale>
#include <set>

#include "eartraining/TrainerHistory.h"
#include "eartraining/TrainerText.h"
#include "foundation/AppStrings.h"
#include "foundation/Dates.h"

namespace orv {

namespace {

// YYYYMMDD of a line's key: a compact date code when the "=" comes early,
// else decimal digits; an optional letter may stand in front.
std::string DayDigits(const std::string& line, size_t eq) {
  std::string key = line.substr(0, eq);
  if (!key.empty() && (key[0] < '0' || key[0] > '9')) key.erase(0, 1);
  // The length is judged by the place of the "=" before the letter is dropped. A longer key such
  // as "x20261205120000" loses its letter and is cut to "20261205".
  const std::string digits = eq < 11 ? ExpandDateCode(key.substr(0, 6)) : key;
  return digits.substr(0, 8);
}

}  // namespace

std::string FormatSignedCount(int64_t n) {
  if (n == 0) return "-";
  return n > 0 ? "+" + std::to_string(n) : std::to_string(n);
}

std::string FormatDayLabel(const std::string& tag) {
  const std::string rest = tag.empty() ? std::string() : tag.substr(1);
  // A remainder that is not eight characters long comes back unchanged, so an empty tag gives an
  // empty label.
  if (rest.size() != 8) return rest;
  const int year = std::atoi(rest.substr(0, 4).c_str());
  const int month = std::atoi(rest.substr(4, 2).c_str());
  const int day = std::atoi(rest.substr(6, 2).c_str());
  const QString monthName = month >= 1 && month <= 12
                                ? QLocale().monthName(month, QLocale::ShortFormat)
                                : QString::number(month);
  return std::to_string(year) + " " + monthName.toStdString() + " " + std::to_string(day);
}

void TDailyStats::GetDailyTotals(TTrainerHistory& history, int columns) {
  const int lineCount = history.GetLineCount();
  if (Columns == columns && LineCount == lineCount) return;
  Clear(false);
  LineCount = lineCount;
  // Keys whose latest status is a pass. The set is carried from day to day, so "pass" is a level
  // reached so far: two passes on one day give 2, and a fail of one of them the next day gives 1.
  std::set<std::string> passed;
  int64_t tests = 0;
  int64_t yes = 0;
  for (int i = 0; i < lineCount; ++i) {
    const std::string line = history.GetLine(i);
    const size_t eq = line.find('=');
    // Positions counted from 1: an "=" missing or at 1 to 4 makes no line.
    if (eq == std::string::npos || eq < 4) continue;
    const std::string value = line.substr(eq + 1);
    // A reset marker is neither an answer nor a status.
    if (value.find("redo") != std::string::npos || value == "E_reset") continue;
    const std::string day = "D" + DayDigits(line, eq);
    TXMLNode* node = FindPath(day);
    const bool fail = value.find("fail") != std::string::npos;
    const bool pass = value.find("pass") != std::string::npos;
    if (fail || pass) {
      const std::string key = history.GetLineField(line, 'E');
      if (pass) {
        passed.insert(key);
      } else {
        passed.erase(key);
      }
      node->SetAttrInt64("pass", static_cast<int64_t>(passed.size()));
      continue;
    }
    // A day that opens with an answer starts from the level carried over. Without this a day with
    // no status line would read as 0 and show up as a drop in pass_today.
    if (node->GetAttrCount() == 0) node->SetAttrInt64("pass", static_cast<int64_t>(passed.size()));
    node->IncAttrInt64("test", 1);
    ++tests;
    if (value.find('Y') != std::string::npos) {
      node->IncAttrInt64("yes", 1);
      ++yes;
    }
  }
  SetAttrInt64("test", tests);
  SetAttrInt64("yes", yes);
  int64_t seconds = 0;
  if (std::unique_ptr<TXMLNode> activity = history.GetActivity("default")) {
    for (const TXMLNode* month : *activity) {
      for (const TXMLNode* day : *month) {
        // The tags are cut by position: month "m202612" and day "d05" give "D20261205". Time on a
        // day without a node is left out, of the total as well. This must run before the merge,
        // while each node still stands for a single day.
        if (month->Tag().size() < 7 || day->Tag().size() < 3) continue;
        const std::string tag = "D" + month->Tag().substr(1, 6) + day->Tag().substr(1, 2);
        TXMLNode* node = FindNode(tag, false);
        if (node == nullptr) continue;
        const int64_t sec = day->GetAttrInt64("sec");
        node->IncAttrInt64("time", sec);
        seconds += sec;
      }
    }
  }
  SetAttrInt64("time", seconds);
  MergeDays(columns);
  ComputeRunningTotals();
}

void TDailyStats::MergeDays(int columns) {
  Columns = columns;
  const int n = Count();
  if (columns <= 0 || columns >= n) return;
  std::vector<TXMLNode*> firsts;
  std::vector<TXMLNode*> removed;
  for (int g = 0; g < columns; ++g) {
    // Each group ends just before the next begins, so no day is skipped or counted twice. Six days
    // in three columns give the groups 0-1, 2-3 and 4-5.
    const int from = static_cast<int>(MulDiv64(n, g, columns));
    const int to = static_cast<int>(MulDiv64(n, g + 1, columns)) - 1;
    if (to <= from) continue;
    TXMLNode* first = GetChild(from);
    for (int i = from + 1; i <= to; ++i) {
      TXMLNode* other = GetChild(i);
      for (const char* name : {"test", "yes", "time"})
        first->IncAttrInt64(name, other->GetAttrInt64(name));
      removed.push_back(other);
    }
    TXMLNode* last = GetChild(to);
    // "pass" is a running level, so the group takes its last day's value where the other figures
    // are summed. The node keeps its first day as tag and "until" names the last.
    first->SetAttrInt64("pass", last->GetAttrInt64("pass"));
    first->SetAttr("until", last->Tag());
  }
  // Nodes are deleted only after all groups are done, since the group bounds are indexes into the
  // unmerged list.
  for (TXMLNode* node : removed) DeleteChild(IndexOf(node));
}

void TDailyStats::ComputeRunningTotals() {
  // Needs the nodes in day order. Levels of 2, 5 and 4 give pass_today 2, 3 and -1; the first node
  // counts from 0.
  int64_t previousPass = 0;
  int64_t timeSoFar = 0;
  for (TXMLNode* day : *this) {
    const int64_t pass = day->GetAttrInt64("pass");
    day->SetAttrInt64("pass_today", pass - previousPass);
    previousPass = pass;
    timeSoFar += day->GetAttrInt64("time");
    day->SetAttrInt64("time_sofar", timeSoFar);
  }
}

std::vector<std::string> TDailyStats::WriteTableHtml(const TXMLNode* day) const {
  std::vector<std::string> lines;
  if (Count() == 0) return lines;
  std::string from;
  std::string to;
  int64_t tests = 0;
  int64_t yes = 0;
  int64_t time = 0;
  int64_t passed = 0;
  if (day != nullptr) {
    from = FormatDayLabel(day->Tag());
    to = FormatDayLabel(day->GetAttr("until"));
    tests = day->GetAttrInt64("test");
    yes = day->GetAttrInt64("yes");
    time = day->GetAttrInt64("time");
    passed = day->GetAttrInt64("pass_today");
  } else {
    const TXMLNode* last = GetChild(-1);
    from = FormatDayLabel(GetChild(0)->Tag());
    // A merged last node ends on its "until" day, an unmerged one on its own day. A single
    // unmerged day leaves the end empty.
    const std::string until = last->GetAttr("until");
    if (!until.empty()) {
      to = FormatDayLabel(until);
    } else if (Count() > 1) {
      to = FormatDayLabel(last->Tag());
    }
    tests = GetAttrInt64("test");
    yes = GetAttrInt64("yes");
    time = GetAttrInt64("time");
    // The last level equals the sum of pass_today over all nodes, so it serves as the gain of the
    // whole span.
    passed = last->GetAttrInt64("pass");
  }
  if (from == to) to.clear();
  lines.push_back(Translate("Date") + ": " + from);
  lines.push_back(". " + to);
  lines.push_back(Translate("Time") + ": " + FormatDuration(time));
  lines.push_back(Translate("Levels") + ": " + FormatSignedCount(passed));
  lines.push_back(Translate("Tests") + ": " + (tests == 0 ? std::string() : std::to_string(tests)));
  // Whole-number division rounds down: 2 right of 3 tests show 66%.
  lines.push_back(
      Translate("Score") + ": " +
      (tests == 0 ? std::string() : std::to_string(yes * 100 / std::max<int64_t>(1, tests)) + "%"));
  // Time counts in whole minutes and as at least one, which also avoids dividing by zero: 90 tests
  // in 150 seconds show 45 Test/min.
  lines.push_back(Translate("Speed") + ": " +
                  (tests == 0
                       ? std::string()
                       : std::to_string(tests / std::max<int64_t>(1, time / 60)) + " Test/min"));
  return lines;
}

std::vector<std::string> TDailyStats::WriteDayTableHtml(int index) const {
  if (index < 0 || index >= Count()) return WriteTableHtml(nullptr);
  return WriteTableHtml(GetChild(index));
}

}  // namespace orv
