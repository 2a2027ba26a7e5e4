#pragma once

#include <string>
#include <vector>

namespace orv {

// Markup flags handed to the page-book renderer (bit n = element n).
inline constexpr int kMarkupLoggedIn = 1 << 4;
inline constexpr int kMarkupLoggedOut = 1 << 5;
inline constexpr int kMarkupCoursePage = 1 << 10;

// Appends the HTML of one page of a course's book in the catalogue.
void RenderPageLinesAt(const std::string& course, int page, std::vector<std::string>& lines,
                       int flags);
// Appends the HTML of a named page of a book ("" = the shared book).
void RenderPageStateLines(const std::string& book, const std::string& page,
                          std::vector<std::string>& lines, int flags);

// The language placeholders of pages: "select_language" gives the heading and
// the language links; "first" gives "<ok>" once a language is chosen, else the
// same block followed by the cut marker, so that the page shows only the
// choice. Any other tag gives "".
std::string ResolveLanguageTag(const std::string& tag);

}  // namespace orv
