/*
 * Hands addresses, documents and folders to the desktop. ShellOpen and ShellOpenFile first turn
 * their text into a checked URL; a target that yields none is logged and answered with
 * kShellFailed before any opener is reached. ShowInExplorer goes its own way: it settles on an
 * existing folder, then opens it or shows an item in it. Requests leave through DesktopOpener, so
 * the checks apply to an installed opener as well as to the system one.
 */
#include "foundation/ui/Shell.h"

#include <sys/stat.h>

#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusInterface>
#include <QDBusReply>
#include <QDesktopServices>
#include <QProcess>
#include <atomic>
#include <filesystem>
#include <optional>
#include <regex>

#include "foundation/DebugLog.h"
#include "foundation/Files.h"
#include "foundation/Throttle.h"

namespace fs = std::filesystem;

namespace orv {
namespace {

constexpr int kFileManagerTimeoutMs = 5000;
const QString kFileManagerService = QStringLiteral("org.freedesktop.FileManager1");

// A file manager that is not running still counts when the bus can start it on demand, which the
// later call then does.
bool FileManagerAvailable(QDBusConnection& bus) {
  if (!bus.isConnected() || bus.interface() == nullptr) return false;
  if (bus.interface()->isServiceRegistered(kFileManagerService)) return true;
  const QDBusReply<QStringList> activatable = bus.interface()->activatableServiceNames();
  return activatable.isValid() && activatable.value().contains(kFileManagerService);
}

class TSystemDesktopOpener : public TDesktopOpener {
 public:
  bool OpenUrl(const QUrl& url) override { return QDesktopServices::openUrl(url); }

  bool ShowItem(const QString& path) override {
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (FileManagerAvailable(bus)) {
      QDBusInterface manager(kFileManagerService, QStringLiteral("/org/freedesktop/FileManager1"),
                             kFileManagerService, bus);
      // The call blocks, so this limits how long the caller waits before the fallback.
      manager.setTimeout(kFileManagerTimeoutMs);
      const QDBusMessage reply =
          manager.call(QStringLiteral("ShowItems"),
                       QStringList{QUrl::fromLocalFile(path).toString()}, QString());
      if (reply.type() == QDBusMessage::ReplyMessage) return true;
    }
    // Reached without a file manager service or after an error reply or timeout. The parent folder
    // is opened instead, without selecting the item.
    const QString folder = QString::fromStdString(fs::path(path.toStdString()).parent_path());
    return StartProgram(QStringLiteral("xdg-open"), {folder}, QString());
  }

