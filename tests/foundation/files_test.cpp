/*
 * Checks whole-file saving, loading and copying, then the helpers that take path names apart. The
 * fixture gives a test its own folder, and the tests judge a save by three things: the returned
 * flag, the bytes on disk and the names left beside the file, which would betray a forgotten
 * temporary. Failures are provoked with real obstacles, such as a folder in the way or a limit on
 * file size. LastSaveError is state that outlives a call, so it has to be read before the next
 * save.
 */
#include "foundation/Files.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <atomic>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <thread>
#include <vector>

#include "tests/support/FileSizeLimit.h"
#include "tests/support/TestEnvironment.h"

namespace orv {
namespace {

namespace fs = std::filesystem;

class WholeFiles : public testing::Test {
 protected:
  // The root is named after the running test and ends in '/', so names can be appended directly.
  // It is removed but not created again: a test's first save or folder call has to make it.
  void SetUp() override {
    root_ =
        (test::TestHome() / "files" / testing::UnitTest::GetInstance()->current_test_info()->name())
            .string() +
        "/";
    fs::remove_all(root_);
  }

  // Names in the folder other than the given one.
  std::vector<std::string> Others(const std::string& folder, const std::string& keep) {
    // The names come in the order the folder is read, which is unspecified; a caller expecting
    // more than one has to sort them.
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(folder)) {
      if (entry.path().filename() != keep) names.push_back(entry.path().filename().string());
    }
    return names;
  }

