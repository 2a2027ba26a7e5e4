#pragma once

// A fresh folder per test and a debug log to read what was reported.

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <QObject>
#include <filesystem>
#include <string>

#include "foundation/DebugLog.h"
#include "foundation/FileQueries.h"
#include "foundation/xml/XmlFile.h"
#include "tests/support/FileBytes.h"
#include "tests/support/TestEnvironment.h"

namespace orv::test {

// Inode and modification time, which an unchanged save must leave alone.
struct FileIdentity {
  ino_t inode = 0;
  timespec modified{};
  bool operator==(const FileIdentity& other) const {
    return inode == other.inode && modified.tv_sec == other.modified.tv_sec &&
           modified.tv_nsec == other.modified.tv_nsec;
  }
};

inline FileIdentity IdentityOf(const std::filesystem::path& path) {
  struct stat info {};
  ::stat(path.c_str(), &info);
  return {info.st_ino, info.st_mtim};
}

class FileTest : public testing::Test {
 protected:
  void SetUp() override {
    const auto* info = testing::UnitTest::GetInstance()->current_test_info();
    folder_ = TestHome() / "files" / info->test_suite_name() / info->name();
    // Each test is a program of its own: it knows nothing of the files an
    // earlier run of it left (deleted as the program deletes, which forgets
    // them), and no file's last whole text.
    ASSERT_FALSE(DeleteFolderTree(folder_.string()));
    std::filesystem::create_directories(folder_);
    ForgetWholeTexts();
    StartDebugMonitor(&owner_, (folder_ / "debug_logs.txt").string(),
                      (folder_ / "debug_watches.txt").string());
  }

  std::string Path(const std::string& name) const { return (folder_ / name).string(); }
  std::string Log() const { return ReadBytes(folder_ / "debug_logs.txt"); }

  std::filesystem::path folder_;
  QObject owner_;
};

}  // namespace orv::test
