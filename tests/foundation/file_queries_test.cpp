/*
 * Runs the file helpers against real folders on disk: deletion with and without masks, sizes,
 * emptiness, copying, and the texts for times and versions. A test takes a folder by name, which
 * first wipes what an earlier run left there, fills it with small files, and then compares both
 * the returned values and what is left on disk. The tests share one home folder, so a folder name
 * must stay unique to its test.
 */
#include "foundation/FileQueries.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <fstream>

#include "foundation/ProcessState.h"
#include "orv_version.h"
#include "tests/support/TestEnvironment.h"

namespace fs = std::filesystem;

namespace orv {
namespace {

// Makes the parent folders first, since an output stream creates a file but no folders. An
// existing file is cut to the new text. The default text is one byte, so the file is not empty.
void Touch(const fs::path& path, const std::string& text = "x") {
  fs::create_directories(path.parent_path());
  std::ofstream(path, std::ios::binary) << text;
}

fs::path FreshFolder(const std::string& name) {
  const fs::path folder = test::TestHome() / "files" / name;
  fs::remove_all(folder);
  fs::create_directories(folder);
  return folder;
}

TEST(DeleteFolder, RemovesLinksNeverTheirTargets) {
  const fs::path base = FreshFolder("delete_links");
  const fs::path outside = base / "outside";
  Touch(outside / "keep.txt");
  const fs::path tree = base / "tree";
  Touch(tree / "a.txt");
  Touch(tree / "sub" / "deeper" / "c.txt");
  // This link sits two levels down and the file link at the top, so the deletion meets both kinds
  // while it walks the tree, not just as its starting point.
  fs::create_directory_symlink(outside, tree / "sub" / "link");
  fs::create_symlink(outside / "keep.txt", tree / "file_link");

  DeleteFolder(tree.string());
  EXPECT_FALSE(fs::exists(tree));
  EXPECT_TRUE(fs::exists(outside / "keep.txt"));

  // The link named for itself, and with a trailing '/', which names the
  // folder it leads to where the status is asked.
  const struct {
    const char* name;
    void (*remove)(const std::string& link);
  } removals[] = {
      {"DeleteFolder", [](const std::string& link) { DeleteFolder(link); }},
      {"DeleteFolder, trailing '/'", [](const std::string& link) { DeleteFolder(link + "/"); }},
      {"DeleteFolderTree, trailing '/'",
       [](const std::string& link) { EXPECT_FALSE(DeleteFolderTree(link + "//")); }},
  };
  // The link is made anew in each round because the round before removed it. If a removal left it
  // standing, creating it again would throw and end the test.
  for (const auto& removal : removals) {
    SCOPED_TRACE(removal.name);
    fs::create_directory_symlink(outside, base / "top_link");
    removal.remove((base / "top_link").string());
    // symlink_status looks at the link itself, while a plain status would follow it to the folder
    // outside.
    EXPECT_FALSE(fs::exists(fs::symlink_status(base / "top_link")));
    EXPECT_TRUE(fs::exists(outside / "keep.txt"));
  }
}

TEST(DeleteFolder, DotNamesKeepTheirFolderAndMasksSelectFiles) {
  const fs::path tree = FreshFolder("delete_dots");
  Touch(tree / "a.txt");
  Touch(tree / "b.XML");
  Touch(tree / "sub" / ".hidden");
  Touch(tree / "sub" / "gone.txt");
  Touch(tree / "other" / "gone.txt");

  // sub/gone.txt also matches the mask, so its survival shows that the call stayed out of
  // subfolders.
  DeleteFolder(tree.string(), "*.txt", false, true, false);  // files of this folder only
  EXPECT_FALSE(fs::exists(tree / "a.txt"));
  EXPECT_TRUE(fs::exists(tree / "b.XML"));
  EXPECT_TRUE(fs::exists(tree / "sub" / "gone.txt"));

  DeleteFolder(tree.string());
  // Without a mask b.XML goes too, but the dot-file stays and so holds up sub and the tree above
  // it, while other, emptied of gone.txt, is removed.
  EXPECT_TRUE(fs::exists(tree / "sub" / ".hidden"));
  EXPECT_FALSE(fs::exists(tree / "sub" / "gone.txt"));
  EXPECT_FALSE(fs::exists(tree / "other"));
  EXPECT_FALSE(fs::exists(tree / "b.XML"));
  EXPECT_TRUE(fs::exists(tree));  // holds sub, which holds the dot-file

  EXPECT_NO_THROW(DeleteFolder((tree / "missing").string()));
}

TEST(FileSizes, SparseFilesMasksAndMissingFiles) {
  const fs::path folder = FreshFolder("sizes");
  const fs::path big = folder / "big.bin";
  Touch(big, "");
  // 5 << 30 is 5368709120 bytes, more than 32 bits hold; a size cut to 32 bits would come out as
  // 1073741824.
  fs::resize_file(big, 5ull << 30);  // sparse: takes no disk space
  Touch(folder / "small.txt", "12345");

  // The second argument is what comes back when nothing matches. No size can be -7, and it also
  // differs from the -1 that GetFileSize64 gives for a missing file.
  EXPECT_EQ(GetFileSizeW(big.string(), -7), int64_t{5} << 30);
  EXPECT_EQ(GetFileSizeW((folder / "*.BIN").string(), -7), int64_t{5} << 30);
  EXPECT_EQ(GetFileSizeW((folder / "s?all.*").string(), -7), 5);
  EXPECT_EQ(GetFileSizeW((folder / "*.none").string(), -7), -7);
  EXPECT_EQ(GetFileSize64((folder / "small.txt").string()), 5);
  EXPECT_EQ(GetFileSize64((folder / "missing.txt").string()), -1);
}

TEST(IsFolderEmpty, CountsEveryEntry) {
  const fs::path folder = FreshFolder("empty");
  EXPECT_TRUE(IsFolderEmpty((folder / "missing").string()));
  EXPECT_TRUE(IsFolderEmpty(folder.string()));
  Touch(folder / ".dot");
  EXPECT_FALSE(IsFolderEmpty(folder.string()));
}

TEST(CopyFileNoReplace, NeverOverwrites) {
  const fs::path folder = FreshFolder("copy");
  Touch(folder / "a.txt", "first");
  Touch(folder / "b.txt", "second");
  EXPECT_TRUE(CopyFileNoReplace((folder / "a.txt").string(), (folder / "c.txt").string()));
  EXPECT_FALSE(CopyFileNoReplace((folder / "a.txt").string(), (folder / "b.txt").string()));
  EXPECT_FALSE(CopyFileNoReplace((folder / "none").string(), (folder / "d.txt").string()));
  EXPECT_EQ(fs::file_size(folder / "b.txt"), 6u);
  EXPECT_EQ(fs::file_size(folder / "c.txt"), 5u);
}

TEST(FileTimeToText, LocalTimeOfTheFile) {
  const fs::path file = FreshFolder("time") / "a.txt";
  Touch(file);
  // The second entry is the modification time, the one last_write_time reads.
  const timespec times[2] = {{1700000000, 0}, {1700000000, 0}};
  ASSERT_EQ(::utimensat(AT_FDCWD, file.c_str(), times, 0), 0);
  ::setenv("TZ", "UTC", 1);
  ::tzset();
  EXPECT_EQ(FileTimeToText(fs::last_write_time(file)), "2023-11-14 22:13:20");
  ::setenv("TZ", "EST5", 1);
  ::tzset();
  // EST5 lies five hours behind UTC with no summer time, so 22:13:20 becomes 17:13:20 for the same
  // stored time.
  EXPECT_EQ(FileTimeToText(fs::last_write_time(file)), "2023-11-14 17:13:20");
  ::unsetenv("TZ");
  ::tzset();
}

TEST(GetFileVersion, OnlyTheProgramHasAVersion) {
  // An empty name stands for the running program, so it gives the same text as the program's own
  // file name.
  EXPECT_EQ(GetFileVersion(""), kVersionText);
  EXPECT_EQ(GetFileVersion(GetExeFileName()), kVersionText);
  const fs::path other = FreshFolder("version") / "other.exe";
  Touch(other);
  EXPECT_EQ(GetFileVersion(other.string()), "");
  EXPECT_EQ(GetFileVersion("/no/such/file"), "");
}

}  // namespace
}  // namespace orv
