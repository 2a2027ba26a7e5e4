#include "foundation/xml/FileRegistry.h"

#include <gtest/gtest.h>

#include <mutex>
#include <string>
#include <vector>

namespace orv {
namespace {

// A deleted folder takes what lies at and below it, and nothing that only
// begins with its name: a file or folder beside it whose name goes on after
// the folder's ("bc", "b.xml", "b-c", which sort before and after the
// folder's own files) keeps its record and its waiting saves.
TEST(FileRegistryTest, AFolderDeletedTakesOnlyWhatLiesAtAndBelowIt) {
  TFileRegistry registry;
  std::vector<std::string> told;
  registry.SetDeletedHandler(
      [&told](const std::vector<std::string>& deleted, bool) { told = deleted; });
  const std::string root = "/registry-test/a/";
  const std::vector<std::string> gone = {"b", "b/x.xml", "b/c/y.xml"};
  const std::vector<std::string> beside = {"bc", "b.xml", "b-c", "b-c/z.xml", "b0", "a.xml"};
  for (const auto* names : {&gone, &beside}) {
    for (const std::string& name : *names)
      registry.NoteWritten(root + name, root + name, MakeFileText("<doc />"));
  }

  registry.NoteDeleted(root + "b", true);
  std::lock_guard guard(registry);
  EXPECT_EQ(told, std::vector<std::string>{root + "b"});
  for (const std::string& name : gone) {
    EXPECT_EQ(registry.Find(root + name), nullptr) << name << " is still known";
    EXPECT_TRUE(IsAtOrBelowAnyOf(root + name, told)) << "a save of " << name << " would stay";
  }
  for (const std::string& name : beside) {
    EXPECT_NE(registry.Find(root + name), nullptr) << name << " was forgotten";
    EXPECT_FALSE(IsAtOrBelowAnyOf(root + name, told)) << "a save of " << name << " would go";
  }
}

// The saves of the pages bound to deleted files are found by the files'
// names alone where only files went (a page is looked at only when it
// names a file of such a name): the registry tells whether a folder went.
TEST(FileRegistryTest, TheDeletedAreToldWhetherOnlyFilesWent) {
  TFileRegistry registry;
  std::vector<std::string> told;
  bool only_files = false;
  registry.SetDeletedHandler([&](const std::vector<std::string>& deleted, bool files) {
    told = deleted;
    only_files = files;
  });
  const auto take = [&registry] { std::lock_guard guard(registry); };

  registry.NoteDeleted("/registry-test/d/a.xml", true, true);
  registry.NoteDeleted("/registry-test/d/b.xml.new", true, true);
  take();
  EXPECT_EQ(told.size(), 2u);
  EXPECT_TRUE(only_files);

  registry.NoteDeleted("/registry-test/d/c.xml", true, true);
  registry.NoteDeleted("/registry-test/e", true);
  take();
  EXPECT_EQ(told.size(), 2u);
  EXPECT_FALSE(only_files) << "a folder went";

  // A new file written where one was known is no deletion: nothing is told.
  told.clear();
  registry.NoteDeleted("/registry-test/d/a.xml", false);
  take();
  EXPECT_TRUE(told.empty());
}

}  // namespace
}  // namespace orv
