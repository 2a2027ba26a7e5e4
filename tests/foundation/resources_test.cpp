/*
 * Tests the packed resource store from writing to reading. The fixture writes sample files into a
 * fresh folder, collects them into entries, writes an index with its data file beside it, and
 * opens a store that must return the same bytes as text, stream, XML or shared buffer. Other tests
 * write small indexes by hand to pin down when a store stays closed and which database is picked.
 * Sound fonts are handed out as "@number" references, which a free function resolves to bytes for
 * as long as the owning store is open. The last test compares the built database with its source
 * folder.
 */
#include "foundation/Resources.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "foundation/ResourcePacker.h"
#include "foundation/xml/XmlFile.h"
#include "tests/support/FileBytes.h"
#include "tests/support/TestEnvironment.h"

namespace orv {
namespace {

namespace fs = std::filesystem;

using test::ReadBytes;
using test::WriteBytes;

// A source folder of files and a database packed from it, in a fresh folder.
class ResourceStoreTest : public ::testing::Test {
 protected:
  // The folder is named after suite and test, such as "ResourceStoreTest_PlainIndexIsReadAsIt", so
  // tests do not see each other's files. It is removed first because a run before this one may
  // have left files that Pack would collect too.
  void SetUp() override {
    const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
    root_ = test::TestHome() / "resources" /
            (std::string(info->test_suite_name()) + "_" + info->name());
    fs::remove_all(root_);
    fs::create_directories(root_);
  }

  // Writes the files below "src" and packs them into "Resources/common.dbx".
  std::string Pack(const std::vector<std::pair<std::string, std::string>>& files,
                   TResourcePackOptions options = {}) {
    // Collecting walks the "src" folder, not this list, so files from an earlier Pack in the same
    // test are packed again. The checks are EXPECT because a fatal assertion needs a function
    // returning void; after a failure the index path is still returned.
    for (const auto& [name, bytes] : files) WriteBytes(root_ / "src" / name, bytes);
    std::vector<TResourceEntry> entries;
    std::string error;
    EXPECT_TRUE(CollectResourceFiles((root_ / "src").string(), {}, entries, error)) << error;
    const std::string index = (root_ / "Resources" / "common.dbx").string();
    EXPECT_TRUE(WriteResourceDatabase(entries, index, options, error)) << error;
    return index;
  }

