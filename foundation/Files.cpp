#include "foundation/Files.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/sendfile.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <filesystem>
#include <mutex>
#include <optional>
#include <regex>
#include <vector>

#include "foundation/DebugLog.h"
#include "foundation/ProcessState.h"
#include "foundation/StaleTemporaries.h"
#include "foundation/xml/FileRegistry.h"

namespace orv {
namespace fs = std::filesystem;

namespace {

// Closes a descriptor on every path out.
class FileDescriptor {
 public:
  explicit FileDescriptor(int fd) : fd_(fd) {}
  ~FileDescriptor() {
    if (fd_ >= 0) ::close(fd_);
  }
  FileDescriptor(const FileDescriptor&) = delete;
  FileDescriptor& operator=(const FileDescriptor&) = delete;
  int get() const { return fd_; }
  bool Close() {
    const int fd = fd_;
    fd_ = -1;
    return ::close(fd) == 0;
  }

 private:
  int fd_;
};

bool WriteAll(int fd, std::string_view text) {
  while (!text.empty()) {
    const ssize_t n = ::write(fd, text.data(), text.size());
    if (n < 0 && errno == EINTR) continue;
    if (n == 0) errno = EIO;
    if (n <= 0) return false;
    text.remove_prefix(static_cast<size_t>(n));
  }
  return true;
}

// Creates a new hidden file beside the target; -1 when none can be made.
int CreateTemporary(const std::string& folder, std::string_view name, mode_t mode,
                    std::string& temp_name) {
  static std::atomic<unsigned> counter{0};
  for (int attempt = 0; attempt < 100; ++attempt) {
    temp_name = folder + "." + std::string(name) + ".tmp" + std::to_string(::getpid()) + "_" +
                std::to_string(counter++);
    const int fd = ::open(temp_name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, mode);
    if (fd >= 0 || errno != EEXIST) return fd;
  }
  return -1;
}

// The process id in a temporary's name (see CreateTemporary), or 0 when the
// name is not one of ours.
pid_t TemporaryOwner(const std::string& name) {
  static const std::regex kTemporary(R"(^\..+\.tmp([0-9]{1,9})_[0-9]+$)");
  std::smatch match;
  if (!std::regex_match(name, match, kTemporary)) return 0;
  return static_cast<pid_t>(std::stol(match[1].str()));
}

bool ProcessRuns(pid_t pid) {
  return ::kill(pid, 0) == 0 || errno == EPERM;
}

bool SyncFolder(const std::string& folder) {
  FileDescriptor dir(::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  return dir.get() >= 0 && ::fsync(dir.get()) == 0;
}

// Renames Old_name to New_name where nothing stands under the new name; a
// file system that cannot rename so links the new name and drops the old.
bool RenameNoReplace(const std::string& old_name, const std::string& new_name) {
  if (::renameat2(AT_FDCWD, old_name.c_str(), AT_FDCWD, new_name.c_str(), RENAME_NOREPLACE) == 0)
    return true;
  if (errno != EINVAL && errno != ENOSYS) return false;
  if (::link(old_name.c_str(), new_name.c_str()) != 0) return false;
  ::unlink(old_name.c_str());
  return true;
}

thread_local std::error_code last_save_error;

// Keeps Error as the calling thread's save error; answers whether there was none.
bool Remember(std::error_code error) {
  last_save_error = error;
  return !error;
}

// The reason of the first failing step of a save, from errno.
class FirstFailure {
 public:
  bool Check(bool done) {
    if (!done && !error_)
      error_ = std::error_code(errno != 0 ? errno : EIO, std::generic_category());
    return done;
  }
  std::error_code Error() const { return error_; }

 private:
  std::error_code error_;
};

// Writes Text under a hidden temporary name in Folder, flushed to disk unless
// not Flush, with the permission bits Bits (when given; else what the umask
// leaves), and then gives it the name File_name: over the file there when
// Replace, else only where nothing stands (file_exists). The temporary is
// removed on failure.
bool WriteWhole(std::string_view text, const std::string& file_name, const std::string& folder,
                std::optional<mode_t> bits, bool replace, bool flush = true) {
  std::string temp_name;
  FirstFailure failure;
  FileDescriptor temp(
      CreateTemporary(folder, ExtractFileNameW(file_name), bits ? 0600 : 0666, temp_name));
  if (!failure.Check(temp.get() >= 0)) return Remember(failure.Error());
  // The umask may have taken bits, never added them.
  bool ok = !bits || failure.Check(::fchmod(temp.get(), *bits) == 0);
  ok = ok && failure.Check(WriteAll(temp.get(), text)) &&
       (!flush || failure.Check(::fsync(temp.get()) == 0));
  ok = failure.Check(temp.Close()) && ok;
  ok = ok && failure.Check(replace ? ::rename(temp_name.c_str(), file_name.c_str()) == 0
                                   : RenameNoReplace(temp_name, file_name));
  if (!ok) {
    ::unlink(temp_name.c_str());
    return Remember(failure.Error());
  }
  if (flush) SyncFolder(folder);
  return Remember({});
}

// The permission bits a replaced file keeps: 0600 for Owner_only, else the
// old file's; nothing for a new file.
std::optional<mode_t> BitsKept(const std::string& file_name, bool owner_only) {
  if (owner_only) return 0600;
  struct stat old_state {};
  if (::stat(file_name.c_str(), &old_state) == 0 && S_ISREG(old_state.st_mode))
    return old_state.st_mode & 07777;
  return std::nullopt;
}

}  // namespace

std::string LoadFileText(const std::string& file_name) {
  std::lock_guard lock(FileLock);
  if (file_name.empty()) return {};
  FileDescriptor file(::open(file_name.c_str(), O_RDONLY | O_CLOEXEC));
  struct stat state {};
  if (file.get() < 0 || ::fstat(file.get(), &state) != 0 || !S_ISREG(state.st_mode)) return {};
  std::string result;
  result.reserve(static_cast<size_t>(state.st_size));
  char buffer[65536];
  for (;;) {
    const ssize_t n = ::read(file.get(), buffer, sizeof buffer);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return {};
    if (n == 0) break;
    result.append(buffer, static_cast<size_t>(n));
  }
  return result;
}

namespace {

// How SaveText writes its file: over the old one (keeping its permission
// bits, or giving it 0600), or as a new copy of another file.
struct TWriteMode {
  bool owner_only = false;
  const std::string* copy_of = nullptr;  // never replaced; the original's bits
  bool flush = true;                     // false: not flushed to disk
};

bool SaveText(std::string_view text, const std::string& file_name, TWriteMode mode) {
  std::lock_guard lock(FileLock);
  const std::string folder = ExtractFilePathW(file_name);
  if (folder.empty() || file_name.back() == PathDelimChar)
    return Remember(std::make_error_code(std::errc::invalid_argument));
  if (!DirectoryExistsW(folder)) {
    std::error_code error;
    fs::create_directories(StripTrailingSlash(folder), error);
    if (!DirectoryExistsW(folder))
      return Remember(error ? error : std::make_error_code(std::errc::not_a_directory));
  }
  if (mode.copy_of != nullptr) {
    struct stat original {};
    if (::stat(mode.copy_of->c_str(), &original) != 0)
      return Remember(std::error_code(errno, std::generic_category()));
    return WriteWhole(text, file_name, folder, original.st_mode & 07777, false);
  }
  if (text.empty()) {
    DeleteFileIfExists(file_name);
    return Remember(std::make_error_code(std::errc::invalid_argument));
  }
  return WriteWhole(text, file_name, folder, BitsKept(file_name, mode.owner_only), true,
                    mode.flush);
}

}  // namespace

std::error_code LastSaveError() {
  return last_save_error;
}

SaveErrorScope::SaveErrorScope() : saved_(last_save_error) {}

SaveErrorScope::~SaveErrorScope() {
  last_save_error = saved_;
}

bool SaveFileText(std::string_view text, const std::string& file_name) {
  return SaveText(text, file_name, {});
}

bool SavePrivateFileText(std::string_view text, const std::string& file_name) {
  return SaveText(text, file_name, {.owner_only = true});
}

bool SaveCopyText(std::string_view text, const std::string& copy_name,
                  const std::string& original) {
  return SaveText(text, copy_name, {.copy_of = &original});
}

bool SaveUnflushedFileText(std::string_view text, const std::string& file_name) {
  return SaveText(text, file_name, {.flush = false});
}

namespace {

constexpr uint64_t kFlushEveryBytes = uint64_t{16} * kCopyPieceBytes;

}  // namespace

std::error_code CopyFileInPieces(const std::string& source, const std::string& destination,
                                 const std::function<bool(uint64_t copied)>& go_on) {
  FirstFailure failure;
  std::unique_lock lock(FileLock);
  FileDescriptor in(::open(source.c_str(), O_RDONLY | O_CLOEXEC));
  if (!failure.Check(in.get() >= 0)) return failure.Error();
  lock.unlock();
  FileDescriptor out(::open(destination.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666));
  if (!failure.Check(out.get() >= 0)) return failure.Error();
  std::vector<char> piece(kCopyPieceBytes);
  uint64_t copied = 0;
  bool stopped = false;
  bool ok = true;
  while (ok) {
    if (go_on && !go_on(copied)) {
      stopped = true;
      break;
    }
    ssize_t n = 0;
    lock.lock();
    do {
      n = ::read(in.get(), piece.data(), piece.size());
    } while (n < 0 && errno == EINTR);
    const int read_error = errno;
    lock.unlock();
    errno = read_error;
    if (n == 0) break;
    ok = failure.Check(n > 0) &&
         failure.Check(WriteAll(out.get(), {piece.data(), static_cast<size_t>(n)}));
    copied += static_cast<uint64_t>(std::max<ssize_t>(n, 0));
    // Flushed as it goes, so that the last flush (which Go_on cannot cut
    // short) has little left to write.
    if (ok && copied % kFlushEveryBytes == 0) ok = failure.Check(::fdatasync(out.get()) == 0);
  }
  ok = ok && !stopped && failure.Check(::fsync(out.get()) == 0);
  ok = failure.Check(out.Close()) && ok;
  if (ok) return {};
  ::unlink(destination.c_str());
  return stopped ? std::make_error_code(std::errc::operation_canceled) : failure.Error();
}

namespace {

// How much one call of the system's copy asks for.
constexpr size_t kKernelCopyBytes = size_t{1} << 30;

// Copies what is left of In to Out inside the system, without passing the
// bytes through the process; a file system that cannot copy between the two
// files that way is copied by sendfile. False with errno when it failed.
bool CopyInKernel(int in, int out) {
  bool ranges = true;
  for (;;) {
    const ssize_t n = ranges ? ::copy_file_range(in, nullptr, out, nullptr, kKernelCopyBytes, 0)
                             : ::sendfile(out, in, nullptr, kKernelCopyBytes);
    if (n == 0) return true;
    if (n > 0 || errno == EINTR) continue;
    if (!ranges || (errno != EXDEV && errno != EINVAL && errno != ENOSYS && errno != EOPNOTSUPP))
      return false;
    ranges = false;
  }
}

}  // namespace

std::error_code CopyFileWhole(const std::string& source, const std::string& target) {
  FirstFailure failure;
  std::unique_lock lock(FileLock);
  FileDescriptor in(::open(source.c_str(), O_RDONLY | O_CLOEXEC));
  struct stat state {};
  if (!failure.Check(in.get() >= 0 && ::fstat(in.get(), &state) == 0)) return failure.Error();
  lock.unlock();
  std::string temp_name;
  FileDescriptor out(
      CreateTemporary(ExtractFilePathW(target), ExtractFileNameW(target), 0600, temp_name));
  if (!failure.Check(out.get() >= 0)) return failure.Error();
  bool ok = failure.Check(CopyInKernel(in.get(), out.get())) &&
            failure.Check(::fchmod(out.get(), state.st_mode & 07777) == 0) &&
            failure.Check(::fsync(out.get()) == 0);
  ok = failure.Check(out.Close()) && ok;
  ok = ok && failure.Check(::rename(temp_name.c_str(), target.c_str()) == 0);
  if (!ok) ::unlink(temp_name.c_str());
  return failure.Error();
}

bool FlushFolder(const std::string& folder) {
  return SyncFolder(folder);
}

bool FileExistsW(const std::string& name) {
  std::error_code error;
  const fs::file_status status = fs::status(name, error);
  return !error && fs::exists(status) && !fs::is_directory(status);
}

bool DirectoryExistsW(const std::string& path) {
  std::error_code error;
  return !path.empty() && fs::is_directory(path, error);
}

bool DeleteFileIfExists(const std::string& name) {
  std::error_code error;
  const fs::file_status own = fs::symlink_status(name, error);
  if (FileExistsW(name)) {
    // A link goes, never the file it leads to: what is known of that stays.
    const bool link = fs::is_symlink(own);
    const std::string path = link ? std::string() : CanonicalPath(name);
    if (::unlink(name.c_str()) == 0 && !link) ForgetDeletedFile(path);
  } else if (!error || error == std::errc::no_such_file_or_directory) {
    // Not on disk (yet): a save waiting to write it, on a full disk, would
    // make the deleted document again; it goes with the file. A dangling
    // link or a folder of that name is not the file.
    if (!fs::exists(own) && !fs::is_symlink(own)) ForgetDeletedFile(CanonicalPath(name));
  }
  return !FileExistsW(name);
}

bool RenameFileW(const std::string& old_name, const std::string& new_name) {
  return ::rename(old_name.c_str(), new_name.c_str()) == 0;
}

bool ForceDirectoriesW(const std::string& path) {
  const std::string folder = StripTrailingSlash(path);
  if (folder.empty()) return false;
  std::error_code error;
  fs::create_directories(folder, error);
  return DirectoryExistsW(folder);
}

std::string ToBackslashes(std::string_view path) {
  std::string out(path);
  for (char& c : out) {
    if (c == '/') c = '\\';
  }
  return out;
}

std::string AddTrailingSlash(std::string_view path) {
  std::string out(path);
  if (!out.empty() && out.back() != PathDelimChar) out += PathDelimChar;
  return out;
}

std::string StripTrailingSlash(std::string_view path) {
  if (path.size() >= 2 && path.back() == PathDelimChar) path.remove_suffix(1);
  return std::string(path);
}

std::string ParentFolder(std::string_view path, int levels) {
  std::string folder(path);
  for (int level = 0; level < levels; ++level) {
    if (folder.size() > 1 && folder.back() == PathDelimChar) folder.pop_back();
    const size_t last = folder.rfind(PathDelimChar);
    if (last == std::string::npos) return {};
    folder.resize(last + 1);
    if (folder == "/") break;  // the root is its own parent
  }
  return folder;
}

std::string ExtractFilePathW(std::string_view path) {
  if (path.size() < 2) return {};
  const size_t last = path.substr(0, path.size() - 1).rfind(PathDelimChar);
  return last == std::string_view::npos ? std::string() : std::string(path.substr(0, last + 1));
}

std::string ExtractFileNameW(std::string_view path) {
  if (path.size() < 2) return std::string(path);
  const size_t last = path.substr(0, path.size() - 1).rfind(PathDelimChar);
  if (last == std::string_view::npos) return std::string(path);
  std::string_view name = path.substr(last + 1);
  if (!name.empty() && name.back() == PathDelimChar) name.remove_suffix(1);
  return std::string(name);
}

std::string ExtractFileExtW(std::string_view name) {
  for (size_t i = name.size(); i-- > 0;) {
    if (name[i] == PathDelimChar) return {};
    if (name[i] == '.') return std::string(name.substr(i));
  }
  return {};
}

std::string ChangeFileExtW(std::string_view name, std::string_view new_ext) {
  for (size_t i = name.size(); i-- > 0;) {
    if (name[i] == PathDelimChar) break;
    if (name[i] == '.') return std::string(name.substr(0, i)) + std::string(new_ext);
  }
  return std::string(name) + std::string(new_ext);
}

int RemoveStaleTemporaries(const std::string& folder, int depth) {
  std::error_code error;
  fs::recursive_directory_iterator it(folder, fs::directory_options::skip_permission_denied, error);
  int removed = 0;
  for (; !error && it != fs::recursive_directory_iterator(); it.increment(error)) {
    if (it.depth() >= depth) it.disable_recursion_pending();
    std::error_code kind_error;
    if (!it->is_regular_file(kind_error)) continue;
    const pid_t owner = TemporaryOwner(it->path().filename().string());
    if (owner <= 0 || owner == ::getpid() || ProcessRuns(owner)) continue;
    std::error_code remove_error;
    if (fs::remove(it->path(), remove_error)) ++removed;
  }
  if (removed > 0) {
    LogText("Removed " + std::to_string(removed) + " stale temporary file(s) under " + folder);
  }
  return removed;
}

}  // namespace orv
