/*
 * Checks the listing of folder trees as plain lines or as XML, with depth, masks, sorting and
 * symbolic links. A test builds a small tree through SaveFileText and compares the complete list
 * of lines, so order and extra entries count as much as missing ones. The flags combine: they
 * choose files or folders, the form of the path, and XML or plain text.
 */
#include "foundation/FolderListing.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "foundation/Files.h"
#include "tests/support/TestEnvironment.h"

namespace orv {
namespace {

namespace fs = std::filesystem;
using Lines = std::vector<std::string>;

class FolderListing : public testing::Test {
 protected:
  // The root keeps its trailing '/', because the tests append names to it and expect full paths to
  // begin with exactly this text.
  void SetUp() override {
    root_ = (test::TestHome() / "listing" /
             testing::UnitTest::GetInstance()->current_test_info()->name())
                .string() +
            "/";
    fs::remove_all(root_);
  }

  // The save also makes the folders in between. A failed ASSERT leaves only this helper; the test
  // itself runs on.
  void Touch(const std::string& relative) { ASSERT_TRUE(SaveFileText("x", root_ + relative)); }

  // a.txt, .hidden.txt and sub/b.txt.
  void MakeExampleTree() {
    Touch("a.txt");
    Touch(".hidden.txt");
    Touch("sub/b.txt");
  }