  std::string root_;
};

TEST_F(WholeFiles, SavesAndLoadsBytesAsTheyAre) {
  const std::string name = root_ + "new/folder/x.xml";
  // The length of 9 is needed because of the zero byte: without it the string would end after
  // "a\r\nb". The line break and the three bytes of the UTF-8 mark would show a loader that
  // translates or strips them.
  const std::string bytes = std::string("a\r\nb\0c\xEF\xBB\xBF", 9);
  EXPECT_TRUE(SaveFileText(bytes, name));
  EXPECT_EQ(LoadFileText(name), bytes);
  // The new text is shorter than the old, so leftover bytes of the old one would show.
  EXPECT_TRUE(SaveFileText("short", name));
  EXPECT_EQ(LoadFileText(name), "short");
  EXPECT_TRUE(Others(root_ + "new/folder/", "x.xml").empty());
  EXPECT_EQ(LoadFileText(root_ + "missing.txt"), "");
  // A folder loads as empty text just like a missing file, so an empty result does not tell the
  // two apart.
  EXPECT_EQ(LoadFileText(root_ + "new"), "");
}

TEST_F(WholeFiles, EmptyTextDeletesTheFileAndBareNamesAreRefused) {
  const std::string name = root_ + "x.txt";
  ASSERT_TRUE(SaveFileText("old", name));
  // Saving empty text returns false even though the old file was removed, so false alone does not
  // mean the disk is unchanged.
  EXPECT_FALSE(SaveFileText("", name));
  EXPECT_FALSE(fs::exists(name));
  // The missing parent folder is still created, although no file ends up in it.
  EXPECT_FALSE(SaveFileText("", root_ + "sub/y.txt"));
  EXPECT_TRUE(fs::is_directory(root_ + "sub"));
  EXPECT_FALSE(fs::exists(root_ + "sub/y.txt"));
  EXPECT_FALSE(SaveFileText("data", "bare-name.txt"));
  EXPECT_FALSE(fs::exists("bare-name.txt"));
  EXPECT_FALSE(SaveFileText("data", root_ + "folder/"));
}

TEST_F(WholeFiles, FailedSaveKeepsTheOldBytesAndLeavesNoTemporary) {
  // A folder standing where the file should be.
  const std::string blocked = root_ + "blocked";
  fs::create_directories(blocked + "/inner");
  EXPECT_FALSE(SaveFileText("new", blocked));
  EXPECT_TRUE(fs::is_directory(blocked + "/inner"));
  EXPECT_EQ(Others(root_, "blocked"), std::vector<std::string>{});

  // A path running through a regular file.
  const std::string plain = root_ + "plain.txt";
  ASSERT_TRUE(SaveFileText("old bytes", plain));
  EXPECT_FALSE(SaveFileText("new", plain + "/child.txt"));
  EXPECT_EQ(LoadFileText(plain), "old bytes");
  // The folder from the first half still stands beside plain.txt; it is the one other name allowed
  // here.
  EXPECT_EQ(Others(root_, "plain.txt"), std::vector<std::string>{"blocked"});
}

TEST_F(WholeFiles, AFailedSaveTellsWhyUntilTheNextSave) {
  fs::create_directories(root_ + "blocked/inner");
  ASSERT_TRUE(SaveFileText("old bytes", root_ + "plain.txt"));
  const struct {
    const char* what;
    std::string file;
    std::errc reason;
  } cases[] = {
      {"a folder standing where the file should be", root_ + "blocked", std::errc::is_a_directory},
      {"a path running through a regular file", root_ + "plain.txt/child.txt",
       std::errc::not_a_directory},
      {"a name without a folder", "bare-name.txt", std::errc::invalid_argument},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_FALSE(SaveFileText("new", c.file));
    EXPECT_EQ(LastSaveError(), std::make_error_code(c.reason)) << LastSaveError().message();
    {
      // Writes of the debug log in between leave the reason alone.
      const SaveErrorScope keep;
      // This save succeeds, and as the last lines of the loop show, a success clears the error.
      // The scope object around it is what keeps the earlier reason readable after the block.
      EXPECT_TRUE(SaveFileText("log line", root_ + "log.txt"));
    }
    EXPECT_EQ(LastSaveError(), std::make_error_code(c.reason));
    EXPECT_TRUE(SaveFileText("new", root_ + "good.txt"));
    EXPECT_FALSE(LastSaveError());
  }
}

// A large file is copied a piece at a time and asked between the pieces
// whether to go on: a copy stopped after its first piece stops there and
// leaves no partial copy; one that goes on gives the same bytes; one that
// cannot be written tells why and leaves no partial copy either.
TEST_F(WholeFiles, ACopyInPiecesStopsBetweenPiecesAndTellsWhyItFailed) {
  // Three full pieces and a short fourth, so both the full size and the remainder are covered.
  std::string bytes(kCopyPieceBytes * 3 + 12345, '\0');
  // The values repeat only after 251 bytes (byte 36 gives 252 % 251 = 1), so a piece that is lost
  // or shifted shows in the comparison, unless the shift is a multiple of 251.
  for (size_t i = 0; i < bytes.size(); ++i) bytes[i] = static_cast<char>(i * 7 % 251);
  const std::string source = root_ + "large.sync";
  const std::string copy = root_ + "copy/large.sync";
  ASSERT_TRUE(SaveFileText(bytes, source));
  fs::create_directories(root_ + "copy");

  std::vector<uint64_t> asked;
  // Agrees only while nothing has been copied: the answer is yes at 0 and no at kCopyPieceBytes,
  // which stops the copy after one piece.
  const auto stop_after_first = [&](uint64_t copied) {
    asked.push_back(copied);
    return copied == 0;
  };
  EXPECT_EQ(CopyFileInPieces(source, copy, stop_after_first),
            std::make_error_code(std::errc::operation_canceled));
  EXPECT_EQ(asked, (std::vector<uint64_t>{0, kCopyPieceBytes}));
  EXPECT_FALSE(fs::exists(copy));

  asked.clear();
  // The result is an error code, which is false when there is no error, so EXPECT_FALSE here means
  // the copy succeeded.
  EXPECT_FALSE(CopyFileInPieces(source, copy, [&](uint64_t copied) {
    asked.push_back(copied);
    return true;
  }));
  EXPECT_EQ(LoadFileText(copy), bytes);
  EXPECT_EQ(asked.size(), 5u) << "four pieces, and the end";

  // Removed so that the later check for a missing copy speaks of the failed attempt and not of
  // this finished one.
  fs::remove(copy);
  {
    // The first piece fits and the second fails after at most 100 bytes, so there is a partial
    // file to clear away. The block ends before the missing source is tried, which must fail for
    // its own reason.
    test::FileSizeLimit limit(kCopyPieceBytes + 100);
    EXPECT_EQ(CopyFileInPieces(source, copy, nullptr),
              std::make_error_code(std::errc::file_too_large));
  }
  EXPECT_FALSE(fs::exists(copy));
  EXPECT_EQ(CopyFileInPieces(root_ + "missing.sync", copy, nullptr),
            std::make_error_code(std::errc::no_such_file_or_directory));
}

TEST_F(WholeFiles, ReplacedFileKeepsItsPermissionBits) {
  const std::string name = root_ + "script.sh";
  ASSERT_TRUE(SaveFileText("one", name));
  // Owner all and group read make 0740. The second save must carry these bits over to the new
  // contents.
  fs::permissions(name, fs::perms::owner_all | fs::perms::group_read, fs::perm_options::replace);
  ASSERT_TRUE(SaveFileText("two", name));
  EXPECT_EQ(fs::status(name).permissions() & fs::perms::all,
            fs::perms::owner_all | fs::perms::group_read);
}

// A copy written from the text its original holds stands whole under its
// new name or not at all, never in place of what stands there, and is no
// more readable than its original (a secret stays the owner's alone).
TEST_F(WholeFiles, ACopyStandsWholeAsANewFileWithItsOriginalsBits) {
  const std::string original = root_ + "account_credential";
  // 5000 bytes are far above the limit of 100 set further down, so the same text can also fail
  // halfway.
  const std::string bytes(5000, 's');
  ASSERT_TRUE(SavePrivateFileText(bytes, original));
  const std::string copy = original + ".~bad";
  EXPECT_TRUE(SaveCopyText(bytes, copy, original));
  EXPECT_EQ(LoadFileText(copy), bytes);
  // The bits are 0600, the ones the private save gave the original, rather than what an ordinary
  // new file would get.
  EXPECT_EQ(fs::status(copy).permissions() & fs::perms::all,
            fs::perms::owner_read | fs::perms::owner_write);

  // A file or a folder under the copy's name stays as it is.
  EXPECT_FALSE(SaveCopyText("other", copy, original));
  EXPECT_EQ(LastSaveError(), std::make_error_code(std::errc::file_exists));
  EXPECT_EQ(LoadFileText(copy), bytes);
  fs::create_directories(root_ + "taken/inner");
  EXPECT_FALSE(SaveCopyText("other", root_ + "taken", original));
  EXPECT_TRUE(fs::is_directory(root_ + "taken/inner"));

  // An empty original gives an empty copy.
  ASSERT_TRUE(SaveFileText("x", root_ + "empty"));
  EXPECT_TRUE(SaveCopyText("", root_ + "empty.~bad", root_ + "empty"));
  EXPECT_TRUE(fs::exists(root_ + "empty.~bad"));
  EXPECT_EQ(fs::file_size(root_ + "empty.~bad"), 0u);

  // On a full disk nothing stands under the copy's name, and no temporary.
  {
    test::FileSizeLimit full(100);
    EXPECT_FALSE(SaveCopyText(bytes, original + ".~bad2", original));
    EXPECT_EQ(LastSaveError(), std::make_error_code(std::errc::file_too_large));
  }
  EXPECT_FALSE(fs::exists(original + ".~bad2"));
  // The folder taken is left out and the rest sorted, since folder order is unspecified. The exact
  // list proves that neither the refused copies nor the one cut short left an extra name behind.
  std::vector<std::string> names = Others(root_, "taken");
  std::sort(names.begin(), names.end());
  EXPECT_EQ(names, (std::vector<std::string>{"account_credential", "account_credential.~bad",
                                             "empty", "empty.~bad"}));
}

TEST_F(WholeFiles, ReaderNeverSeesATornFile) {
  const std::string name = root_ + "shared.sync";
  const std::string small(20000, 'a');
  const std::string large(300000, 'b');
  // Saved before the writer starts, so that the first read already finds a whole file.
  ASSERT_TRUE(SaveFileText(small, name));
  std::atomic<bool> done{false};
  std::thread writer([&] {
    // Even rounds write the large text and odd ones the small. They differ in letter and length,
    // so a mixed, cut or empty read equals neither.
    for (int i = 0; i < 200; ++i) SaveFileText(i % 2 ? small : large, name);
    done = true;
  });
  int torn = 0;
  int reads = 0;
  // Goes on until the writer is finished and at least 50 reads are made, so a fast writer cannot
  // end the test with hardly any reads.
  while (!done || reads < 50) {
    // Read past the lock, as another process would.
    std::ifstream in(name, std::ios::binary);
    std::stringstream bytes;
    bytes << in.rdbuf();
    const std::string seen = bytes.str();
    if (seen != small && seen != large) ++torn;
    // The second read goes through the loader. Each way of reading is counted on its own, so one
    // round can add two to torn.
    const std::string loaded = LoadFileText(name);
    if (loaded != small && loaded != large) ++torn;
    ++reads;
  }
  writer.join();
  EXPECT_EQ(torn, 0);
  EXPECT_EQ(Others(root_, "shared.sync"), std::vector<std::string>{});
}

TEST_F(WholeFiles, ExistenceDeletionAndRenaming) {
  const std::string a = root_ + "a.txt";
  ASSERT_TRUE(ForceDirectoriesW(root_ + "d/e/"));
  EXPECT_TRUE(DirectoryExistsW(root_ + "d/e"));
  // Each of the two existence checks answers for its own kind only: a folder is not a file, and a
  // file is not a folder.
  EXPECT_FALSE(FileExistsW(root_ + "d"));
  EXPECT_FALSE(ForceDirectoriesW(""));
  ASSERT_TRUE(SaveFileText("x", a));
  EXPECT_TRUE(FileExistsW(a));
  EXPECT_FALSE(DirectoryExistsW(a));
  EXPECT_TRUE(RenameFileW(a, root_ + "d/b.txt"));
  EXPECT_FALSE(FileExistsW(a));
  EXPECT_TRUE(DeleteFileIfExists(root_ + "d/b.txt"));
  // The second call finds nothing and still returns true: the result says that the file is gone,
  // not that this call removed it.
  EXPECT_TRUE(DeleteFileIfExists(root_ + "d/b.txt"));
  EXPECT_FALSE(FileExistsW(root_ + "d/b.txt"));
  EXPECT_FALSE(RenameFileW(root_ + "none", root_ + "other"));
}

TEST(FileNames, TakePosixPathsApart) {
  struct Case {
    const char* what;
    std::string got;
    std::string expected;
  };
  // A trailing '/' belongs to the folder's own name: the parent of "/a/b/" is "/a/", not "/a/b/",
  // and its file name is "b". Going up stops at "/" however large the count, while a bare name has
  // an empty parent. Only '/' separates folders, so a backslash or a colon is an ordinary
  // character in a name.
  const Case cases[] = {
      {"parent 1", ParentFolder("/a/b/c.txt", 1), "/a/b/"},
      {"parent 2", ParentFolder("/a/b/c.txt", 2), "/a/"},
      {"parent of folder", ParentFolder("/a/b/", 1), "/a/"},
      {"parent 0", ParentFolder("/a/b", 0), "/a/b"},
      {"parent of bare", ParentFolder("c.txt", 1), ""},
      {"parent to root", ParentFolder("/a/b/", 5), "/"},
      {"parent far above", ParentFolder("/a", 1000000000), "/"},
      {"path of folder", ExtractFilePathW("/a/b/"), "/a/"},
      {"path of file", ExtractFilePathW("/a/b/c.txt"), "/a/b/"},
      {"path of bare", ExtractFilePathW("name"), ""},
      {"name", ExtractFileNameW("/a/b/c.txt"), "c.txt"},
      {"name of folder", ExtractFileNameW("/a/b/"), "b"},
      {"name of bare", ExtractFileNameW("file.txt"), "file.txt"},
      {"name with colon", ExtractFileNameW("/a/C:file"), "C:file"},
      {"ext", ExtractFileExtW("archive.tar.gz"), ".gz"},
      {"ext stops at delimiter", ExtractFileExtW("/a.b/c"), ""},
      {"ext with backslash", ExtractFileExtW("/x/a\\b.c"), ".c"},
      {"no ext", ExtractFileExtW("noext"), ""},
      {"change ext", ChangeFileExtW("/a/b.txt", ".xml"), "/a/b.xml"},
      {"add ext", ChangeFileExtW("/a.d/b", ".xml"), "/a.d/b.xml"},
      {"add slash", AddTrailingSlash("/a"), "/a/"},
      {"keep slash", AddTrailingSlash("/a/"), "/a/"},
      {"empty slash", AddTrailingSlash(""), ""},
      {"strip slash", StripTrailingSlash("/a/"), "/a"},
      {"strip root", StripTrailingSlash("/"), "/"},
      {"backslashes", ToBackslashes("a/b/c"), "a\\b\\c"},
  };
  for (const Case& c : cases) EXPECT_EQ(c.got, c.expected) << c.what;
  EXPECT_EQ(GetPathDelim(), '/');
}

}  // namespace
}  // namespace orv
