/*
 * Keeps the state shared by the whole process and answers where the program lies, where the user's
 * folders are and which machine this is. The start-up and closing flags are atomics; setting the
 * closing flag through IsAppClosing makes a running WaitProcessing return false. Developer mode is
 * decided on first use from the program's folder and file name, then cached. Program paths come
 * from /proc/self, so this part depends on Linux.
 */
#include "foundation/ProcessState.h"

#include <unistd.h>

#include <QCoreApplication>
#include <QCryptographicHash>
#include <QEventLoop>
#include <QMessageAuthenticationCode>
#include <QRandomGenerator>
#include <QStandardPaths>
#include <QThread>
#include <QTimer>
#include <array>
#include <chrono>
#include <filesystem>
#include <thread>

#include "foundation/Codecs.h"
#include "foundation/Files.h"
#include "foundation/TextHelpers.h"

namespace orv {

std::recursive_mutex FileLock;
std::atomic<bool> AppStartingFlag{true};
std::atomic<bool> AppClosingFlag{false};

namespace {

// 0 = not decided yet, 1 = on, -1 = off.
std::atomic<int> g_developer_mode{0};

// Source-tree folders of the program's own development set-up.
constexpr std::array<std::string_view, 3> kSourceTreeMarkers = {"/orv/", "/orv3/",
                                                                "/kellmoor-dev/code/"};
// The build checkout, tested on the lower-cased folder.
constexpr std::string_view kCheckoutPath = "/srv/kellmoor/orv3-checkout/";
// Keys the hash that turns the machine's id into the installation's id.
constexpr std::string_view kMachineIdKey = "Orvelle 3 installation id";

// A link that cannot be read gives an empty string instead of an exception.
std::string ReadLink(const char* path) {
  std::error_code error;
  const std::filesystem::path target = std::filesystem::read_symlink(path, error);
  return error ? std::string() : target.string();
}

// The process arguments, item 0 first.
std::string FirstArgument() {
  const std::string command_line = LoadFileText("/proc/self/cmdline");
  return command_line.substr(0, command_line.find('\0'));
}

bool OnApplicationThread() {
  const QCoreApplication* app = QCoreApplication::instance();
  return app && QThread::currentThread() == app->thread();
}

std::string WithSlash(const QString& folder) {
  return folder.isEmpty() ? std::string() : AddTrailingSlash(folder.toStdString());
}

// A SHA-256 HMAC keyed with kMachineIdKey, so the raw id itself does not appear in the answer.
// Only the first four bytes are used, which gives the eight digits after "W-". Changing the key or
// the number of bytes would change the id of every installation.
std::string HashMachineId(std::string_view raw) {
  const QByteArray mac = QMessageAuthenticationCode::hash(
      QByteArray(raw.data(), static_cast<qsizetype>(raw.size())),
      QByteArray(kMachineIdKey.data(), static_cast<qsizetype>(kMachineIdKey.size())),
      QCryptographicHash::Sha256);
  std::string id = "W-";
  for (int i = 0; i < 4; ++i) AppendHexByte(id, static_cast<unsigned char>(mac[i]));
  return id;
}

// Sixteen bytes from the system's generator, written as 32 hexadecimal digits.
std::string NewRandomId() {
  std::string id;
  for (int i = 0; i < 16; ++i) {
    AppendHexByte(id, static_cast<unsigned char>(QRandomGenerator::system()->bounded(256)));
  }
  return id;
}

}  // namespace

bool IsAppStarting(bool end_startup) {
  if (end_startup) AppStartingFlag = false;
  return AppStartingFlag;
}

bool IsGuiThread() {
  return OnApplicationThread();
}

// The lock is recursive, so a thread that already holds FileLock can call this without blocking
// itself.
bool IsAppClosing(bool set_closing) {
  std::lock_guard lock(FileLock);
  if (set_closing) AppClosingFlag = true;
  return AppClosingFlag;
}

bool WaitProcessing(int ms) {
  using std::chrono::steady_clock;
  const auto deadline = steady_clock::now() + std::chrono::milliseconds(std::max(0, ms));
  // Wakes the event loop at least this often to look at the closing flag.
  constexpr auto kSlice = std::chrono::milliseconds(20);
  // Events may be handled only on the application's own thread; other threads sleep in slices
  // instead.
  const bool pump = OnApplicationThread();
  // WaitForMoreEvents blocks until some event arrives. The repeating timer supplies one, without
  // which a quiet event loop could sleep past the deadline and miss the closing flag.
  QTimer wake;
  if (pump) {
    wake.setTimerType(Qt::PreciseTimer);
    wake.start(kSlice);
  }
  for (;;) {
    // Tested before the deadline, so closing wins when both are true. A wait of 0 ms or less
    // returns here or on the next test, without handling events.
    if (AppClosingFlag) return false;
    const auto now = steady_clock::now();
    if (now >= deadline) return true;
    if (pump) {
      const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - now);
      // Shortens the last slice to end at the deadline: with 7 ms left the timer is restarted at 7
      // ms. A remainder below 1 ms is cut to 0 by the cast and raised to 1, since a zero timer
      // would fire without pause.
      if (left < kSlice) wake.start(std::max(std::chrono::milliseconds(1), left));
      QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents);
    } else {
      std::this_thread::sleep_for(std::min<steady_clock::duration>(kSlice, deadline - now));
    }
  }
}

