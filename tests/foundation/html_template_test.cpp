/*
 * Runs ProcessHtmlTemplate on small lists of lines, which it edits in place, and compares the
 * whole result. Answers come from a Table through its resolver callback. That callback gets a
 * condition as the full tag, such as "<if xx>", but a calc tag as its bare inner text, such as
 * "one". Where the order or number of questions matters, the tests also compare the recorded list.
 */
#include "foundation/HtmlTemplate.h"

#include <gtest/gtest.h>

#include <map>

#include "foundation/ProcessState.h"

namespace orv {
namespace {

using Lines = std::vector<std::string>;

// A resolver answering from a table and recording what it was asked.
struct Table {
  std::map<std::string, std::string> answers;
  std::vector<std::string> asked;
  // The callback keeps a pointer to this Table, so the Table must outlive it and stay in place.
  // The question is recorded before the lookup, so misses show up in the list as well.
  TCalcResolver Resolver() {
    return [this](const std::string& expression) {
      asked.push_back(expression);
      auto found = answers.find(expression);
      return found == answers.end() ? std::string() : found->second;
    };
  }
};

TEST(HtmlTemplate, ConditionBlocks) {
  struct Case {
    std::string answer_x;
    Lines in;
    Lines out;
  };
  const std::vector<Case> cases = {
      {"0", {"<if xx>", "a", "</if>", "b"}, {"", "", "", "b"}},
      {"1", {"<if xx>", "a", "</if>", "b"}, {"<if xx>", "a", "</if>", "b"}},
      {"", {"<if xx>", "a", "</if>", "b"}, {"", "", "", "b"}},
      // Not condition lines: no blank after the tag name, or 6 characters or fewer.
      {"0", {"<if>", "a", "</if>"}, {"<if>", "a", "</if>"}},
      {"0", {"<if x>", "a", "</if>"}, {"<if x>", "a", "</if>"}},
      // A false block without its end is never blanked.
      {"0", {"<if xx>", "a"}, {"<if xx>", "a"}},
  };
  for (const auto& c : cases) {
    Table table;
    table.answers["<if xx>"] = c.answer_x;
    Lines lines = c.in;
    ProcessHtmlTemplate(lines, table.Resolver());
    EXPECT_EQ(lines, c.out) << c.in[0] << " answered " << c.answer_x;
  }
}

// The false block is still open when "<if bb>" arrives. The "</if>" then closes the true block, so
// nothing is blanked, not even "x".
TEST(HtmlTemplate, NewConditionForgetsTheOpenBlock) {
  Table table;
  table.answers = {{"<if aa>", "0"}, {"<if bb>", "1"}};
  Lines lines = {"<if aa>", "x", "<if bb>", "y", "</if>"};
  ProcessHtmlTemplate(lines, table.Resolver());
  EXPECT_EQ(lines, (Lines{"<if aa>", "x", "<if bb>", "y", "</if>"}));
}

TEST(HtmlTemplate, PlaceholdersLeftFirstAndInsideFalseBlocks) {
  Table table;
  table.answers = {{"<if ff>", "0"}, {"one", "1st"}, {"two", "2nd"}, {"in", "IN"}};
  Lines lines = {"<p><calc one> and <calc two>.",
                 "<if ff>",
                 "<calc in>",
                 "</if>",
                 "unknown: [<calc nothing>]",
                 "unclosed <calc one"};
  ProcessHtmlTemplate(lines, table.Resolver());
  EXPECT_EQ(lines, (Lines{"<p>1st and 2nd.", "", "", "", "unknown: []", "unclosed <calc one"}));
  // "in" is asked although its line ends up blank, so skipping false blocks would change this
  // list. The unclosed tag on the last line asks nothing.
  EXPECT_EQ(table.asked, (Lines{"one", "two", "<if ff>", "in", "nothing"}));
}

TEST(HtmlTemplate, CutMarkerEmptiesTheRest) {
  Table table;
  table.answers = {{"<if ff>", "0"}, {"cut", "<cut_from_here>"}, {"later", "L"}};
  Lines lines = {"keep", "<if ff>", "before <calc cut> after", "<calc later>", "</if>", "end"};
  ProcessHtmlTemplate(lines, table.Resolver());
  // The cut comes before "</if>" is reached, so the false block is never blanked and its opening
  // tag stays. "before " is lost too, since the answer has no text ahead of the marker.
  EXPECT_EQ(lines, (Lines{"keep", "<if ff>", "", "", "", ""}));
  // What an answer offers before the marker takes the place of its line.
  table.answers["cut"] = "<h3>Choose</h3><cut_from_here> ignored";
  lines = {"keep", "before <calc cut> after", "<calc later>", "end"};
  ProcessHtmlTemplate(lines, table.Resolver());
  EXPECT_EQ(lines, (Lines{"keep", "<h3>Choose</h3>", "", ""}));
}

TEST(HtmlTemplate, AnswersAreInsertedAsText) {
  Table table;
  table.answers = {{"title", "A <calc x> title"}, {"x", "expanded"}, {"self", "<calc self>"}};
  Lines lines = {"<h1><calc title></h1> <calc x>", "<calc self><calc self>"};
  ProcessHtmlTemplate(lines, table.Resolver());
  EXPECT_EQ(lines, (Lines{"<h1>A <calc x> title</h1> expanded", "<calc self><calc self>"}));
  // "x" is asked once, for the tag in the template, not for the one that came in with the title.
  // Scanning answers again would make "self" loop forever.
  EXPECT_EQ(table.asked, (Lines{"title", "x", "self", "self"}));
}

TEST(HtmlTemplate, MissingAnswerWarnsInDeveloperMode) {
  Table table;
  Lines lines = {"[<calc nothing>]"};
  SetDeveloperMode(true);
  ProcessHtmlTemplate(lines, table.Resolver());
  // The mode belongs to the process, so it goes off again for tests that expect a missing answer
  // to be empty.
  SetDeveloperMode(false);
  EXPECT_EQ(lines[0],
            "[<span style=\"background-color:red;\">Implement ResolveCalc for: nothing</span>]");
}

}  // namespace
}  // namespace orv
