#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace orv {

enum class SeekOrigin { Beginning, Current, End };

// The foundation's byte stream: 64-bit positions and sizes throughout.
class TStream {
 public:
  virtual ~TStream() = default;

  // Copies up to count bytes to buffer; answers how many were read.
  virtual int64_t Read(void* buffer, int64_t count) = 0;
  // Writes count bytes from buffer; answers how many were written.
  virtual int64_t Write(const void* buffer, int64_t count) = 0;
  // Moves the position; answers the new position, or -1 when it fails.
  virtual int64_t Seek(int64_t offset, SeekOrigin origin) = 0;
  virtual int64_t Size() const = 0;
  virtual bool SetSize(int64_t size) = 0;

  int64_t Position() { return Seek(0, SeekOrigin::Current); }
  void SetPosition(int64_t position) { Seek(position, SeekOrigin::Beginning); }

  // Writes all bytes of text; true when every byte was written.
  bool WriteText(std::string_view text);
  // Reads up to count bytes from the position on (all that is left for -1).
  std::string ReadText(int64_t count = -1);
};

// A stream held in memory.
class TMemoryStream : public TStream {
 public:
  TMemoryStream() = default;
  explicit TMemoryStream(std::string bytes) : data_(std::move(bytes)) {}

  int64_t Read(void* buffer, int64_t count) override;
  int64_t Write(const void* buffer, int64_t count) override;
  int64_t Seek(int64_t offset, SeekOrigin origin) override;
  int64_t Size() const override { return static_cast<int64_t>(data_.size()); }
  bool SetSize(int64_t size) override;

  // All bytes of the stream, whatever the position.
  const std::string& Bytes() const { return data_; }
  // Hands the bytes over and leaves the stream empty.
  std::string TakeBytes();
  const char* Memory() const { return data_.data(); }
  void Clear();

 private:
  std::string data_;
  int64_t position_ = 0;
};

}  // namespace orv
