// Node trees in files: loading with the kept stream, the stream save with its
// ".new" file, backup and verification, the formatted save of document files,
// documents bound to a file by name, and the payload hooks.

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <mutex>
#include <system_error>

#include "foundation/DebugLog.h"
#include "foundation/FileQueries.h"
#include "foundation/FileStream.h"
#include "foundation/Files.h"
#include "foundation/ProcessState.h"
#include "foundation/xml/DamagedFiles.h"
#include "foundation/xml/XmlChecks.h"
#include "foundation/xml/XmlNode.h"
#include "foundation/xml/XmlParseContext.h"

namespace orv {
namespace fs = std::filesystem;

namespace {

constexpr int64_t kCompareBlock = 1024;

// A node made from a file by name: it saves only to that file, whatever
// "_filename" a text read into it carries.
class TFileBoundNode : public TXMLNode {
 public:
  explicit TFileBoundNode(std::string file_name)
      : TXMLNode("file"), file_name_(std::move(file_name)) {}

  bool Save(std::string_view indent) override {
    if (!FileExistsW(file_name_)) {
      LogError("Document file is missing, not saved: " + file_name_);
      return false;
    }
    DeleteAttr("_filename");
    const bool saved = SaveFormattedToFile(file_name_, indent);
    SetAttr("_filename", file_name_);
    return saved;
  }

