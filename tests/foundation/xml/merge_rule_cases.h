#pragma once

// Documents merged with the version both sides were changed from, or with
// none: the same rule at every depth, whichever side changed what. The
// cases, and a short outline of a merged document to compare with theirs.

#include <optional>
#include <string>
#include <vector>

#include "foundation/xml/DamagePlaces.h"
#include "foundation/xml/SectionRoles.h"
#include "foundation/xml/XmlNode.h"

namespace orv::test {

// Whole documents of the root "r": this side's (the save's, or the working
// copy's in a sync), the other side's (the file now, or the version
// received), and the one both were changed from (none where none is known).
// The expected outline is that of the merged root's children (Outline).
struct RuleMergeCase {
  std::string name;
  std::optional<std::string> base;
  std::string mine;
  std::string theirs;
  std::string expected;
};

inline std::vector<RuleMergeCase> RuleMergeCases() {
  const std::string old_stamp = " tm=\"20240101000000\"";
  const std::string new_stamp = " tm=\"20240102000000\"";
  // The list "items" with the item named Name.
  const auto list = [](const std::string& name) {
    return "<items><item><n>" + name + "</n><v>1</v></item></items>";
  };
  const std::string one_list = "items(item(n=b,v=1),item(n=a,v=1))";
  // The root holding Before, then the list with the item Name, then After.
  const auto doc = [&](const std::string& before, const std::string& name,
                       const std::string& after) {
    return "<r>" + before + list(name) + after + "</r>";
  };
  const auto item = [](const std::string& tag, const std::string& stamp, const std::string& text) {
    return "<" + tag + stamp + ">" + text + "</" + tag + ">";
  };
  const auto marker = [](const std::string& stamp) { return "<e trash=\"1\"" + stamp + " />"; };
  const auto mode = [&](const std::string& stamp, const std::string& letter) {
    return "<options><trainer>" + item("mode", stamp, letter) + "</trainer></options>";
  };
  return {
      // A section one side removed and the other changed keeps what the
      // other side changed or added in it: a value, a list, a section within.
      {"a value changed in a section removed here", "<r><s><a>1</a><b>1</b></s><t>1</t></r>",
       "<r><t>1</t></r>", "<r><s><a>2</a><b>1</b></s><t>1</t></r>", "s(a=2),t=1"},
      {"a value changed in a section removed there", "<r><s><a>1</a><b>1</b></s><t>1</t></r>",
       "<r><s><a>2</a><b>1</b></s><t>1</t></r>", "<r><t>1</t></r>", "s(a=2),t=1"},
      {"an item added to a list removed here", "<r><data><list><i>x</i><i>y</i></list></data></r>",
       "<r />", "<r><data><list><i>x</i><i>y</i><i>z</i></list></data></r>", "data(list(i=z))"},
      {"an item added to a list removed there", "<r><data><list><i>x</i><i>y</i></list></data></r>",
       "<r><data><list><i>x</i><i>y</i><i>z</i></list></data></r>", "<r />", "data(list(i=z))"},
      {"a section within changed, removed here", "<r><s><u><a>1</a></u><v><b>1</b></v></s></r>",
       "<r />", "<r><s><u><a>2</a></u><v><b>1</b></v></s></r>", "s(u(a=2))"},
      {"a section within changed, removed there", "<r><s><u><a>1</a></u><v><b>1</b></v></s></r>",
       "<r><s><u><a>2</a></u><v><b>1</b></v></s></r>", "<r />", "s(u(a=2))"},
      // A list both sides start is one list with the items of both.
      {"a new list at the root", "<r />", doc("", "a", ""), doc("", "b", ""), one_list},
      {"a new list in data", "<r><data /></r>", doc("<data>", "a", "</data>"),
       doc("<data>", "b", "</data>"), "data(" + one_list + ")"},
      {"a new list in a section of its own at the root", "<r />", doc("<s>", "a", "</s>"),
       doc("<s>", "b", "</s>"), "s(" + one_list + ")"},
      {"a new list in a section of its own in data", "<r><data /></r>",
       doc("<data><s>", "a", "</s></data>"), doc("<data><s>", "b", "</s></data>"),
       "data(s(" + one_list + "))"},
      {"a new list in a section of data beside a value", "<r><data><s><w>1</w></s></data></r>",
       doc("<data><s><w>1</w>", "a", "</s></data>"), doc("<data><s><w>1</w>", "b", "</s></data>"),
       "data(s(w=1," + one_list + "))"},
      {"a new list in a section of its own within one of data", "<r><data /></r>",
       doc("<data><s><t>", "a", "</t></s></data>"), doc("<data><s><t>", "b", "</t></s></data>"),
       "data(s(t(" + one_list + ")))"},
      {"a new list in a section within one of data, beside a value",
       "<r><data><s><t><w>1</w></t></s></data></r>",
       doc("<data><s><t><w>1</w>", "a", "</t></s></data>"),
       doc("<data><s><t><w>1</w>", "b", "</t></s></data>"), "data(s(t(w=1," + one_list + ")))"},
      // Items of one tag both sides add to a list that holds one are all
      // kept, in data too: a tag that repeats is a list's.
      {"an item added on both sides to a list",
       "<r><list>" + item("i", old_stamp, "A") + "</list></r>",
       "<r><list>" + item("i", old_stamp, "A") + item("i", new_stamp, "X") + "</list></r>",
       "<r><list>" + item("i", old_stamp, "A") + item("i", new_stamp, "Y") + "</list></r>",
       "list(i=A,i=Y,i=X)"},
      {"an item added on both sides to a list in data",
       "<r><data>" + item("item", old_stamp, "A") + "</data></r>",
       "<r><data>" + item("item", old_stamp, "A") + item("item", new_stamp, "X") + "</data></r>",
       "<r><data>" + item("item", old_stamp, "A") + item("item", new_stamp, "Y") + "</data></r>",
       "data(item=A,item=Y,item=X)"},
      // The first value of a new section of the settings set on both sides
      // is one value: this side's stands.
      {"a first value set on both sides in the settings", "<r><options /></r>",
       "<r>" + mode(new_stamp, "m") + "</r>", "<r>" + mode(old_stamp, "a") + "</r>",
       "options(trainer(mode=m))"},
      {"a first value set on both sides, unstamped", "<r />", "<r>" + mode("", "m") + "</r>",
       "<r>" + mode("", "a") + "</r>", "options(trainer(mode=m))"},
      {"a first value set on both sides in settings below the root",
       "<r><course><options /></course></r>", "<r><course>" + mode("", "m") + "</course></r>",
       "<r><course>" + mode("", "a") + "</course></r>", "course(options(trainer(mode=m)))"},
      // Where the shape cannot tell a list from an item of one, or a value
      // from an item, the document's declaration does (DeclaredShapes).
      {"a new list of plain items in a section of its own in data", "<shaped><data /></shaped>",
       "<shaped><data><s><items><item>a</item></items></s></data></shaped>",
       "<shaped><data><s><items><item>b</item></items></s></data></shaped>",
       "data(s(items(item=b,item=a)))"},
      {"a new list of plain items one section deeper", "<shaped><data /></shaped>",
       "<shaped><data><s><u><items><item>a</item></items></u></s></data></shaped>",
       "<shaped><data><s><u><items><item>b</item></items></u></s></data></shaped>",
       "data(s(u(items(item=b,item=a))))"},
      {"a first value set on both sides in a section named by its beginning",
       "<shaped><data /></shaped>",
       "<shaped><data><strings><S3><N1>m</N1></S3></strings></data></shaped>",
       "<shaped><data><strings><S3><N1>a</N1></S3></strings></data></shaped>",
       "data(strings(S3(N1=m)))"},
      {"a first value set on both sides at a declared root", "<shaped />",
       "<shaped><flag>m</flag></shaped>", "<shaped><flag>a</flag></shaped>", "flag=m"},
      {"items that hold lists of their own in a declared list stay apart",
       "<shaped><data><s><items /></s></data></shaped>",
       "<shaped><data><s><items><item><parts><part><x>a</x></part></parts></item></items></s>"
       "</data></shaped>",
       "<shaped><data><s><items><item><parts><part><x>b</x></part></parts></item></items></s>"
       "</data></shaped>",
       "data(s(items(item(parts(part(x=b))),item(parts(part(x=a))))))"},
      {"items of that shape in an undeclared list stay apart", "<shaped><data /></shaped>",
       "<shaped><data><list><item><n>a</n></item></list></data></shaped>",
       "<shaped><data><list><item><n>b</n></item></list></data></shaped>",
       "data(list(item(n=b),item(n=a)))"},
      {"a first value set on both sides in a declared section", "<shaped><data /></shaped>",
       "<shaped><data><t><title>m</title></t></data></shaped>",
       "<shaped><data><t><title>a</title></t></data></shaped>", "data(t(title=m))"},
      {"a first value set on both sides in a section of any name", "<shaped><data /></shaped>",
       "<shaped><data><presets><ear><p1>m</p1></ear></presets></data></shaped>",
       "<shaped><data><presets><ear><p1>a</p1></ear></presets></data></shaped>",
       "data(presets(ear(p1=m)))"},
      // With no base, a deletion marker pairs with the item of its tag: the
      // newer stands. (The tags keep their order when a merge sorts them.)
      {"no base, a newer marker here", std::nullopt,
       "<r><list><d>A</d>" + marker(new_stamp) + "</list></r>",
       "<r><list><d>A</d>" + item("e", old_stamp, "x") + "</list></r>", "list(d=A,e!)"},
      {"no base, a newer marker there", std::nullopt,
       "<r><list><d>A</d>" + item("e", old_stamp, "x") + "</list></r>",
       "<r><list><d>A</d>" + marker(new_stamp) + "</list></r>", "list(d=A,e!)"},
      {"no base, a newer item there", std::nullopt, "<r><list>" + marker(old_stamp) + "</list></r>",
       "<r><list>" + item("e", new_stamp, "x") + "</list></r>", "list(e=x)"},
      {"no base, a newer marker here at the root", std::nullopt, "<r>" + marker(new_stamp) + "</r>",
       "<r>" + item("e", old_stamp, "x") + "</r>", "e!"},
  };
}

// What the document "shaped" of the cases declares of its sections, while
// the cases run.
class DeclaredShapes {
 public:
  DeclaredShapes() {
    DeclareSectionRole("shaped", "data > s > items", TSectionRole::kList);
    DeclareSectionRole("shaped", "data > s > * > items", TSectionRole::kList);
    DeclareSectionRole("shaped", "data > t", TSectionRole::kNamed);
    DeclareSectionRole("shaped", "data > presets > *", TSectionRole::kNamed);
    DeclareSectionRole("shaped", "data > strings > S*", TSectionRole::kNamed);
    DeclareSectionRole("shaped", "", TSectionRole::kNamed);
  }
  ~DeclaredShapes() { ForgetSectionRoles("shaped"); }
  DeclaredShapes(const DeclaredShapes&) = delete;
  DeclaredShapes& operator=(const DeclaredShapes&) = delete;
};

// The children of Node as "tag=text" for a leaf, "tag!" for a deletion
// marker, "tag(...)" for an element with children; the sync record left out.
inline std::string OutlineOf(const TXMLNode& node) {
  std::string out;
  for (const TXMLNode* child : node) {
    if (child->Tag() == "sync") continue;
    if (!out.empty()) out += ",";
    out += child->Tag();
    if (child->IsTrash()) {
      out += "!";
    } else if (child->Count() > 0) {
      out += "(" + OutlineOf(*child) + ")";
    } else {
      out += "=" + child->GetText();
    }
  }
  return out;
}

inline std::string Outline(const std::string& xml) {
  TXMLNode root("~");
  if (!root.SetSource(xml)) return "<no document: " + xml + ">";
  return OutlineOf(root);
}

// The outline of Case's save merged by Merge (a held save's merge, as
// MergeSavedDocument): with no base, onto the empty document that lost all
// it held, as the save of a file meets it that has none.
template <class Merge>
std::string SavedOutline(const RuleMergeCase& c, Merge merge) {
  TXMLNode held("r");
  if (!held.SetSource(c.mine)) return "<no document: " + c.mine + ">";
  const std::string merged =
      c.base ? merge("r.xml", held, *c.base, c.theirs, TLostPlaces())
             : merge("r.xml", held, "<r />", c.theirs, TLostPlaces::Everything());
  return Outline(merged);
}

}  // namespace orv::test
