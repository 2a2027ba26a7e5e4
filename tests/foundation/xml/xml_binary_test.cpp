/*
 * Follows the binary payload of an XML node through its possible sources: an owned external file
 * or a range within a stream. An owned file is deleted with its payload or when another replaces
 * it, so the tests check the disk as well as the payload. Writing a document turns the payload
 * into a range of the written file, and reading it back does the same without copying the bytes
 * out. Failures show in Error or in the returned size.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <string>

#include "foundation/FileStream.h"
#include "foundation/Files.h"
#include "foundation/Streams.h"
#include "foundation/xml/XmlBinary.h"
#include "foundation/xml/XmlNode.h"
#include "tests/support/TestEnvironment.h"

namespace orv {
namespace {

namespace fs = std::filesystem;

class XmlBinary : public ::testing::Test {
 protected:
  void SetUp() override {
    // The counter gives each test a folder of its own, so files left by one can't be found by the
    // next.
    folder_ = test::TestHome() / ("payloads_" + std::to_string(++counter_));
    fs::create_directories(folder_);
  }
  std::string Path(const std::string& name) const { return (folder_ / name).string(); }
  std::string MakeFile(const std::string& name, const std::string& bytes) const {
    // EXPECT is used because the ASSERT macros can't return from a function that has a value to
    // return.
    EXPECT_TRUE(SaveFileText(bytes, Path(name)));
    return Path(name);
  }

  fs::path folder_;
  // Static because the framework builds a new fixture object for each test, which would restart a
  // plain member at 0.
  static inline int counter_ = 0;
};

TEST_F(XmlBinary, TypeNames) {
  // The type is what follows the last dot, or the whole text if there is no dot. Its case is kept.
  const std::pair<const char*, const char*> cases[] = {
      {"archive.tar.gz", "gz"}, {"gz", "gz"}, {"picture.PNG", "PNG"}, {".wav", "wav"}, {"a.", ""}};
  for (const auto& [text, type] : cases) {
    TXMLBinaryInfo payload;
    payload.SetTypeName(text);
    EXPECT_EQ(payload.GetTypeName(), type) << text;
  }
}

TEST_F(XmlBinary, OwnedFilesAreDeletedWhenReplacedOrDestroyed) {
  const std::string x = MakeFile("x.png", "xxxx");
  const std::string y = MakeFile("y.ogg", "yyyyyy");
  {
    TXMLBinaryInfo payload;
    payload.SetExternalFile(x);
    EXPECT_EQ(payload.GetTypeName(), "png");
    EXPECT_EQ(payload.GetSize(), 4);
    payload.SetExternalFile(y);
    EXPECT_FALSE(FileExistsW(x));
    EXPECT_TRUE(FileExistsW(y));
    EXPECT_EQ(payload.GetTypeName(), "ogg");
    EXPECT_EQ(payload.Error, 0);
  }
  EXPECT_FALSE(FileExistsW(y));

  TXMLBinaryInfo missing;
  missing.SetExternalFile(Path("nothing.bin"));
  // A file that doesn't exist reports size -1 and writes 0 bytes.
  EXPECT_EQ(missing.GetSize(), -1);
  TMemoryStream out;
  EXPECT_EQ(missing.WriteTo(nullptr, out, false, false), 0);
}

TEST_F(XmlBinary, ExportRangeAndMoveOwnedFile) {
  auto source = std::make_shared<TMemoryStream>("0123456789abcdefghij");
  TXMLBinaryInfo range;
  range.SetFileRange(source, 5, 10);
  // The old content is longer than the export, so leftovers would show if the file weren't cut to
  // the 10 new bytes.
  const std::string target = MakeFile("target.bin", std::string(100, 'o'));
  range.ExportToFile(target);
  // The range starts at offset 5 and is 10 bytes long, which covers 5 to 9 and a to e.
  EXPECT_EQ(LoadFileText(target), "56789abcde");
  EXPECT_EQ(range.Error, 0);

  const std::string x = MakeFile("x.dat", "owned bytes");
  const std::string z = Path("z.dat");
  TXMLBinaryInfo owned;
  owned.SetExternalFile(x);
  owned.MoveToFile(z);
  EXPECT_EQ(LoadFileText(z), "owned bytes");
  EXPECT_FALSE(FileExistsW(x));
  // The payload now owns the file under its new name.
  EXPECT_EQ(owned.FileName(), z);
  // Moving onto the owned file itself keeps it.
  owned.MoveToFile(z);
  EXPECT_EQ(LoadFileText(z), "owned bytes");

  // An export that cannot be written leaves the payload as it was.
  owned.MoveToFile(Path("no/such/folder/w.dat"));
  EXPECT_NE(owned.Error, 0);
  EXPECT_EQ(owned.FileName(), z);
  EXPECT_TRUE(FileExistsW(z));
}

TEST_F(XmlBinary, WritingIntoAFileStreamRePointsThePayload) {
  TXMLNode root("r");
  TXMLNode* leaf = root.AddChild("clip");
  leaf->EnsureBinary().SetExternalFile(MakeFile("clip.wav", "RIFF<data>"));
  auto file = TwsFileStream::Open(Path("doc.xml"), TwsFileStream::Mode::Create);
  ASSERT_TRUE(file);
  root.WriteToStream(*file, 0);
  EXPECT_EQ(file->PayloadCount(), 1);
  const TXMLBinaryInfo& payload = *leaf->Binary();
  EXPECT_EQ(payload.GetKind(), TXMLBinaryInfo::Kind::FileRange);
  EXPECT_EQ(payload.Stream(), file);
  // This drops only the test's reference. The payload holds its own, which is why it can still be
  // read below.
  file.reset();

  const std::string text = LoadFileText(Path("doc.xml"));
  // The payload is written raw, its < and > unescaped, so a reader has to take its length from
  // BINARY_SIZE instead of looking for the closing tag.
  EXPECT_EQ(text, "<r><clip BINARY_SIZE=\"10\" BINARY_TYPE=\"wav\">RIFF<data></clip></r>");
  // The payload keeps its stream open: the bytes stay readable.
  TMemoryStream out;
  leaf->Binary()->WriteTo(nullptr, out, false, false);
  EXPECT_EQ(out.Bytes(), "RIFF<data>");

  // Reading the file back points the payload into the file stream.
  auto read_stream = TwsFileStream::Open(Path("doc.xml"), TwsFileStream::Mode::Read);
  TXMLNode read;
  ASSERT_TRUE(read.LoadFromStream(read_stream));
  EXPECT_EQ(read_stream->PayloadCount(), 1);
  // The bytes start after <r> (3), <clip (5), the size attribute (17), the type attribute (18) and
  // > (1), which makes 44.
  EXPECT_EQ(read.GetChild(0)->Binary()->GetOffset(), 44);
  EXPECT_EQ(read.GetSource(), text);
}

TEST_F(XmlBinary, RangesBeyondFourGigabytesUseFullPositions) {
  // A sparse file: the bytes sit past the 32-bit range.
  const int64_t far = (int64_t{1} << 32) + 7;
  {
    auto file = TwsFileStream::Open(Path("sparse.bin"), TwsFileStream::Mode::Create);
    ASSERT_TRUE(file);
    ASSERT_EQ(file->Seek(far, SeekOrigin::Beginning), far);
    // If the position were cut to 32 bits, these bytes would land at offset 7 and the read below
    // would miss them.
    ASSERT_EQ(file->Write("far!", 4), 4);
  }
  TXMLBinaryInfo payload;
  payload.SetFileRange(TwsFileStream::Open(Path("sparse.bin"), TwsFileStream::Mode::Read), far, 4);
  TMemoryStream out;
  EXPECT_EQ(payload.WriteTo(nullptr, out, false, false), 4);
  EXPECT_EQ(out.Bytes(), "far!");
  fs::remove(Path("sparse.bin"));
}

TEST_F(XmlBinary, NodeTextOrClearDropsThePayload) {
  TXMLNode node("n");
  const std::string owned = MakeFile("owned.bin", "abc");
  node.EnsureBinary().SetExternalFile(owned);
  node.SetText("now text");
  EXPECT_EQ(node.Binary(), nullptr);
  // Dropping the payload also deletes the file it owned.
  EXPECT_FALSE(FileExistsW(owned));
  node.EnsureBinary().SetTypeName("x");
  node.Modified = false;
  node.Clear(false);
  EXPECT_EQ(node.Binary(), nullptr);
  // Clear marks the node although its payload had only a type name and no bytes.
  EXPECT_TRUE(node.Modified);
}

}  // namespace
}  // namespace orv
