/*
 * Points a test process's environment variables at a new temporary folder and, where no display is
 * set, at Qt's offscreen platform. PrepareTestEnvironment creates the folder, keeps its path in
 * testHome and then writes the screen file into it; CleanUpTestEnvironment deletes it. The
 * requested screen size is held apart from testHome, because it may arrive before main().
 */
#include "tests/support/TestEnvironment.h"

#include <sys/stat.h>

#include <cstdlib>
#include <fstream>
#include <string>
#include <system_error>

namespace orv::test {
namespace {

std::filesystem::path testHome;

bool HasEnv(const char* name) {
  const char* value = std::getenv(name);
  return value != nullptr && *value != '\0';
}

std::filesystem::path MakeFreshFolder() {
  // mkdtemp replaces the X's in place, so it needs a writable buffer, and pattern holds the real
  // path afterwards.
  std::string pattern = (std::filesystem::temp_directory_path() / "orv-test-XXXXXX").string();
  if (::mkdtemp(pattern.data()) == nullptr) std::abort();
  return pattern;
}

std::filesystem::path MakeSubFolder(const std::filesystem::path& base, const char* name) {
  const auto folder = base / name;
  std::filesystem::create_directories(folder);
  ::chmod(folder.c_str(), 0700);
  return folder;
}

struct ScreenSize {
  int width = 0;
  int height = 0;
};

// The function-local static is built on first use, so a static initializer in another source file
// can set the size whatever the initialization order.
ScreenSize& RequestedScreen() {
  static ScreenSize size;
  return size;
}

// Points the offscreen platform at a configuration of one screen of the
// requested size, written into the test home.
void ConfigureOffscreenScreen() {
  const char* platform = std::getenv("QT_QPA_PLATFORM");
  const ScreenSize& size = RequestedScreen();
  if (size.width <= 0 || platform == nullptr || std::string(platform) != "offscreen") return;
  const auto config = testHome / "offscreen-screen.json";
  std::ofstream(config) << "{\"screens\": [{\"name\": \"test\", \"x\": 0, \"y\": 0, "
                        << "\"width\": " << size.width << ", \"height\": " << size.height
                        << ", \"logicalDpi\": 96, \"dpr\": 1}]}\n";
  ::setenv("QT_QPA_PLATFORM", ("offscreen:configfile=" + config.string()).c_str(), 1);
}

}  // namespace

const std::filesystem::path& TestHome() {
  return testHome;
}

bool UseOffscreenScreen(int width, int height) {
  RequestedScreen() = {width, height};
  return true;
}

void PrepareTestEnvironment() {
  if (!HasEnv("DISPLAY") && !HasEnv("WAYLAND_DISPLAY")) ::setenv("QT_QPA_PLATFORM", "offscreen", 1);
  ::setenv("SDL_AUDIODRIVER", "dummy", 0);

  testHome = MakeFreshFolder();
  ::setenv("HOME", testHome.c_str(), 1);
  ::setenv("XDG_DATA_HOME", MakeSubFolder(testHome, "data").c_str(), 1);
  ::setenv("XDG_CONFIG_HOME", MakeSubFolder(testHome, "config").c_str(), 1);
  ::setenv("XDG_CACHE_HOME", MakeSubFolder(testHome, "cache").c_str(), 1);
  ::setenv("XDG_RUNTIME_DIR", MakeSubFolder(testHome, "runtime").c_str(), 1);
  // Must come last, since it reads the platform chosen above and writes into testHome.
  ConfigureOffscreenScreen();
}

void CleanUpTestEnvironment() {
  if (testHome.empty()) return;
  std::error_code ignored;
  std::filesystem::remove_all(testHome, ignored);
  // An empty path turns a second call into a no-op.
  testHome.clear();
}

}  // namespace orv::test
