/*
 * Looks up named resources in a packed database and hands them out as text, streams, XML documents
 * or sound fonts. Open finds the index, opens the data file beside it and parses the index into a
 * node tree. A lookup then normalises the name, finds its node with FindEntry and copies the bytes
 * out with ReadEntry. Streams fall back to embedded resources and fonts to loose files, so both
 * can be answered while no database is open. Close invalidates the shared buffer and all font
 * bytes handed out.
 */
#include "foundation/Resources.h"

#include <zlib.h>

#include <QFile>
#include <QString>
#include <algorithm>
#include <array>

#include "foundation/DebugLog.h"
#include "foundation/FileStream.h"
#include "foundation/Files.h"
#include "foundation/ProcessState.h"
#include "foundation/xml/XmlFile.h"
#include "foundation/xml/XmlNode.h"

namespace orv {

TResources* Resources = nullptr;

namespace {

constexpr int64_t kMinIndexSize = 100;
constexpr int64_t kInflateBlock = 65536;

// The XML text of a compressed index: head unscrambled, then inflated.
bool InflateIndex(std::string packed, std::string& xml) {
  // Undoes the last step of the packer's CompressIndex; offset 0 must match on both sides.
  ScrambleResourceBytes(packed.data(), std::min(packed.size(), kResourceIndexHeadSize), 0);
  z_stream z{};
  if (inflateInit(&z) != Z_OK) return false;
  z.next_in = reinterpret_cast<Bytef*>(packed.data());
  z.avail_in = static_cast<uInt>(packed.size());
  std::string block(kInflateBlock, '\0');
  int status = Z_OK;
  // Z_OK means inflate made progress and may have more. Truncated input ends the loop with an
  // error status instead of Z_STREAM_END, so it is reported as a failure.
  while (status == Z_OK) {
    z.next_out = reinterpret_cast<Bytef*>(block.data());
    z.avail_out = static_cast<uInt>(block.size());
    status = inflate(&z, Z_NO_FLUSH);
    // Only the filled part of the block counts: with 5536 of 65536 bytes still free, 60000 are
    // appended.
    xml.append(block.data(), block.size() - z.avail_out);
  }
  inflateEnd(&z);
  return status == Z_STREAM_END;
}

// "piano" becomes "SoundFont/piano.sf2", while "banks/piano.sf2" stays as it is.
std::string SoundFontName(std::string_view name) {
  std::string result(name);
  if (result.find(".sf2") == std::string::npos) result += ".sf2";
  if (result.find('/') == std::string::npos) result = "SoundFont/" + result;
  return result;
}

}  // namespace

// The order of the steps matters. "Resources:\Apps\Foo\Assets\A.png" becomes
// "resources:/apps/foo/assets/a.png", then "/apps/foo/assets/a.png", "/apps/foo/a.png",
// "apps/foo/a.png" and at last "foo/a.png". The packer names entries with this same function, so a
// change here means databases must be packed again.
std::string NormalizeResourceName(std::string_view name) {
  std::string n(name.size(), '\0');
  std::transform(name.begin(), name.end(), n.begin(), [](char c) {
    if (c == '\\') return '/';
    return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
  });
  if (n.starts_with("resources:")) n.erase(0, 10);
  // Erases "/assets" but keeps the slash after it, so the neighbouring parts stay separated.
  if (const auto at = n.find("/assets/"); at != std::string::npos && at > 0) n.erase(at, 7);
  // A name made only of "/" and ":" finds no other character; the clamp then erases it whole.
  n.erase(0, std::min(n.find_first_not_of("/:"), n.size()));
  if (n.starts_with("apps/")) n.erase(0, 5);
  return n;
}

std::string ResourceBaseName(std::string_view name) {
  const auto at = name.find_last_of("/:\\");
  return std::string(at == std::string_view::npos ? name : name.substr(at + 1));
}

void FindResourceDatabase(std::string& path) {
  FindResourceDatabase(path, GetExeFolder());
}

void FindResourceDatabase(std::string& path, const std::string& folder) {
  // An existing path wins; a missing one is dropped and the search below takes over.
  if (!path.empty() && FileExistsW(path)) return;
  path.clear();
  const std::string base = AddTrailingSlash(folder);
  for (const char* name : {"data/common.dbx", "Resources/common.dbx", "data/common_release.dbx",
                           "Resources/common_release.dbx"}) {
    if (FileExistsW(base + name)) {
      path = base + name;
      if (IsDeveloperMode()) DebugText("Resources (common.db) found in dir " + base);
      return;
    }
  }
}

bool LoadExeResource(std::string_view name, TStream* stream) {
  if (stream == nullptr) return false;
  QFile file(QStringLiteral(":/rcdata/") + QString::fromStdString(NormalizeResourceName(name)));
  if (!file.open(QIODevice::ReadOnly)) return false;
  const QByteArray bytes = file.readAll();
  const bool written = stream->Write(bytes.constData(), bytes.size()) == bytes.size();
  stream->SetPosition(0);
  return written && stream->Size() > 0;
}

// The key depends only on offset + i, so byte 5 of a slice read from offset 100 uses the key for
// position 105. Packer and reader share this function; changing a constant makes existing
// scrambled databases unreadable.
void ScrambleResourceBytes(char* bytes, std::size_t count, uint64_t offset) {
  for (std::size_t i = 0; i < count; ++i) {
    uint64_t x = (offset + i) * 0x9E3779B97F4A7C15ull ^ 0x6F72766C6C65ull;
    x ^= x >> 29;
    x *= 0xBF58476D1CE4E5B9ull;
    x ^= x >> 32;
    bytes[i] = static_cast<char>(bytes[i] ^ static_cast<char>(x & 0xFF));
  }
}

std::span<const uint8_t> FindSoundFontImage(std::string_view ref) {
  if (ref.starts_with("@")) ref.remove_prefix(1);
  const auto* image = RefToObjectOf<TSoundFontImage>(ref);
  return image != nullptr ? image->Bytes() : std::span<const uint8_t>{};
}

std::string FindSoundFontSource(std::string_view ref) {
  if (ref.starts_with("@")) ref.remove_prefix(1);
  const auto* image = RefToObjectOf<TSoundFontImage>(ref);
  return image != nullptr ? image->Source() : std::string();
}

TResources::TResources(const std::string& path, std::string program_folder)
    : program_folder_(program_folder.empty() ? GetExeFolder() : std::move(program_folder)) {
  Open(path);
}

TResources::~TResources() {
  Close();
}

bool TResources::Open(std::string path) {
  Close();
  FindResourceDatabase(path, program_folder_);
  // The size check also turns away an index that cannot be found, as QFile reports 0 for it.
  if (path.empty() || QFile(QString::fromStdString(path)).size() < kMinIndexSize) return false;
  std::string data_file = path;
  data_file.back() = 'z';
  if (!FileExistsW(data_file)) return false;
  data_ = TwsFileStream::Open(data_file, TwsFileStream::Mode::Read);
  // Close here releases the data file already opened, so a bad index leaves nothing half open.
  if (!data_ || !LoadIndex(path)) {
    Close();
    return false;
  }
  database_path_ = path;
  return true;
}

bool TResources::LoadIndex(const std::string& index_file) {
  std::string bytes = LoadFileText(index_file);
  std::string xml;
  // Plain XML is recognised by its first tag; anything else is treated as a compressed index.
  const std::string_view head = std::string_view(bytes).substr(0, 10);
  if (head.starts_with("<file") || head.starts_with("<dbx")) {
    xml = std::move(bytes);
  } else if (!InflateIndex(std::move(bytes), xml)) {
    return false;
  }
  // Parsed into a local tree first, so index_, and with it IsOpen, changes only after the parse
  // succeeds.
  auto index = std::make_unique<TXMLNode>("dbx");
  if (!index->SetSource(xml)) return false;
  index_ = std::move(index);
  // Points into the tree owned by index_ and must not outlive it.
  entries_ = index_->FindPath("data");
  scrambled_ = (entries_->GetAttrInt64("o") & kResourceEntriesScrambled) != 0;
  return true;
}

void TResources::Close() {
  entries_ = nullptr;
  index_.reset();
  if (data_) data_->Close();
  data_.reset();
  database_path_.clear();
  scrambled_ = false;
  buffer_.Clear();
  sound_fonts_.clear();
}

// Two passes, so an exact name beats a looser match anywhere in the index. The second compares
// only the last path part: "img/a.png" can be answered by "old/a.png", and the first such entry in
// index order wins.
const TXMLNode* TResources::FindEntry(std::string_view name) const {
  if (entries_ == nullptr) return nullptr;
  const std::string wanted = NormalizeResourceName(name);
  const int count = entries_->Count();
  for (int i = 0; i < count; ++i) {
    if (entries_->GetChild(i)->GetText() == wanted) return entries_->GetChild(i);
  }
  const std::string base = ResourceBaseName(wanted);
  for (int i = 0; i < count; ++i) {
    const TXMLNode* entry = entries_->GetChild(i);
    if (ResourceBaseName(entry->GetText()) == base) {
      if (IsDeveloperMode()) DebugText("Resource " + wanted + " answered by " + entry->GetText());
      return entry;
    }
  }
  return nullptr;
}

bool TResources::ReadEntry(const TXMLNode& entry, std::string& bytes) {
  const int64_t offset = entry.GetAttrInt64("o");
  const int64_t size = entry.GetAttrInt64("z");
  // The index is checked against the real data size before anything is allocated, so a range that
  // runs past the end is refused.
  if (!data_ || offset < 0 || size < 0 || offset + size > data_->Size()) return false;
  bytes.assign(static_cast<std::size_t>(size), '\0');
  if (data_->Seek(offset, SeekOrigin::Beginning) != offset ||
      data_->Read(bytes.data(), size) != size) {
    // A short read leaves no partial bytes for the caller.
    bytes.clear();
    return false;
  }
  // Keyed by the entry's own offset, just as the packer scrambled it.
  if (scrambled_) ScrambleResourceBytes(bytes.data(), bytes.size(), static_cast<uint64_t>(offset));
  return true;
}

// A missing entry, an unreadable one and a truly empty one all give an empty string.
std::string TResources::GetText(std::string_view name) {
  std::string bytes;
  if (const TXMLNode* entry = FindEntry(name)) ReadEntry(*entry, bytes);
  return bytes;
}

std::unique_ptr<TMemoryStream> TResources::GetStream(std::string_view name) {
  const TXMLNode* entry = FindEntry(name);
  std::string bytes;
  if (entry == nullptr || !ReadEntry(*entry, bytes)) return nullptr;
  return std::make_unique<TMemoryStream>(std::move(bytes));
}

std::unique_ptr<TXmlFile> TResources::GetXmlFile(std::string_view name) {
  const TXMLNode* entry = FindEntry(name);
  std::string bytes;
  if (entry == nullptr || !ReadEntry(*entry, bytes)) return nullptr;
  auto file = std::make_unique<TXmlFile>();
  file->LoadFromStream(std::make_shared<TMemoryStream>(std::move(bytes)));
  file->FileName = entry->GetText();
  return file;
}

bool TResources::LoadToStream(std::string_view name, TStream* stream) {
  if (stream == nullptr) return false;
  const TXMLNode* entry = FindEntry(name);
  std::string bytes;
  // An entry that exists but cannot be read also takes the fallback. The two routes leave the
  // stream differently: LoadExeResource rewinds it, while the write below does not.
  if (entry == nullptr || !ReadEntry(*entry, bytes)) return LoadExeResource(name, stream);
  return stream->Write(bytes.data(), static_cast<int64_t>(bytes.size())) ==
         static_cast<int64_t>(bytes.size());
}

TMemoryStream* TResources::GetBuffer(std::string_view name) {
  // Cleared first because LoadToStream adds to what is there; this is what ends the life of the
  // previous result.
  buffer_.Clear();
  if (!LoadToStream(name, &buffer_) || buffer_.Size() == 0) {
    buffer_.Clear();
    return nullptr;
  }
  buffer_.SetPosition(0);
  return &buffer_;
}

// On failure the caller's pointer keeps its old value.
bool TResources::TryGetBuffer(std::string_view name, TMemoryStream*& stream) {
  TMemoryStream* buffer = GetBuffer(name);
  if (buffer != nullptr) stream = buffer;
  return buffer != nullptr;
}

std::string TResources::GetSoundFontRef(std::string_view name) {
  const std::string font = SoundFontName(name);
  // Called for its side effect: it puts the font in the cache, where the loop below finds it under
  // the same full name.
  if (GetSoundFontMemory(font).empty()) return "@0";
  for (const auto& image : sound_fonts_) {
    if (image->Name() == font) return "@" + std::to_string(image->RefNumber());
  }
  return "@0";
}

std::span<const uint8_t> TResources::GetSoundFontMemory(std::string_view name) {
  for (const auto& image : sound_fonts_) {
    if (image->Name() == name) return image->Bytes();
  }
  const TSoundFontImage* image = LoadSoundFont(std::string(name));
  return image != nullptr ? image->Bytes() : std::span<const uint8_t>{};
}

// Database first, then the loose file; with the store closed GetText gives nothing and the file is
// tried directly. A failure is not cached, so the next request tries again.
TSoundFontImage* TResources::LoadSoundFont(const std::string& name) {
  std::string bytes = GetText(name);
  std::string source = database_path_ + ":" + name;
  if (bytes.empty()) {
    source = AddTrailingSlash(program_folder_) + "Resources/" + name;
    bytes = LoadFileText(source);
  }
  if (bytes.empty()) return nullptr;
  // Images are held by pointer, so their addresses and bytes stay put when the vector grows.
  sound_fonts_.push_back(std::make_unique<TSoundFontImage>(name, std::move(bytes), source));
  return sound_fonts_.back().get();
}

}  // namespace orv
