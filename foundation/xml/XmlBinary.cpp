/*
 * Copies a binary payload out of the place where it lies and can switch it to a new one. WriteTo
 * does the copying for both kinds of payload; SaveToFile wraps it in a temporary file and a
 * rename, ExportToFile chooses the source by kind, and MoveToFile exports and then takes ownership
 * of the result. SetFileRange and SetExternalFile run Clear first, so a previously owned file is
 * deleted before the new place is recorded. MoveToFile reads Error to decide whether ownership may
 * change.
 */
#include "foundation/xml/XmlBinary.h"

#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <filesystem>
#include <system_error>
#include <vector>

#include "foundation/FileStream.h"
#include "foundation/Files.h"

namespace orv {
namespace fs = std::filesystem;

namespace {

constexpr int64_t kCopyBlock = 64 * 1024;

// Copies up to count bytes (all that is left for count < 0) from the source's
// position to dest; answers how many bytes went across.
int64_t CopyBytes(TStream& source, TStream& dest, int64_t count) {
  std::vector<char> block(static_cast<size_t>(kCopyBlock));
  int64_t copied = 0;
  // With count 150000 the loop asks for 65536, 65536 and 18928 bytes. A failed or empty read and a
  // short write both end it early, so WriteTo detects failure by comparing the answer with the
  // size it expected.
  while (count < 0 || copied < count) {
    const int64_t want = count < 0 ? kCopyBlock : std::min(kCopyBlock, count - copied);
    const int64_t got = source.Read(block.data(), want);
    if (got <= 0) break;
    const int64_t put = dest.Write(block.data(), got);
    copied += std::max<int64_t>(put, 0);
    if (put != got) break;
  }
  return copied;
}

bool SameFile(const std::string& a, const std::string& b) {
  std::error_code error;
  if (fs::equivalent(a, b, error)) return true;
  // The equivalence test fails when a path does not exist, so normalized paths are compared
  // instead, which also works for a target not created yet.
  return fs::weakly_canonical(a, error) == fs::weakly_canonical(b, error);
}

std::string TemporaryNameFor(const std::string& file_name) {
  static std::atomic<unsigned> counter{0};
  const fs::path path(file_name);
  // The name stays in the target's folder, so the later rename happens within one folder; process
  // id and counter keep concurrent saves apart.
  return (path.parent_path() / ("." + path.filename().string() + ".tmp" +
                                std::to_string(::getpid()) + "_" + std::to_string(counter++)))
      .string();
}

}  // namespace

TXMLBinaryInfo::~TXMLBinaryInfo() {
  Clear();
}

void TXMLBinaryInfo::Clear() {
  // Reset first, so that the code of a failed deletion below survives the call.
  Error = 0;
  if (!file_name_.empty() && FileExistsW(file_name_) && !DeleteFileIfExists(file_name_)) {
    Error = kErrorDeleteOwnedFile;
  }
  kind_ = Kind::None;
  stream_.reset();
  size_ = 0;
  offset_ = 0;
  file_name_.clear();
}

void TXMLBinaryInfo::SetFileRange(std::shared_ptr<TStream> stream, int64_t offset, int64_t size) {
  Clear();
  kind_ = Kind::FileRange;
  stream_ = std::move(stream);
  offset_ = offset;
  size_ = size;
}

void TXMLBinaryInfo::SetExternalFile(const std::string& file_name) {
  Clear();
  kind_ = Kind::ExternalFile;
  file_name_ = file_name;
  SetTypeName(file_name);
}

namespace {

// The part after the last '.'. The type is written in double quotes, so
// quote characters, which no file extension needs, are left out.
std::string TypeNameOf(std::string_view text) {
  const size_t dot = text.rfind('.');
  std::string type(dot == std::string_view::npos ? text : text.substr(dot + 1));
  std::erase_if(type, [](char c) { return c == '"' || c == '\''; });
  return type;
}

}  // namespace

void TXMLBinaryInfo::SetTypeName(std::string_view text) {
  type_name_ = TypeNameOf(text);
}

std::string TXMLBinaryInfo::GetTypeName() const {
  if (type_name_.empty() && kind_ == Kind::ExternalFile) {
    return TypeNameOf(fs::path(file_name_).filename().string());
  }
  return type_name_;
}

int64_t TXMLBinaryInfo::GetSize() const {
  switch (kind_) {
    case Kind::FileRange:
      return size_;
    case Kind::ExternalFile: {
      std::error_code error;
      const auto size = fs::file_size(file_name_, error);
      return error ? -1 : static_cast<int64_t>(size);
    }
    case Kind::None:
      break;
  }
  return 0;
}

void TXMLBinaryInfo::SetOffsetIfUnset(int64_t offset) {
  if (kind_ == Kind::FileRange && offset_ == kOffsetPending) offset_ = offset;
}

int64_t TXMLBinaryInfo::WriteTo(TStream* source, TStream& dest, bool delete_owned_file,
                                bool re_point) {
  const int64_t start = dest.Position();
  int64_t written = 0;
  switch (kind_) {
    case Kind::None:
      return 0;
    case Kind::FileRange: {
      TStream* from = source != nullptr ? source : stream_.get();
      if (from == nullptr) break;
      // A pending offset is -2, so a range the reader has not reached is refused here before any
      // seek.
      if (offset_ < 0 || from->Seek(offset_, SeekOrigin::Beginning) != offset_) {
        Error = kErrorCopyRange;
        break;
      }
      written = CopyBytes(*from, dest, size_);
      if (written != size_) Error = kErrorCopyRange;
      break;
    }
    case Kind::ExternalFile: {
      if (GetSize() <= 0) break;
      auto file = TwsFileStream::Open(file_name_, TwsFileStream::Mode::Read);
      if (!file) {
        Error = kErrorCopyOwnedFile;
        break;
      }
      const int64_t expected = file->Size();
      written = CopyBytes(*file, dest, -1);
      if (written != expected) Error = kErrorCopyOwnedFile;
      file.reset();
      if (delete_owned_file) {
        if (!DeleteFileIfExists(file_name_)) Error = kErrorCopyOwnedFile;
        file_name_.clear();
      }
      break;
    }
  }
  // Runs after the copy, since the bytes may come from stream_, which is replaced here. With start
  // 100 and a final position of 350 the range becomes offset 100, size 250.
  if (re_point) {
    auto* file_dest = dynamic_cast<TwsFileStream*>(&dest);
    std::shared_ptr<TwsFileStream> shared =
        file_dest ? file_dest->weak_from_this().lock() : nullptr;
    if (shared) {
      kind_ = Kind::FileRange;
      stream_ = shared;
      offset_ = start;
      size_ = dest.Position() - start;
      shared->AddPayload();
    }
  }
  return written;
}

bool TXMLBinaryInfo::SaveToFile(TStream* source, const std::string& file_name) {
  const std::string temp = TemporaryNameFor(file_name);
  auto file = TwsFileStream::Open(temp, TwsFileStream::Mode::Create);
  if (!file) return false;
  // Error is cleared so that it shows only this copy's outcome; an older code is put back when the
  // copy succeeds.
  const int error_before = Error;
  Error = 0;
  WriteTo(source, *file, false, false);
  const bool copied = Error == 0;
  if (Error == 0) Error = error_before;
  // Flushed while the handle is still open and before the rename, so that the final name is not
  // given to data still on its way to disk.
  const bool synced = ::fsync(file->Handle()) == 0;
  file->Close();
  if (!copied || !synced || !RenameFileW(temp, file_name)) {
    DeleteFileIfExists(temp);
    return false;
  }
  return true;
}

void TXMLBinaryInfo::ExportToFile(const std::string& file_name) {
  switch (kind_) {
    case Kind::None:
      SaveToFile(nullptr, file_name);
      break;
    case Kind::FileRange:
      if (!SaveToFile(stream_.get(), file_name) && Error == 0) Error = kErrorCopyRange;
      break;
    case Kind::ExternalFile:
      if (!FileExistsW(file_name_) || SameFile(file_name_, file_name)) break;
      if (!SaveToFile(nullptr, file_name) && Error == 0) Error = kErrorCopyOwnedFile;
      break;
  }
}

void TXMLBinaryInfo::MoveToFile(const std::string& file_name) {
  // Without this check the move would end in Clear deleting the very file it is meant to keep.
  if (kind_ == Kind::ExternalFile && SameFile(file_name_, file_name)) return;
  // A code left by an earlier step would otherwise look like a failed export and stop the move.
  Error = 0;
  ExportToFile(file_name);
  if (Error != 0) return;
  SetExternalFile(file_name);
}

}  // namespace orv