  fs::path root_;
};

// Tests rely on this order: the first entry is read as kFiles[0], and "first x" must come before
// "second x" for the search by bare file name. The binary entry passes its length of 8, since it
// starts with a zero byte and would otherwise become an empty string.
const std::vector<std::pair<std::string, std::string>> kFiles = {
    {"instruments/instruments.xml", "<instruments><i n=\"guitar\" /></instruments>"},
    {"kva/kva_course.pxml", "<book>course</book>"},
    {"a/x.txt", "first x"},
    {"b/x.txt", "second x"},
    {"empty.bin", ""},
    {"bytes.bin", std::string("\0\x01\xff\x80zero", 8)},
};

// The rules combine: "resources:/Apps/Kva/Assets/a.txt" loses its prefix and slash, then the
// leading "apps/" and the inner "assets/", and ends in lower case as "kva/a.txt".
TEST(ResourceNames, NormalizeAndBaseName) {
  const std::vector<std::pair<std::string, std::string>> cases = {
      {"resources:KVA/kva_course.pxml", "kva/kva_course.pxml"},
      {"resources:/KVA/kva_course.pxml", "kva/kva_course.pxml"},
      {"Instruments\\Instruments.XML", "instruments/instruments.xml"},
      {"::/a/b", "a/b"},
      {"x/assets/y.png", "x/y.png"},
      {"/assets/y.png", "assets/y.png"},  // at the first character: stays
      {"apps/kva/a.txt", "kva/a.txt"},
      {"resources:/Apps/Kva/Assets/a.txt", "kva/a.txt"},
  };
  for (const auto& [name, normalized] : cases) {
    EXPECT_EQ(NormalizeResourceName(name), normalized) << name;
  }
  // The base name starts after the last slash, backslash or colon, whichever comes latest.
  EXPECT_EQ(ResourceBaseName("a/b\\c:d.txt"), "d.txt");
  EXPECT_EQ(ResourceBaseName("plain"), "plain");
}

TEST_F(ResourceStoreTest, EveryNameFormFindsOneEntry) {
  TResources store(Pack(kFiles));
  ASSERT_TRUE(store.IsOpen());
  for (const char* name :
       {"instruments/instruments.xml", "INSTRUMENTS\\Instruments.XML",
        "resources:instruments/instruments.xml", "/instruments/instruments.xml",
        ":/instruments/instruments.xml", "instruments/assets/instruments.xml",
        "apps/instruments/instruments.xml", "resources:\\Apps\\Instruments\\instruments.xml"}) {
    EXPECT_EQ(store.GetText(name), kFiles[0].second) << name;
  }
  // A file name under another folder: the first entry of that name.
  EXPECT_EQ(store.GetText("c/x.txt"), "first x");
  // The full name wins over the bare file name; otherwise this would give "first x" as well.
  EXPECT_EQ(store.GetText("b/x.txt"), "second x");
  // GetText returns the same empty string for a missing entry as for an empty one, while GetStream
  // tells a missing entry by null.
  EXPECT_EQ(store.GetText("missing.txt"), "");
  EXPECT_EQ(store.GetStream("missing.txt"), nullptr);
}

TEST_F(ResourceStoreTest, CompressedIndexAndScrambledEntriesRoundTrip) {
  for (const bool scramble : {false, true}) {
    SCOPED_TRACE(scramble);
    // Only the scrambling is set here, so the index keeps its default form, which is compressed.
    // The second pass packs over the files of the first.
    TResourcePackOptions options;
    options.scramble_entries = scramble;
    const std::string index = Pack(kFiles, options);
    const std::string head = ReadBytes(index).substr(0, 10);
    // rfind with position 0 tests for a prefix: it gives 0 if the text starts with "<dbx" and npos
    // otherwise.
    EXPECT_NE(head.rfind("<dbx", 0), 0u);
    TResources store(index);
    ASSERT_TRUE(store.IsOpen());
    for (const auto& [name, bytes] : kFiles) {
      EXPECT_EQ(store.GetText(name), bytes) << name;
      // The empty entry is checked as text only; the stream checks below do not cover it.
      if (bytes.empty()) continue;
      const auto stream = store.GetStream(name);
      ASSERT_NE(stream, nullptr) << name;
      EXPECT_EQ(stream->Position(), 0);
      EXPECT_EQ(stream->Bytes(), bytes);
      // LoadToStream writes at the current position, so the seek to the end keeps the "head:"
      // already there: "a/x.txt" gives "head:first x".
      TMemoryStream appended(std::string("head:"));
      appended.Seek(0, SeekOrigin::End);
      EXPECT_TRUE(store.LoadToStream(name, &appended));
      EXPECT_EQ(appended.Bytes(), "head:" + bytes);
    }
    // Entry data as it lies in the file is scrambled only when asked.
    const std::string blob = ReadBytes(root_ / "Resources" / "common.dbz");
    EXPECT_EQ(blob.find("second x") != std::string::npos, !scramble);
  }
}

TEST_F(ResourceStoreTest, PlainIndexIsReadAsIt) {
  TResourcePackOptions options;
  options.compress_index = false;
  const std::string index = Pack(kFiles, options);
  // Fatal, because reading the entry back would prove nothing about plain indexes if this one were
  // compressed.
  ASSERT_EQ(ReadBytes(index).rfind("<dbx", 0), 0u);
  TResources store(index);
  ASSERT_TRUE(store.IsOpen());
  EXPECT_EQ(store.GetText("kva/kva_course.pxml"), "<book>course</book>");
}

TEST_F(ResourceStoreTest, ShortIndexOrMissingDataLeavesTheStoreClosed) {
  const fs::path index = root_ / "common.dbx";
  const fs::path data = root_ / "common.dbz";
  WriteBytes(data, "abc");
  // The entry's "o" and "z" pick 3 bytes from offset 0 of the data file, which is "abc". The text
  // is 54 characters long; it must stay below 99, or the unsigned padding lengths below would wrap
  // around.
  const std::string plain = "<dbx><data o=\"0\"><e o=\"0\" z=\"3\">a.txt</e></data></dbx>";
  // 99 bytes: closed; 100 bytes: open.
  WriteBytes(index, plain + std::string(99 - plain.size(), ' '));
  TResources store(index.string());
  EXPECT_FALSE(store.IsOpen());
  EXPECT_EQ(store.GetText("a.txt"), "");
  WriteBytes(index, plain + std::string(100 - plain.size(), ' '));
  EXPECT_TRUE(store.Open(index.string()));
  EXPECT_EQ(store.GetText("a.txt"), "abc");
  // Without its data file.
  fs::remove(data);
  // A failed Open also drops what the store held before: the entry readable a moment ago is gone
  // from all the getters.
  EXPECT_FALSE(store.Open(index.string()));
  EXPECT_EQ(store.GetText("a.txt"), "");
  EXPECT_EQ(store.GetStream("a.txt"), nullptr);
  EXPECT_EQ(store.GetXmlFile("a.txt"), nullptr);
  EXPECT_EQ(store.GetBuffer("a.txt"), nullptr);
  // Garbage that is neither plain nor a zlib stream.
  WriteBytes(data, "abc");
  // At 300 bytes the size limit is passed, so the content alone makes Open fail.
  WriteBytes(index, std::string(300, 'x'));
  EXPECT_FALSE(store.Open(index.string()));
  // An entry pointing beyond the data file reads nothing.
  WriteBytes(index,
             "<dbx><data o=\"0\"><e o=\"2\" z=\"9\">a.txt</e></data></dbx>" + std::string(60, ' '));
  // With its 60 blanks the index has 114 bytes and opens. The entry would end at 2 + 9 = 11 in a
  // data file of 3 bytes, which shows only when it is read, not at Open.
  ASSERT_TRUE(store.Open(index.string()));
  EXPECT_EQ(store.GetText("a.txt"), "");
  EXPECT_EQ(store.GetStream("a.txt"), nullptr);
}

// The path goes in and out: one that names an existing file is kept, otherwise the folder is
// searched. Files are added from the lowest rank to the highest, so each step shows the new one
// winning over those already there: "Resources" before "data" in creation, the release names
// before the plain ones.
TEST_F(ResourceStoreTest, DatabaseSearchOrder) {
  const std::string folder = root_.string();
  std::string path;
  FindResourceDatabase(path, folder);
  EXPECT_EQ(path, "");
  WriteBytes(root_ / "Resources" / "common_release.dbx", "x");
  FindResourceDatabase(path, folder);
  EXPECT_EQ(path, folder + "/Resources/common_release.dbx");
  WriteBytes(root_ / "data" / "common_release.dbx", "x");
  // Without clearing, the path found in the last step would still exist and be kept.
  path.clear();
  FindResourceDatabase(path, folder);
  EXPECT_EQ(path, folder + "/data/common_release.dbx");
  WriteBytes(root_ / "Resources" / "common.dbx", "x");
  path.clear();
  FindResourceDatabase(path, folder);
  EXPECT_EQ(path, folder + "/Resources/common.dbx");
  WriteBytes(root_ / "data" / "common.dbx", "x");
  path = folder + "/missing.dbx";
  FindResourceDatabase(path, folder);
  EXPECT_EQ(path, folder + "/data/common.dbx");
  // This file ranks last in the search, yet it is kept because the caller named it and it exists.
  path = folder + "/Resources/common_release.dbx";
  FindResourceDatabase(path, folder);
  EXPECT_EQ(path, folder + "/Resources/common_release.dbx");
}

TEST_F(ResourceStoreTest, XmlFileAndSharedBuffer) {
  TResources store(Pack(kFiles));
  const auto file = store.GetXmlFile("Instruments/Instruments.xml");
  ASSERT_NE(file, nullptr);
  // FileName holds the normalized name, not the spelling that was asked for.
  EXPECT_EQ(file->FileName, "instruments/instruments.xml");
  EXPECT_EQ(file->Tag(), "instruments");
  EXPECT_EQ(file->GetChild(0)->GetAttr("n"), "guitar");

  TMemoryStream* buffer = nullptr;
  EXPECT_FALSE(store.TryGetBuffer("missing.txt", buffer));
  EXPECT_EQ(buffer, nullptr);
  ASSERT_TRUE(store.TryGetBuffer("a/x.txt", buffer));
  EXPECT_EQ(buffer->Bytes(), "first x");
  EXPECT_EQ(buffer->Position(), 0);
  // The next call reuses the buffer.
  EXPECT_EQ(store.GetBuffer("kva/kva_course.pxml"), buffer);
  // The pointer from the earlier call now shows another entry, so a caller must copy the bytes it
  // needs before asking for the next buffer.
  EXPECT_EQ(buffer->Bytes(), "<book>course</book>");
}

// The name is in no packed file, yet LoadToStream and GetBuffer find it, while the text, stream
// and XML getters report it missing.
TEST_F(ResourceStoreTest, EmbeddedResourceServesOnlyRawStreams) {
  TResources store(Pack(kFiles));
  ASSERT_TRUE(store.IsOpen());
  const char* name = "resources:Embedded/only.txt";
  TMemoryStream stream;
  EXPECT_TRUE(store.LoadToStream(name, &stream));
  EXPECT_EQ(stream.Bytes(), "embedded only\n");
  // Loading into an empty stream leaves it at the start, ready to be read without a seek.
  EXPECT_EQ(stream.Position(), 0);
  TMemoryStream* buffer = store.GetBuffer(name);
  ASSERT_NE(buffer, nullptr);
  EXPECT_EQ(buffer->Bytes(), "embedded only\n");
  EXPECT_EQ(store.GetText(name), "");
  EXPECT_EQ(store.GetStream(name), nullptr);
  EXPECT_EQ(store.GetXmlFile(name), nullptr);
  EXPECT_FALSE(store.LoadToStream(name, nullptr));
  EXPECT_FALSE(store.LoadToStream("embedded/none.txt", &stream));
}

TEST_F(ResourceStoreTest, SoundFontsFromTheFolderAndTheDatabase) {
  const std::string font(2000, 'F');
  WriteBytes(root_ / "Resources" / "SoundFont" / "gm.sf2", font);
  TResources store({}, root_.string());  // no database: folder fallback
  EXPECT_FALSE(store.IsOpen());
  const std::string ref = store.GetSoundFontRef("gm");
  ASSERT_EQ(ref.front(), '@');
  // "@0" is the reference for a font that was not found, as with "other" below.
  EXPECT_NE(ref, "@0");
  fs::remove(root_ / "Resources" / "SoundFont" / "gm.sf2");  // loaded once
  EXPECT_EQ(store.GetSoundFontRef("gm.sf2"), ref);
  EXPECT_EQ(store.GetSoundFontRef("SoundFont/gm"), ref);
  const auto bytes = FindSoundFontImage(ref);
  // Compared inside EXPECT_TRUE, so a failure does not print two strings of 2000 characters.
  EXPECT_TRUE(std::string(bytes.begin(), bytes.end()) == font);
  // Equal data pointers show that the lookups share one loaded image instead of copying it. The
  // "@" may be left out of a reference.
  EXPECT_EQ(store.GetSoundFontMemory("SoundFont/gm.sf2").data(), bytes.data());
  EXPECT_EQ(FindSoundFontImage(ref.substr(1)).data(), bytes.data());
  // Zero, no digits, a letter, a sign and a number too large for 64 bits all give an empty image
  // rather than an exception.
  for (const char* bad : {"@0", "@", "@x12", "@-5", "@99999999999999999999999", ""}) {
    EXPECT_TRUE(FindSoundFontImage(bad).empty()) << bad;
  }
  // A well-formed number that was not handed out also finds nothing.
  EXPECT_TRUE(
      FindSoundFontImage("@" + std::to_string(std::stoull(ref.substr(1)) + 1000000)).empty());
  EXPECT_EQ(store.GetSoundFontRef("other"), "@0");
  store.Close();
  // Closing the store ends its references, so an image must not be used beyond the store's life.
  EXPECT_TRUE(FindSoundFontImage(ref).empty());

  // A font in the database comes before the folder, and a new load gets a new number.
  WriteBytes(root_ / "Resources" / "SoundFont" / "gm.sf2", font);
  auto files = kFiles;
  files.emplace_back("soundfont/gm.sf2", "database font bytes");
  TResources packed(Pack(files), root_.string());
  ASSERT_TRUE(packed.IsOpen());
  const std::string packed_ref = packed.GetSoundFontRef("gm");
  // Numbers are not reused after Close, so an old reference cannot turn into another font.
  EXPECT_NE(packed_ref, ref);
  const auto packed_bytes = FindSoundFontImage(packed_ref);
  EXPECT_EQ(std::string(packed_bytes.begin(), packed_bytes.end()), "database font bytes");
}

// Entry names are lower case, so both files would become "docs/a.txt"; the error names both as
// spelled on disk. The test needs a file system that tells case apart, or the second write would
// replace the first file.
TEST(ResourcePacker, NamesDifferingOnlyByCaseFail) {
  const fs::path src = test::TestHome() / "packer_case";
  WriteBytes(src / "Docs" / "A.txt", "1");
  WriteBytes(src / "docs" / "a.TXT", "2");
  std::vector<TResourceEntry> entries;
  std::string error;
  EXPECT_FALSE(CollectResourceFiles(src.string(), {}, entries, error));
  EXPECT_NE(error.find("Docs/A.txt"), std::string::npos) << error;
  EXPECT_NE(error.find("docs/a.TXT"), std::string::npos) << error;
  // Leaving one of them out packs the other.
  EXPECT_TRUE(CollectResourceFiles(src.string(), {"docs"}, entries, error)) << error;
  // Leaving out "docs" keeps "Docs", so exclusion does respect case. The vector is reused, and
  // nothing from the failed call remains in it.
  ASSERT_EQ(entries.size(), 1u);
  EXPECT_EQ(entries[0].name, "docs/a.txt");
}

// The database and sound font that the build places beside the program.
TEST(BuiltResources, EveryPackedFileIsFoundByteForByte) {
  const fs::path resources = ORV_SOURCE_RESOURCES;
  const std::vector<std::string> excluded = {ORV_RESOURCES_EXCLUDED};
  std::vector<TResourceEntry> entries;
  std::string error;
  ASSERT_TRUE(CollectResourceFiles(resources.string(), excluded, entries, error)) << error;
  const fs::path bin = ORV_BIN_DIR;
  // Both files must exist even when there is nothing to pack; only an open store depends on having
  // entries.
  ASSERT_TRUE(fs::exists(bin / "Resources" / "common.dbx"));
  ASSERT_TRUE(fs::exists(bin / "Resources" / "common.dbz"));
  TResources store({}, bin.string());
  if (!entries.empty()) {
    ASSERT_TRUE(store.IsOpen());
    EXPECT_EQ(store.DatabasePath(), (bin / "Resources" / "common.dbx").string());
  }
  for (const TResourceEntry& entry : entries) {
    EXPECT_EQ(store.GetText(entry.name), ReadBytes(entry.file)) << entry.name;
  }
  const std::string font = ReadBytes(bin / "Resources" / "SoundFont" / "gm.sf2");
  // Keeps the comparison below from passing with an empty or tiny font on both sides.
  ASSERT_GT(font.size(), 1000u);
  const auto bytes = FindSoundFontImage(store.GetSoundFontRef("gm"));
  EXPECT_EQ(std::string(bytes.begin(), bytes.end()), font);
}

}  // namespace
}  // namespace orv
