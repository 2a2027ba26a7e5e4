#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <string>

#include "foundation/Streams.h"

namespace orv {

// A stream over a file descriptor that also counts the binary payloads
// pointing into it: a loader or saver keeps the stream open while the count is
// above 0. Payloads hold the stream through a std::shared_ptr, so a stream a
// payload points into is never closed under it.
class TwsFileStream : public TStream, public std::enable_shared_from_this<TwsFileStream> {
 public:
  enum class Mode {
    Read,    // an existing file, read only
    Create,  // a new or emptied file, read and write
  };

  // Opens the file; IsOpen tells whether that worked.
  TwsFileStream(const std::string& file_name, Mode mode);
  ~TwsFileStream() override;
  TwsFileStream(const TwsFileStream&) = delete;
  TwsFileStream& operator=(const TwsFileStream&) = delete;

  // The opened stream, or nil when the file cannot be opened.
  static std::shared_ptr<TwsFileStream> Open(const std::string& file_name, Mode mode);

  bool IsOpen() const { return fd_ >= 0; }
  int Handle() const { return fd_; }
  const std::string& FileName() const { return file_name_; }

  int64_t Read(void* buffer, int64_t count) override;
  int64_t Write(const void* buffer, int64_t count) override;
  int64_t Seek(int64_t offset, SeekOrigin origin) override;
  int64_t Size() const override;
  bool SetSize(int64_t size) override;
  // Closes the descriptor; reads and writes fail afterwards.
  void Close();

  // Payloads read from or written into this stream.
  int PayloadCount() const { return payload_count_.load(); }
  void AddPayload() { ++payload_count_; }
  void ResetPayloadCount() { payload_count_ = 0; }

  // True once a write came up short (a full disk, a closed stream).
  bool HadWriteError() const { return write_error_; }

 private:
  std::string file_name_;
  int fd_ = -1;
  std::atomic<int> payload_count_{0};
  bool write_error_ = false;
};

}  // namespace orv