  std::string root_;
};

TEST_F(FolderListing, WritesXmlWithRelativeAndFullPaths) {
  MakeExampleTree();
  // The dot-file is in the tree but not in the list. Depth 1 reaches one level below the root,
  // which brings in sub/b.txt.
  EXPECT_EQ(ListFolder(root_, "*", "*", 1, kListXml | kListRelativePath),
            (Lines{"<files>", "<f>", "<path_rel>a.txt</path_rel>", "</f>", "<f>",
                   "<path_rel>sub/b.txt</path_rel>", "</f>", "</files>"}));
  EXPECT_EQ(
      ListFolder(root_, "*", "*", 1, kListXml | kListRelativePath | kListFullPath),
      (Lines{"<files>", "<f>", "<path>" + root_ + "a.txt</path>", "<path_rel>a.txt</path_rel>",
             "</f>", "<f>", "<path>" + root_ + "sub/b.txt</path>", "<path_rel>sub/b.txt</path_rel>",
             "</f>", "</files>"}));
  EXPECT_EQ(ListFolder(root_, "*", "*", 1, kListXml | kListFolders | kListFullPath),
            (Lines{"<dirs>", "<d>", "<path>" + root_ + "sub/</path>", "</d>", "</dirs>"}));
  // Depth 0 stays in the root.
  EXPECT_EQ(ListFolder(root_, "*", "*", 0, kListXml | kListRelativePath),
            (Lines{"<files>", "<f>", "<path_rel>a.txt</path_rel>", "</f>", "</files>"}));
}

TEST_F(FolderListing, WritesPlainLinesDepthFirstOrSorted) {
  Touch("Zeta.txt");
  Touch("b/inner/deep.txt");
  Touch("b/m.txt");
  Touch("A/x.txt");
  // A folder's own files come before those of its subfolders, so b/m.txt precedes
  // b/inner/deep.txt.
  EXPECT_EQ(ListFolder(root_, "", "", 5, kListRelativePath),
            (Lines{"Zeta.txt", "A/x.txt", "b/m.txt", "b/inner/deep.txt"}));
  // Sorting ignores case: by byte value "Zeta.txt" would stand before "b/", since 'Z' is 0x5A and
  // 'b' is 0x62.
  EXPECT_EQ(ListFolder(root_, "", "", 5, kListRelativePath | kListSorted),
            (Lines{"A/x.txt", "b/inner/deep.txt", "b/m.txt", "Zeta.txt"}));
  // With no flags the lines carry full paths, and depth 1 leaves out b/inner/deep.txt.
  EXPECT_EQ(ListFolder(root_, "", "", 1, 0),
            (Lines{root_ + "Zeta.txt", root_ + "A/x.txt", root_ + "b/m.txt"}));
  EXPECT_EQ(ListFolder(root_, "", "", 5, kListFolders | kListRelativePath | kListSorted),
            (Lines{"A/", "b/", "b/inner/"}));
}

TEST_F(FolderListing, HandlesSeveralRootsAndMissingOnes) {
  Touch("one/a.txt");
  Touch("two/b.txt");
  // Mixes a padded entry, an empty one, a missing folder and a root without its trailing '/'. The
  // good roots must still be listed, in the order given.
  const std::string roots = " " + root_ + "one/ ;;" + root_ + "missing/;" + root_ + "two";
  EXPECT_EQ(ListFolder(roots, "", "", 0, kListRelativePath), (Lines{"a.txt", "b.txt"}));
  // A named but missing root still gives the enclosing tags, whereas an empty list of roots gives
  // no lines at all.
  EXPECT_EQ(ListFolder(root_ + "missing/", "", "", 0, kListXml), (Lines{"<files>", "</files>"}));
  EXPECT_EQ(ListFolder("", "", "", 0, kListXml), Lines{});
}

TEST_F(FolderListing, FiltersByMasks) {
  Touch("a.xml");
  Touch("b.sync");
  Touch("c.txt");
  Touch("keep/d.xml");
  Touch("skip/e.xml");
  // The folder mask does not apply to files directly in the root: a.xml is listed although the
  // root is not called keep.
  EXPECT_EQ(ListFolder(root_, "keep", "*.xml;*.sync", 1, kListRelativePath),
            (Lines{"a.xml", "b.sync", "keep/d.xml"}));
  EXPECT_EQ(ListFolder(root_, "", "*.XML", 0, kListRelativePath), (Lines{"a.xml"}));
  // The folder mask only counts when the file mask is not trivial.
  EXPECT_EQ(ListFolder(root_, "keep", "*", 1, kListFolders | kListRelativePath),
            (Lines{"keep/", "skip/"}));

  struct Case {
    const char* name;
    const char* masks;
    bool matches;
  };
  // An empty list matches any name, yet the empty piece after the ';' in "*.xml;" does not, or
  // a.txt would pass. "*.*" also takes a name without a dot, and blanks around a mask are ignored.
  const Case cases[] = {
      {"a.xml", "", true},
      {"a", "*.*", true},
      {"a.XML", "*.xml", true},
      {"a.sync", "*.xml;*.sync", true},
      {"a.txt", "*.xml;*.sync", false},
      {"ab.c", "a?.c", true},
      {"a.txt", "*.xml;", false},
      {"b.sync", "*.xml; *.sync", true},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(MatchesMaskList(c.name, c.masks), c.matches) << c.name << " " << c.masks;
  }
}

TEST_F(FolderListing, CodesNamesWithAngleBrackets) {
  Touch("a<b>.sync");
  Touch("z&.sync");
  // Angle brackets in a name become square ones, and the EN attribute marks the path as changed.
  // The plain listing below keeps the name as it is.
  EXPECT_EQ(ListFolder(root_, "", "", 0, kListXml | kListRelativePath),
            (Lines{"<files>", "<f>", "<path_rel EN=\"S\">a[b].sync</path_rel>", "</f>", "<f>",
                   "<path_rel>z&.sync</path_rel>", "</f>", "</files>"}));
  EXPECT_EQ(ListFolder(root_, "", "", 0, kListRelativePath), (Lines{"a<b>.sync", "z&.sync"}));
}

TEST_F(FolderListing, NeverFollowsSymlinkedFolders) {
  Touch("sub/b.txt");
  // This link leads back to the root, so following it would list sub/b.txt again and again down to
  // depth 50. The links must not appear as entries of their own either.
  fs::create_directory_symlink(root_, root_ + "sub/loop");
  fs::create_directory_symlink(root_ + "sub", root_ + "alias");
  EXPECT_EQ(ListFolder(root_, "", "", 50, kListRelativePath), (Lines{"sub/b.txt"}));
  EXPECT_EQ(ListFolder(root_, "", "", 50, kListFolders | kListRelativePath), (Lines{"sub/"}));
}

}  // namespace
}  // namespace orv