 private:
  std::string file_name_;
};

void SyncFolderOf(const std::string& file_name) {
  const std::string folder = ExtractFilePathW(file_name);
  const int fd = ::open(folder.empty() ? "." : folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return;
  ::fsync(fd);
  ::close(fd);
}

// The old file stays reachable as Backup: a hard link, or a copy where links
// are not possible.
bool KeepBackup(const std::string& file_name, const std::string& backup) {
  if (!DeleteFileIfExists(backup)) return false;
  std::error_code error;
  fs::create_hard_link(file_name, backup, error);
  if (!error) return true;
  return CopyFileNoReplace(file_name, backup);
}

// Writes the tree into the ".new" file and renames it over the target.
bool WriteThroughNewFile(TXMLNode& node, const std::string& file_name, int32_t indent_width,
                         bool make_backup) {
  const std::string temp = file_name + ".new";
  if (!DeleteFileIfExists(temp)) {
    LogError("Cannot remove the stale file " + temp);
    return false;
  }
  auto stream = TwsFileStream::Open(temp, TwsFileStream::Mode::Create);
  if (!stream) {
    LogError("Cannot create " + temp + " to save " + file_name);
    return false;
  }
  stream->ResetPayloadCount();
  node.WriteToStream(*stream, indent_width);
  const bool had_payloads = stream->PayloadCount() > 0;
  bool ok = !stream->HadWriteError() && ::fsync(stream->Handle()) == 0;
  node.SetKeptStream(nullptr);
  if (ok && make_backup && FileExistsW(file_name)) {
    const std::string backup = ChangeFileExtW(file_name, ".~bak");
    ok = KeepBackup(file_name, backup);
    if (!ok) LogError("Cannot keep the backup " + backup + " of " + file_name);
  }
  if (ok) {
    ok = RenameFileW(temp, file_name);
    if (ok) SyncFolderOf(file_name);
  }
  if (!ok) {
    DeleteFileIfExists(temp);
    LogError("Error writing file " + file_name);
    return false;
  }
  // The payloads now point into the written file, which the stream still
  // holds open under its new name.
  if (had_payloads) node.SetKeptStream(stream);
  return true;
}

bool FileHoldsTree(TXMLNode& node, const std::string& file_name, int32_t indent_width) {
  TMemoryStream expected;
  node.WriteToStream(expected, indent_width);
  auto written = TwsFileStream::Open(file_name, TwsFileStream::Mode::Read);
  return written && CompareStreams(expected, *written) == 0;
}

// After a read of the file that did not parse, or dropped what it could not
// take, keeps the original before a save can write the partial tree over it,
// and keeps of a value the damage cut what may stand (SalvageCutText).
void KeepOriginalOfDamagedRead(TXMLNode& document, const std::string& file_name, bool parsed) {
  if (!parsed) {
    KeepDamagedOriginal(file_name, "Cannot read " + file_name + " (" + GetParseError() + ")");
    if (const auto& cut = GetParseCut()) SalvageCutText(document, *cut);
  } else if (const int dropped = GetParseDropCount(); dropped > 0) {
    KeepDamagedOriginal(file_name, "Damaged " + file_name + ": " + std::to_string(dropped) +
                                       " element(s) or attribute(s) with invalid names or bytes"
                                       " left out");
  }
}

}  // namespace

std::shared_ptr<TwsFileStream> TXMLNode::OpenReadStream(const std::string& file_name) {
  return TwsFileStream::Open(file_name, TwsFileStream::Mode::Read);
}

bool TXMLNode::LoadFromFile(const std::string& file_name) {
  Clear(false);
  SetKeptStream(nullptr);
  if (!FileExistsW(file_name)) return true;
  auto stream = OpenReadStream(file_name);
  if (!stream) {
    LogError("Cannot open " + file_name);
    return false;
  }
  stream->ResetPayloadCount();
  const bool parsed = LoadFromStream(stream);
  if (stream->PayloadCount() > 0) SetKeptStream(stream);
  KeepOriginalOfDamagedRead(*this, file_name, parsed);
  return parsed;
}

bool TXMLNode::LoadFromFileText(const std::string& file_name, std::string_view text) {
  Clear(false);
  SetKeptStream(nullptr);
  const bool parsed = LoadFromStream(std::make_shared<TTextViewStream>(text));
  KeepOriginalOfDamagedRead(*this, file_name, parsed);
  return parsed;
}

bool TXMLNode::SaveToFile(const std::string& file_name, int32_t indent_width, bool make_backup,
                          bool verify) {
  if (IsReadOnly()) return false;
  if (!IsValidElement(*this)) {
    LogError("Not saved: the root <" + tag_ + "> of " + file_name + " cannot stand in a document");
    return false;
  }
  if (!WriteThroughNewFile(*this, file_name, indent_width, make_backup)) return false;
  if (!verify || FileHoldsTree(*this, file_name, indent_width)) return true;
  LogError("Saved file differs from the document, saving again: " + file_name);
  if (WriteThroughNewFile(*this, file_name, indent_width, make_backup) &&
      FileHoldsTree(*this, file_name, indent_width)) {
    return true;
  }
  LogError("Saved file still differs from the document: " + file_name);
  return false;
}

bool TXMLNode::SaveToFileDefault(const std::string& file_name) {
  if (IsReadOnly()) return false;
  return SaveToFile(file_name, 0, false, false);
}

bool TXMLNode::SaveFormattedToFile(const std::string& file_name, std::string_view indent) {
  if (IsReadOnly() || file_name.empty()) return false;
  const bool saved = WriteFormattedToFile(file_name, indent);
  if (!saved) LogError("Error writing file " + file_name);
  return saved;
}

bool TXMLNode::WriteFormattedToFile(const std::string& file_name, std::string_view indent) {
  if (IsReadOnly() || file_name.empty()) return false;
  if (!IsValidElement(*this)) {
    LogError("Not saved: the root <" + tag_ + "> of " + file_name + " cannot stand in a document");
    return false;
  }
  const std::string text = FormatXml(indent);
  std::lock_guard guard(FileLock);
  return (FileExistsW(file_name) && LoadFileText(file_name) == text) ||
         SaveFileText(text, file_name);
}

bool TXMLNode::Save(std::string_view /*indent*/) {
  return false;
}

std::unique_ptr<TXMLNode> TXMLNode::CreateFromFile(const std::string& file_name) {
  auto node = std::make_unique<TFileBoundNode>(file_name);
  if (FileExistsW(file_name)) {
    node->SetSource(LoadFileText(file_name));
    node->SetAttr("_filename", file_name);
  } else {
    node->SetAttr("_filename", file_name);
    const std::string folder = ExtractFilePathW(file_name);
    if (!folder.empty() && DirectoryExistsW(folder)) {
      node->DeleteAttr("_filename");
      node->SaveFormattedToFile(file_name, "\t");
      node->SetAttr("_filename", file_name);
    }
  }
  return node;
}

// ---- payload hooks ------------------------------------------------------------

namespace {

// The folder of the private copies: made on first use with an unpredictable
// name that only this user may enter (mkdtemp gives mode 0700), and removed
// with what is left in it when the process ends.
class PrivateCopyFolder {
 public:
  ~PrivateCopyFolder() {
    std::error_code ignored;
    if (!path_.empty()) fs::remove_all(path_, ignored);
  }
  // The folder; empty when it cannot be made.
  std::string Get() {
    std::lock_guard guard(mutex_);
    if (path_.empty()) {
      std::error_code error;
      std::string pattern = (fs::temp_directory_path(error) / "orv-payloads-XXXXXX").string();
      if (!error && ::mkdtemp(pattern.data()) != nullptr) path_ = pattern;
    }
    return path_;
  }