// Works from its arguments alone, including the file test, so it can be tried with made-up
// folders. The text tests come first and the file tests last.
bool DecideDeveloperMode(std::string_view exe_folder, std::string_view exe_file_name,
                         const std::function<bool(const std::string&)>& file_exists) {
  for (std::string_view marker : kSourceTreeMarkers) {
    if (exe_folder.find(marker) != std::string_view::npos) return true;
  }
  // Only this copy is lower-cased: the markers above are matched with their case, the checkout
  // path without.
  std::string lower(exe_folder);
  for (char& c : lower) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  if (lower.find(kCheckoutPath) != std::string::npos) return true;
  const std::string name = ExtractFileNameW(exe_file_name);
  if (name.empty()) return false;
  std::string folder = AddTrailingSlash(exe_folder);
  for (int level = 0; level < 5 && !folder.empty(); ++level) {
    if (file_exists(folder + ChangeFileExtW(name, ".lpi")) ||
        file_exists(folder + ChangeFileExtW(name, ".dpr")))
      return true;
    // The root is tested too before the climb ends here, as there is nothing above it.
    if (folder == "/") break;
    folder = ParentFolder(folder, 1);
  }
  return false;
}

bool IsDeveloperMode() {
  int mode = g_developer_mode;
  if (mode == 0) {
    mode = DecideDeveloperMode(GetExeFolder(), GetExeFileName(), FileExistsW) ? 1 : -1;
    // Several threads may decide at the same time. The first stored value stays: on failure,
    // expected receives it and this thread adopts it, so a SetDeveloperMode call made meanwhile is
    // not overwritten.
    int expected = 0;
    if (!g_developer_mode.compare_exchange_strong(expected, mode)) mode = expected;
  }
  return mode > 0;
}

void SetDeveloperMode(bool on) {
  g_developer_mode = on ? 1 : -1;
}

std::string GetExeFolder() {
  return ExtractFilePathW(ReadLink("/proc/self/exe"));
}

std::string GetExeFileName() {
  const std::string first = FirstArgument();
  // A relative item such as "./orv" would depend on the current folder, so the link's target is
  // used instead. An absolute path is kept as typed, even if it is a symlink and so differs from
  // GetExeFolder.
  if (first.starts_with("/")) return first;
  return ReadLink("/proc/self/exe");
}

std::string GetSpecialFolder(int csidl) {
  switch (csidl) {
    case CSIDL_PERSONAL:
      return WithSlash(QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation));
    case CSIDL_APPDATA:
    // Both ids lead to the same per-user data folder.
    case CSIDL_COMMON_APPDATA:
      return WithSlash(QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation));
    default:
      return {};
  }
}

std::string GetPersonalFolder() {
  return GetSpecialFolder(CSIDL_PERSONAL);
}

std::string GetCommonDataFolder(std::string_view sub, bool create) {
  // WithSlash has already ended the folder with "/", so sub is appended directly and needs no
  // leading slash.
  const std::string folder = GetSpecialFolder(CSIDL_COMMON_APPDATA) + std::string(sub);
  if (create && !DirectoryExistsW(folder)) ForceDirectoriesW(folder);
  return AddTrailingSlash(folder);
}

std::string MachineIdFrom(const std::string& machine_id_file, const std::string& fallback_file) {
  std::string raw = TrimText(LoadFileText(machine_id_file));
  if (raw.empty()) {
    // Held from the second read through the save, so two threads that find no id cannot each make
    // their own. The whole-file calls inside use the same lock, which therefore has to be
    // recursive.
    std::lock_guard lock(FileLock);
    raw = TrimText(LoadFileText(fallback_file));
    if (raw.empty()) {
      raw = NewRandomId();
      // Stored in raw form and hashed on each call, so later calls arrive at the same answer from
      // the saved text.
      SaveFileText(raw, fallback_file);
    }
  }
  return HashMachineId(raw);
}

std::string GetMachineId(std::string_view /*path*/) {
  return MachineIdFrom("/etc/machine-id",
                       GetCommonDataFolder("Kellmoor/ORV3", true) + "machine_id");
}

}  // namespace orv
