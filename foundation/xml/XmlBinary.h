#pragma once

// The raw binary payload a node may carry. It holds no bytes itself but says
// where they are: a byte range of a stream (the file a tree was read from or
// written to) or a separate file that the payload owns and deletes.

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include "foundation/Streams.h"

namespace orv {

class TXMLBinaryInfo {
 public:
  enum class Kind { None, FileRange, ExternalFile };

  // Codes left in Error by the step that failed.
  static constexpr int kErrorDeleteOwnedFile = 3;
  static constexpr int kErrorCopyRange = 22;
  static constexpr int kErrorCopyOwnedFile = 23;
  // Offset of a range whose bytes the reader has not reached yet.
  static constexpr int64_t kOffsetPending = -2;

  TXMLBinaryInfo() = default;
  // Deletes the owned file.
  ~TXMLBinaryInfo();
  TXMLBinaryInfo(const TXMLBinaryInfo&) = delete;
  TXMLBinaryInfo& operator=(const TXMLBinaryInfo&) = delete;

  // Code of the last step that failed; 0 after Clear.
  int Error = 0;
  // A free 32-bit value carried as "BINARY_INFO"; no operation changes it.
  int32_t Info = 0;

  // Deletes the owned file and forgets where the bytes were; Info and the
  // type stay.
  void Clear();
  // The bytes are Size bytes at Offset of Stream (shared with the payload).
  void SetFileRange(std::shared_ptr<TStream> stream, int64_t offset, int64_t size);
  // The bytes are the whole file, which the payload now owns; the type comes
  // from the file's extension. A previously owned file is deleted.
  void SetExternalFile(const std::string& file_name);
  // The part after the last '.', or the text itself without one.
  void SetTypeName(std::string_view text);
  // The type; for an owned file without one, taken from the file name.
  std::string GetTypeName() const;

  Kind GetKind() const { return kind_; }
  int64_t GetOffset() const { return offset_; }
  // Range: its size; owned file: the file's size (-1 when missing); none: 0.
  int64_t GetSize() const;
  const std::shared_ptr<TStream>& Stream() const { return stream_; }
  const std::string& FileName() const { return file_name_; }
  // Sets the offset of a range whose offset is still pending.
  void SetOffsetIfUnset(int64_t offset);

  // Appends the bytes to Dest (from Source when given, else from the payload's
  // own stream) and answers how many were written. DeleteOwnedFile deletes an
  // owned file after copying it. RePoint makes the payload a range of Dest
  // when Dest is a file stream held by a shared_ptr, the only kind a payload
  // can share.
  int64_t WriteTo(TStream* source, TStream& dest, bool delete_owned_file, bool re_point);
  // Replaces the file by the bytes (written beside it, then renamed).
  bool SaveToFile(TStream* source, const std::string& file_name);
  // Writes the bytes into the file; an owned file is copied, and exporting it
  // onto itself does nothing.
  void ExportToFile(const std::string& file_name);
  // Exports to the file and then owns it; the previously owned file is
  // deleted. When the export fails the payload stays as it was.
  void MoveToFile(const std::string& file_name);

 private:
  Kind kind_ = Kind::None;
  std::shared_ptr<TStream> stream_;
  int64_t size_ = 0;
  int64_t offset_ = 0;
  std::string file_name_;
  std::string type_name_;
};

}  // namespace orv
