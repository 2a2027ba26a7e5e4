/*
 * Builds short display texts from translated words. The Word functions share one helper, and
 * RelativeDayText compares day numbers that were both shifted to the 03:00 boundary.
 */
#include "foundation/UiWords.h"

#include <cmath>

#include "foundation/AppStrings.h"
#include "foundation/Clock.h"
#include "foundation/StringPages.h"

namespace orv {

namespace {

std::string Word(std::string_view english, std::string_view letters) {
  std::string s = Translate(english);
  // Decoration follows translation, so the lookup uses the plain English word.
  if (!letters.empty()) ApplyMarkupFlags(s, letters);
  return s;
}

// 31 December 9999.
constexpr double kLastDay = 2958465.0;

// The day of a date-time whose day begins at 03:00.
double ShiftedDay(double date) {
  // 0.125 of a day is three hours, so 02:59 still belongs to the day before.
  return std::trunc(date - 0.125);
}

}  // namespace

std::string WordYes(std::string_view letters) {
  return Word("Yes", letters);
}
std::string WordNo(std::string_view letters) {
  return Word("No", letters);
}
std::string WordCancel(std::string_view letters) {
  return Word("Cancel", letters);
}
std::string WordBack(std::string_view letters) {
  return Word("Back", letters);
}
std::string WordSave(std::string_view letters) {
  return Word("Save", letters);
}
std::string WordPrevious(std::string_view letters) {
  return Word("Previous", letters);
}
std::string WordNext(std::string_view letters) {
  return Word("Next", letters);
}
std::string WordSelectLanguage(std::string_view letters) {
  return Word("Select language", letters);
}

std::string RatingText(int n) {
  static constexpr const char* kRatings[] = {"Excellent", "Good", "So-so", "Bad", "Terrible"};
  // Also keeps n - 1 inside the table.
  if (n < 1 || n > 5) return Translate("Ratings");
  return std::to_string(n) + "." + Translate(kRatings[n - 1]);
}

std::string OrdinalText(int64_t n) {
  const std::string t = std::to_string(n);
  const char last = t.back();
  std::string suffix = last == '1' ? "st" : last == '2' ? "nd" : last == '3' ? "rd" : "th";
  // A tens digit of 1 overrides the last digit: 11, 12 and 113 take "th", while 21 keeps "st".
  if (t.size() >= 2 && t[t.size() - 2] == '1') suffix = "th";
  return t + suffix;
}

std::string RelativeDayText(double date) {
  // An empty or meaningless date has no day; neither has one beyond any
  // calendar.
  if (!std::isfinite(date) || ShiftedDay(date) <= 100 || date > kLastDay) return "N/A";
  // The checks above keep the value within the range of the conversion.
  const int64_t day = static_cast<int64_t>(ShiftedDay(date));
  const double now = Now();
  const int64_t today = static_cast<int64_t>(ShiftedDay(now));
  if (today == day) return Translate("today");
  if (today == day + 1) return Translate("yesterday");
  const int64_t diff = today - day;
  // A month counts as 30 days, rounded down: 60 to 89 days give 2, and 90 gives 3.
  if (diff > 59) return TranslateFmt("{1} months ago", {diff / 30});
  return TranslateFmt("{1} days ago", {diff});
}

}  // namespace orv
