#pragma once

// The master style sheet of the page view split by the tag that selectors end
// in. Private to platform/html.

#include <litehtml/litehtml.h>

#include <map>
#include <memory>
#include <set>
#include <string>
#include <string_view>
#include <vector>

namespace orv::html {

// The library tests every element against every selector of a style sheet.
// An element is given the part of the master sheet that can match it: the
// selectors that end in its tag, in no tag or "*", or in a tag of the elements
// the library creates itself (those receive their parent's sheet). Rules keep
// their order and specificity, so the same rules apply in the same order.
class MasterSheets {
 public:
  // master: the context's sheet, loaded from text.
  MasterSheets(const litehtml::css* master, std::string_view text);

  // The part of the master sheet for an element of this tag when sheet is
  // the master sheet or a part of it; any other sheet as it is.
  const litehtml::css& For(const litehtml::css& sheet, const std::string& tag);

 private:
  struct Selector {
    std::string text;
    std::string tag;  // the tag it ends in, lower case; "" for any
  };
  struct Rule {
    std::vector<Selector> selectors;
    std::string declarations;
  };

  const litehtml::css* master_;
  bool split_ = false;  // false: the text was not plain rules, parts are not used
  std::vector<Rule> rules_;
  std::map<std::string, std::unique_ptr<litehtml::context>> parts_;
  std::set<const litehtml::css*> given_;
};

}  // namespace orv::html
