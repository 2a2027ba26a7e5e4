#pragma once

// Short words that many screens share, ratings, ordinals and relative dates,
// all in the user's language.

#include <cstdint>
#include <string>
#include <string_view>

namespace orv {

// The translated word; non-empty Letters decorate it as markup flags do.
std::string WordYes(std::string_view letters = {});
std::string WordNo(std::string_view letters = {});
std::string WordCancel(std::string_view letters = {});
std::string WordBack(std::string_view letters = {});
std::string WordSave(std::string_view letters = {});
std::string WordPrevious(std::string_view letters = {});
std::string WordNext(std::string_view letters = {});
std::string WordSelectLanguage(std::string_view letters = {});

// 1 to 5: the number, "." and the rating word (1.Excellent ... 5.Terrible);
// anything else: the word "Ratings".
std::string RatingText(int n);

// The number with its English ordinal suffix: 1st, 2nd, 3rd, 4th, 11th, 21st.
std::string OrdinalText(int64_t n);

// "today", "yesterday", "{1} days ago" or "{1} months ago" (from 60 days on)
// for a date-time, with the day boundary at 03:00; "N/A" for an empty date.
std::string RelativeDayText(double date);

}  // namespace orv