 private:
  std::mutex mutex_;
  std::string path_;
};

bool CopyFileInto(const std::string& file_name, int fd) {
  auto source = TwsFileStream::Open(file_name, TwsFileStream::Mode::Read);
  if (!source) return false;
  char block[64 * 1024];
  for (;;) {
    const int64_t got = source->Read(block, sizeof block);
    if (got < 0) return false;
    if (got == 0) return true;
    for (int64_t done = 0; done < got;) {
      const ssize_t put = ::write(fd, block + done, static_cast<size_t>(got - done));
      if (put < 0 && errno == EINTR) continue;
      if (put <= 0) return false;
      done += put;
    }
  }
}

// A private copy of a user's file, which a payload may own and delete; empty
// when it cannot be made.
std::string PrivateCopyOf(const std::string& file_name) {
  static PrivateCopyFolder folder;
  const std::string path = folder.Get();
  if (path.empty()) return {};
  const std::string extension = ExtractFileExtW(ExtractFileNameW(file_name));
  std::string copy = path + "/XXXXXX" + extension;
  const int fd = ::mkstemps(copy.data(), static_cast<int>(extension.size()));
  if (fd < 0) return {};
  const bool copied = CopyFileInto(file_name, fd);
  if (::close(fd) != 0 || !copied) {
    ::unlink(copy.c_str());
    return {};
  }
  return copy;
}

}  // namespace

bool TXMLNode::LinkBinaryFile(const std::string& file_name) {
  TXMLBinaryInfo* payload = Binary();
  if (payload == nullptr) return false;
  const std::string copy = PrivateCopyOf(file_name);
  if (copy.empty()) {
    LogError("Cannot link the file " + file_name);
    return false;
  }
  payload->SetExternalFile(copy);
  payload->SetTypeName(ExtractFileNameW(file_name));
  MarkModified();
  return true;
}

bool TXMLNode::SaveBinaryToFile(const std::string& file_name) {
  TXMLBinaryInfo* payload = Binary();
  if (payload == nullptr) return false;
  const int error_before = payload->Error;
  payload->Error = 0;
  payload->ExportToFile(file_name);
  const bool saved = payload->Error == 0 && FileExistsW(file_name);
  if (payload->Error == 0) payload->Error = error_before;
  if (!saved) LogError("Error writing file " + file_name);
  return saved;
}

bool TXMLNode::ExportBinaryToFile(const std::string& file_name) {
  return SaveBinaryToFile(file_name) && LinkBinaryFile(file_name);
}

int32_t CompareStreams(TStream& a, TStream& b) {
  if (a.Size() != b.Size()) return 1;
  a.Seek(0, SeekOrigin::Beginning);
  b.Seek(0, SeekOrigin::Beginning);
  char block_a[kCompareBlock];
  char block_b[kCompareBlock];
  for (;;) {
    const int64_t got_a = a.Read(block_a, kCompareBlock);
    const int64_t got_b = b.Read(block_b, kCompareBlock);
    if (got_a != got_b) return 2;
    if (got_a <= 0) return 0;
    if (std::memcmp(block_a, block_b, static_cast<size_t>(got_a)) != 0) return -1;
  }
}

}  // namespace orv