  bool StartProgram(const QString& program, const QStringList& arguments,
                    const QString& workingFolder) override {
    return QProcess::startDetached(program, arguments, workingFolder);
  }
};

// Holds a borrowed pointer: an opener must outlive its installation, and be replaced or reset
// before it is destroyed.
std::atomic<TDesktopOpener*> installedOpener{nullptr};

int Result(bool done) {
  return done ? kShellDone : kShellFailed;
}

bool HasScheme(const std::string& target) {
  // Anything with a scheme-like start is treated as an address, never as a file: "notes:1.txt" is
  // refused even if such a file exists, while "./notes:1.txt" is checked as a path.
  static const std::regex scheme("^[A-Za-z][A-Za-z0-9+.-]*:");
  return std::regex_search(target, scheme);
}

bool EndsWithDesktop(const fs::path& path) {
  std::string name = path.filename().string();
  for (auto& c : name) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return name.size() >= 8 && name.compare(name.size() - 8, 8, ".desktop") == 0;
}

std::optional<QUrl> CheckedWebAddress(const std::string& target) {
  const QUrl url(QString::fromStdString(target), QUrl::TolerantMode);
  const QString scheme = url.scheme().toLower();
  if (!url.isValid() || url.host().isEmpty()) return std::nullopt;
  if (scheme != QLatin1String("http") && scheme != QLatin1String("https")) return std::nullopt;
  return url;
}

// An existing folder, or an existing document that is neither a launcher
// (".desktop") nor executable; links are judged by what they point at.
std::optional<QUrl> CheckedLocalTarget(const std::string& target) {
  std::error_code error;
  // The absolute path goes into the URL, while the canonical one, with links resolved, is used for
  // the checks. Resolving fails for a missing target, which refuses it.
  const fs::path given = fs::absolute(target, error);
  if (error) return std::nullopt;
  const fs::path real = fs::canonical(given, error);
  if (error) return std::nullopt;
  const auto status = fs::status(real, error);
  if (error) return std::nullopt;
  const QUrl url = QUrl::fromLocalFile(QString::fromStdString(given.string()));
  // Folders are accepted before the permission test, because their execute bits only mean that
  // they may be entered.
  if (fs::is_directory(status)) return url;
  // Both names count: a link "a.txt" to "b.desktop" is refused, and so is a link "b.desktop" to a
  // text file.
  if (!fs::is_regular_file(status) || EndsWithDesktop(given) || EndsWithDesktop(real)) {
    return std::nullopt;
  }
  const auto executable = fs::perms::owner_exec | fs::perms::group_exec | fs::perms::others_exec;
  // One execute bit for anybody is enough to refuse: mode 0644 passes, 0744 does not.
  if ((status.permissions() & executable) != fs::perms::none) return std::nullopt;
  return url;
}

std::optional<QUrl> CheckedTarget(const std::string& target) {
  if (target.empty()) return std::nullopt;
  return HasScheme(target) ? CheckedWebAddress(target) : CheckedLocalTarget(target);
}

}  // namespace

TDesktopOpener& DesktopOpener() {
  static TSystemDesktopOpener systemOpener;
  TDesktopOpener* opener = installedOpener.load();
  return opener != nullptr ? *opener : systemOpener;
}

void SetDesktopOpener(TDesktopOpener* opener) {
  installedOpener = opener;
}

int ShellOpen(const std::string& target) {
  const auto url = CheckedTarget(target);
  if (!url) {
    LogWarning("Refused to open \"" + target + "\"");
    return kShellFailed;
  }
  return Result(DesktopOpener().OpenUrl(*url));
}

void OpenUrlThrottled(const std::string& url) {
  if (!IsThrottled(url, 0)) ShellOpen(url);
}

int ShellOpenFile(const std::string& fileName, const std::string& params) {
  if (params.empty()) return ShellOpen(fileName);
  // A file name coming from data must never start a program: only a local
  // document or folder passes, and the desktop opens it with its own handler,
  // which takes no parameters.
  const auto url =
      HasScheme(fileName) || fileName.empty() ? std::nullopt : CheckedLocalTarget(fileName);
  if (!url) {
    LogWarning("Refused to open \"" + fileName + "\" with \"" + params + "\"");
    return kShellFailed;
  }
  return Result(DesktopOpener().OpenUrl(*url));
}

int ShowInExplorer(std::string folder, std::string fileName, bool walkUp, bool create) {
  if (folder.empty()) {
    // The folder must be taken first, since the next line cuts fileName down to its last part.
    folder = ExtractFilePathW(fileName);
    fileName = ExtractFileNameW(fileName);
  }
  if (folder.empty()) return kShellFailed;
  // Runs before the climb, so a folder that could be created is used itself and not its parent.
  if (create) ForceDirectoriesW(folder);
  if (walkUp && fileName.empty()) {
    while (!folder.empty() && !DirectoryExistsW(folder)) {
      const std::string parent = ParentFolder(folder, 1);
      // A folder that is its own parent has nothing above it; without this test the loop would not
      // end.
      if (parent == folder) break;
      folder = parent;
    }
  }
  if (!DirectoryExistsW(folder)) return kShellFailed;
  if (fileName.empty()) {
    return Result(DesktopOpener().OpenUrl(QUrl::fromLocalFile(QString::fromStdString(folder))));
  }
  // For "/" the trailing slash is removed so that the folder itself is the item: "/home/a/"
  // becomes "/home/a", shown in "/home". With "b.txt" the item is "/home/a/b.txt".
  const std::string item =
      fileName == "/" ? StripTrailingSlash(folder) : AddTrailingSlash(folder) + fileName;
  return Result(DesktopOpener().ShowItem(QString::fromStdString(item)));
}

}  // namespace orv
