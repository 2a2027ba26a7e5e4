#pragma once

// The resource store: the data that ships with the program, asked for by name
// ("resources:" + a relative path). It comes from one packed database in the
// program folder (an index "common.dbx" and the entries' bytes in
// "common.dbz"), else, for raw streams, from the program's embedded data
// resources (Qt resources under ":/rcdata/"), and for sound fonts from the
// "Resources/" folder.
//
// Sound fonts are cached whole and handed out as "@N": N is a number of the
// live-object registry (foundation/xml/ObjectRefs.h), never an address. The
// cached bytes live until Close.

#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "foundation/Streams.h"
#include "foundation/xml/ObjectRefs.h"

namespace orv {

class TXMLNode;
class TXmlFile;
class TwsFileStream;

// Flag of the index's "data" node: every entry's bytes are stored scrambled.
inline constexpr int64_t kResourceEntriesScrambled = 16;
// Bytes at the head of a compressed index that are scrambled.
inline constexpr std::size_t kResourceIndexHeadSize = 256;

// Lower case, "\" -> "/", no leading "resources:", an "/assets" folder after
// the first character dropped, no leading "/" or ":", no leading "apps/".
std::string NormalizeResourceName(std::string_view name);
// The part after the last "/", ":" or "\".
std::string ResourceBaseName(std::string_view name);
// Path when it names an existing file; otherwise the first existing one of
// data/common.dbx, Resources/common.dbx, data/common_release.dbx and
// Resources/common_release.dbx in Folder (the program folder by default);
// empty when none exists.
void FindResourceDatabase(std::string& path);
void FindResourceDatabase(std::string& path, const std::string& folder);
// Appends the embedded resource ":/rcdata/" + the normalised name to Stream
// and rewinds it; answers whether Stream then holds any byte.
bool LoadExeResource(std::string_view name, TStream* stream);

// The position-keyed scrambling of the database: each byte is XORed with a
// key byte made from its file offset, so applying it twice gives the bytes
// back and a slice needs only its offset.
void ScrambleResourceBytes(char* bytes, std::size_t count, uint64_t offset);

// A cached sound font. Its registry number is the "@N" of GetSoundFontRef.
class TSoundFontImage : public TRefTarget {
 public:
  TSoundFontImage(std::string name, std::string bytes, std::string source = {})
      : name_(std::move(name)), bytes_(std::move(bytes)), source_(std::move(source)) {}
  const std::string& Name() const { return name_; }
  // Where the bytes came from: the file, or the database and the entry's name.
  const std::string& Source() const { return source_; }
  std::span<const uint8_t> Bytes() const {
    return {reinterpret_cast<const uint8_t*>(bytes_.data()), bytes_.size()};
  }

 private:
  std::string name_;
  std::string bytes_;
  std::string source_;
};

// The bytes of the live font image that Ref ("@N" or "N") names; empty for an
// unknown, malformed or closed-over reference.
std::span<const uint8_t> FindSoundFontImage(std::string_view ref);
// Where the bytes of that font image came from; empty for an unknown reference.
std::string FindSoundFontSource(std::string_view ref);

class TResources {
 public:
  // Opens Path (see Open). ProgramFolder is where the database is searched
  // and where "Resources/" sound fonts lie; the program's folder by default.
  explicit TResources(const std::string& path = {}, std::string program_folder = {});
  ~TResources();
  TResources(const TResources&) = delete;
  TResources& operator=(const TResources&) = delete;

  // Closes, finds the database (FindResourceDatabase) and opens it when its
  // index holds at least 100 bytes and its ".dbz" exists. Any failure leaves
  // the store closed; answers whether it is open.
  bool Open(std::string path);
  // Drops the index, the data file, the shared buffer and the cached fonts.
  void Close();
  bool IsOpen() const { return index_ != nullptr; }
  // The open index file, empty when closed.
  const std::string& DatabasePath() const { return database_path_; }

  // The entry's bytes; empty when it is missing.
  std::string GetText(std::string_view name);
  // A new stream at position 0 holding the entry's bytes; nil when missing.
  std::unique_ptr<TMemoryStream> GetStream(std::string_view name);
  // A new document parsed from the entry, its FileName the stored name; nil
  // when missing.
  std::unique_ptr<TXmlFile> GetXmlFile(std::string_view name);
  // Appends the entry's bytes to Stream at its position; a missing entry
  // falls back to LoadExeResource. False for a nil Stream.
  bool LoadToStream(std::string_view name, TStream* stream);
  // The shared buffer filled by LoadToStream, at position 0; nil when nothing
  // was loaded. Valid until the next GetBuffer or TryGetBuffer: a caller that
  // keeps the bytes copies them.
  TMemoryStream* GetBuffer(std::string_view name);
  bool TryGetBuffer(std::string_view name, TMemoryStream*& stream);

  // "@N" for the sound font Name (".sf2" added when missing, "SoundFont/" in
  // front of a bare name); "@0" when it cannot be found.
  std::string GetSoundFontRef(std::string_view name);
  // The cached bytes of the sound font Name (exact, as stored), loading it on
  // first use from the database, else from ProgramFolder + "Resources/" +
  // Name; empty when it cannot be found.
  std::span<const uint8_t> GetSoundFontMemory(std::string_view name);

 private:
  bool LoadIndex(const std::string& index_file);
  const TXMLNode* FindEntry(std::string_view name) const;
  bool ReadEntry(const TXMLNode& entry, std::string& bytes);
  TSoundFontImage* LoadSoundFont(const std::string& name);

  std::string program_folder_;
  std::string database_path_;
  bool scrambled_ = false;
  TMemoryStream buffer_;
  std::unique_ptr<TXMLNode> index_;
  std::shared_ptr<TwsFileStream> data_;
  TXMLNode* entries_ = nullptr;
  std::vector<std::unique_ptr<TSoundFontImage>> sound_fonts_;
};

// The program's one store. The application administrator creates and owns
// it and points this at it for the whole run; nil before that.
extern TResources* Resources;

}  // namespace orv
