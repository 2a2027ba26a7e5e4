/*
 * Checks that the prepared environment has taken effect: Qt's writable locations resolve inside
 * the temporary home, and SDL is told to use its dummy audio driver.
 */
#include <gtest/gtest.h>

#include <QStandardPaths>
#include <cstdlib>
#include <string>

#include "tests/support/TestEnvironment.h"

namespace {

bool LiesUnder(const QString& path, const std::filesystem::path& folder) {
  // With position 0, rfind can match only at the start, so this is a prefix test that does not
  // search the rest of the path.
  return !path.isEmpty() && path.toStdString().rfind(folder.string(), 0) == 0;
}

TEST(TestHarness, StandardLocationsLieInThePerProcessFolder) {
  const auto& home = orv::test::TestHome();
  ASSERT_FALSE(home.empty());
  for (auto location : {QStandardPaths::GenericDataLocation, QStandardPaths::AppDataLocation,
                        QStandardPaths::GenericConfigLocation, QStandardPaths::DocumentsLocation,
                        QStandardPaths::CacheLocation, QStandardPaths::RuntimeLocation}) {
    const QString path = QStandardPaths::writableLocation(location);
    EXPECT_TRUE(LiesUnder(path, home)) << path.toStdString() << " is outside " << home;
  }
}

TEST(TestHarness, SoundRunsOnTheDummyDriver) {
  const char* driver = std::getenv("SDL_AUDIODRIVER");
  ASSERT_NE(driver, nullptr);
  EXPECT_STREQ(driver, "dummy");
}

}  // namespace
