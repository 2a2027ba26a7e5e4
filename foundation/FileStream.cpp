/*
 * Wraps one POSIX file descriptor as a stream whose reads and writes carry on over short transfers
 * and interrupted calls. The descriptor's own offset is the stream position, so reading, writing
 * and seeking all move it. A descriptor of -1 marks a stream that is not open.
 */
#include "foundation/FileStream.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

namespace orv {

TwsFileStream::TwsFileStream(const std::string& file_name, Mode mode) : file_name_(file_name) {
  const int flags = mode == Mode::Read ? O_RDONLY : (O_RDWR | O_CREAT | O_TRUNC);
  do {
    fd_ = ::open(file_name.c_str(), flags | O_CLOEXEC, 0666);
  } while (fd_ < 0 && errno == EINTR);
}

TwsFileStream::~TwsFileStream() {
  Close();
}

std::shared_ptr<TwsFileStream> TwsFileStream::Open(const std::string& file_name, Mode mode) {
  auto stream = std::make_shared<TwsFileStream>(file_name, mode);
  if (!stream->IsOpen()) return nullptr;
  return stream;
}

void TwsFileStream::Close() {
  if (fd_ >= 0) ::close(fd_);
  // The destructor calls Close again; the reset keeps it from closing a number the system may
  // since have given to another file.
  fd_ = -1;
}

int64_t TwsFileStream::Read(void* buffer, int64_t count) {
  if (fd_ < 0 || count <= 0) return 0;
  auto* out = static_cast<char*>(buffer);
  int64_t done = 0;
  while (done < count) {
    const ssize_t n = ::read(fd_, out + done, static_cast<size_t>(count - done));
    if (n < 0 && errno == EINTR) continue;
    // End of file and a read error both end the loop, so the caller sees only a short count.
    if (n <= 0) break;
    done += n;
  }
  return done;
}

int64_t TwsFileStream::Write(const void* buffer, int64_t count) {
  if (count <= 0) return 0;
  if (fd_ < 0) {
    write_error_ = true;
    return 0;
  }
  const auto* in = static_cast<const char*>(buffer);
  int64_t done = 0;
  while (done < count) {
    const ssize_t n = ::write(fd_, in + done, static_cast<size_t>(count - done));
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    done += n;
  }
  // Stays set once raised, so a caller may write many pieces and ask once.
  if (done < count) write_error_ = true;
  return done;
}

int64_t TwsFileStream::Seek(int64_t offset, SeekOrigin origin) {
  if (fd_ < 0) return -1;
  int whence = SEEK_SET;
  if (origin == SeekOrigin::Current) whence = SEEK_CUR;
  if (origin == SeekOrigin::End) whence = SEEK_END;
  const off_t result = ::lseek(fd_, static_cast<off_t>(offset), whence);
  return result < 0 ? -1 : static_cast<int64_t>(result);
}

int64_t TwsFileStream::Size() const {
  struct stat info {};
  if (fd_ < 0 || ::fstat(fd_, &info) != 0) return -1;
  return static_cast<int64_t>(info.st_size);
}

bool TwsFileStream::SetSize(int64_t size) {
  if (fd_ < 0 || size < 0) return false;
  if (::ftruncate(fd_, static_cast<off_t>(size)) != 0) return false;
  // ftruncate leaves the offset alone: at position 100 with a new size of 40, the next write would
  // start at 100 and leave a gap of zeros.
  if (Position() > size) Seek(size, SeekOrigin::Beginning);
  return true;
}

}  // namespace orv
