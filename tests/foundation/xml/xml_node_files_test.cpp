/*
 * Drives the saving and loading of TXMLNode trees with real files and checks the exact bytes on
 * disk, the answers and the log text. A typical test builds a tree from a literal, saves it, reads
 * the bytes back and often loads them into a second node. Failures are provoked by folders
 * standing where files should go. Later steps of a test build on the files and log lines that
 * earlier steps left, so their order matters. The last test compares two streams in memory and
 * needs no folder.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "foundation/FileStream.h"
#include "foundation/xml/XmlNode.h"
#include "tests/foundation/xml/file_test_support.h"

namespace fs = std::filesystem;

namespace orv {
namespace {

using test::FileTest;
using test::IdentityOf;
using test::ReadBytes;
using test::WriteBytes;

// The caller owns the tree. In Document(xml)->SaveFile(file) the temporary lives until the end of
// that expression; a raw pointer from FindPath is good only while the returned pointer is held.
std::unique_ptr<TXMLNode> Document(const std::string& xml) {
  return TXMLNode::CreateFromXml(xml);
}

using NodeFileTest = FileTest;

TEST_F(NodeFileTest, SaveWithBackupKeepsTheOldVersionAndRemovesAStaleNewFile) {
  const std::string file = Path("a.xml");
  WriteBytes(file, "<old />");
  // A stale ".new" file must neither stop the save nor leak into the result, and it has to be gone
  // afterwards.
  WriteBytes(file + ".new", "left over from a crash");
  auto doc = Document("<a><b>1</b></a>");

  // With 0 as second argument the tree is written on one line without a final line break. The
  // third argument asks for a backup, whose name replaces the extension: "a.xml" is kept as
  // "a.~bak".
  ASSERT_TRUE(doc->SaveToFile(file, 0, true, true));

  EXPECT_EQ(ReadBytes(file), "<a><b>1</b></a>");
  EXPECT_EQ(ReadBytes(Path("a.~bak")), "<old />");
  EXPECT_FALSE(fs::exists(file + ".new"));

  // Without a backup the target is replaced and no other file appears.
  ASSERT_TRUE(Document("<c />")->SaveToFile(file, 2, false, false));
  // The 2 ends the output with CR LF, which the 0 used above does not.
  EXPECT_EQ(ReadBytes(file), "<c />\r\n");
  // Still the first version. Had this save made a backup, the bytes of the "<a>" document would be
  // here.
  EXPECT_EQ(ReadBytes(Path("a.~bak")), "<old />");
}

TEST_F(NodeFileTest, FailingSavesAnswerFalseLogAndKeepTheOldBytes) {
  // A folder standing where a file goes makes every writer fail, also as root.
  const std::string file = Path("doc.xml");
  WriteBytes(file, "<keep />");
  auto doc = Document("<a>new</a>");

  fs::create_directory(file + ".new");
  // A file inside makes the folder non-empty, so a plain remove cannot clear it out of the way.
  WriteBytes(file + ".new/x", "");
  EXPECT_FALSE(doc->SaveToFile(file, 0, true, false));
  EXPECT_EQ(ReadBytes(file), "<keep />");
  EXPECT_NE(Log().find("ERROR: "), std::string::npos);
  EXPECT_NE(Log().find(file), std::string::npos);

  // The backup name taken by a folder that holds a file: no backup, no save.
  fs::remove_all(file + ".new");
  fs::create_directory(Path("doc.~bak"));
  WriteBytes(Path("doc.~bak/x"), "");
  EXPECT_FALSE(doc->SaveToFile(file, 0, true, false));
  EXPECT_EQ(ReadBytes(file), "<keep />");
  // The save that fails at the backup step must not leave its ".new" file behind either.
  EXPECT_FALSE(fs::exists(file + ".new"));

  // The formatted save into a folder standing at the file's name.
  const std::string folder_file = Path("folder.xml");
  fs::create_directory(folder_file);
  WriteBytes(folder_file + "/inside", "x");
  EXPECT_FALSE(doc->SaveFormattedToFile(folder_file, "\t"));
  EXPECT_EQ(ReadBytes(folder_file + "/inside"), "x");
  EXPECT_NE(Log().find("ERROR: Error writing file " + folder_file), std::string::npos);
}

TEST_F(NodeFileTest, UnchangedFormattedSaveLeavesTheFileAlone) {
  const std::string file = Path("same.xml");
  auto doc = Document("<a><b>1</b></a>");
  ASSERT_TRUE(doc->SaveFormattedToFile(file, "\t"));
  EXPECT_EQ(ReadBytes(file), "<a>\r\n\t<b>1</b>\r\n</a>\r\n");
  // Taken after the first save. Equal bytes alone would prove nothing here, because a rewrite of
  // an unchanged tree produces the same bytes.
  const auto before = IdentityOf(file);

  ASSERT_TRUE(doc->SaveFormattedToFile(file, "\t"));
  EXPECT_TRUE(IdentityOf(file) == before);

  // The counterpart: one changed text must reach the disk, so a save that skipped every time would
  // fail here.
  doc->FindPath("b")->SetText("2");
  ASSERT_TRUE(doc->SaveFormattedToFile(file, "\t"));
  EXPECT_EQ(ReadBytes(file), "<a>\r\n\t<b>2</b>\r\n</a>\r\n");
}

TEST_F(NodeFileTest, LoadFromFileOfAMissingFileKeepsTheTag) {
  TXMLNode node("keep");
  node.AddChild("old");
  // A missing file counts as a successful load of nothing: the answer is true and the old child is
  // gone, while the tag stays.
  EXPECT_TRUE(node.LoadFromFile(Path("missing.xml")));
  EXPECT_EQ(node.Tag(), "keep");
  EXPECT_EQ(node.Count(), 0);
}

TEST_F(NodeFileTest, DamagedFileIsCopiedAsideBeforeThePartialTreeIsSaved) {
  const std::string file = Path("cut.xml");
  const std::string whole = "<a>\r\n\t<b>1</b>\r\n\t<c>2</c>\r\n</a>\r\n";
  // "<c>" begins at offset 17, so 21 bytes remain and the text ends in "<c>2". Element b is
  // complete, while c and a are never closed.
  const std::string cut = whole.substr(0, whole.find("<c>") + 4);
  WriteBytes(file, cut);

  TXMLNode doc;
  // The answer is false, yet the node keeps what was read before the break. The damaged bytes are
  // copied aside during the load itself, before a caller gets the chance to save.
  EXPECT_FALSE(doc.LoadFromFile(file));
  EXPECT_EQ(doc.GetPathText("b"), "1");
  EXPECT_EQ(ReadBytes(file + ".~bad"), cut);
  EXPECT_NE(Log().find("ERROR: Cannot read " + file), std::string::npos);

  // Overwrites the damaged file with the partial tree, so from here on the cut bytes exist only in
  // the "~bad" copy.
  ASSERT_TRUE(doc.SaveToFile(file, 0, false, false));
  // A second damage is kept under the next name, the first one where it was.
  WriteBytes(file, "<x><y>");
  EXPECT_FALSE(doc.LoadFromFile(file));
  EXPECT_EQ(ReadBytes(file + ".~bad"), cut);
  EXPECT_EQ(ReadBytes(file + ".~bad2"), "<x><y>");
}

TEST_F(NodeFileTest, CreateFromFileBindsTheNodeToItsOwnFile) {
  const std::string file = Path("bound.xml");
  // No such file exists yet, so the call writes a default document to disk. The binding lives in
  // the "_filename" attribute in memory and does not appear in the written bytes.
  auto created = TXMLNode::CreateFromFile(file);
  EXPECT_EQ(ReadBytes(file), "<file />\r\n");
  EXPECT_EQ(created->GetAttr("_filename"), file);

  // A "_filename" in the file's text or a later text redirects nothing.
  const std::string elsewhere = Path("elsewhere.xml");
  WriteBytes(elsewhere, "<other />");
  WriteBytes(file, "<doc _filename=\"" + elsewhere + "\"><v>1</v></doc>");
  auto doc = TXMLNode::CreateFromFile(file);
  EXPECT_EQ(doc->Tag(), "doc");
  // The path the node was created from replaces the value that the file's text gave.
  EXPECT_EQ(doc->GetAttr("_filename"), file);

  doc->SetSource("<doc _filename=\"" + elsewhere + "\"><v>2</v></doc>");
  // Called with the inner node v, it still writes the whole document to the bound file, and leaves
  // "_filename" out.
  EXPECT_TRUE(TXMLNode::SaveDocument(doc->FindPath("v")));
  EXPECT_EQ(ReadBytes(elsewhere), "<other />");
  EXPECT_EQ(ReadBytes(file), "<doc>\r\n\t<v>2</v>\r\n</doc>\r\n");

  // A node that came from a text is bound to nothing.
  auto from_text = Document("<doc _filename=\"" + elsewhere + "\"><v>3</v></doc>");
  EXPECT_FALSE(from_text->Save("\t"));
  EXPECT_FALSE(TXMLNode::SaveDocument(from_text.get()));
  EXPECT_EQ(ReadBytes(elsewhere), "<other />");
}

TEST_F(NodeFileTest, SubFileRoundTrip) {
  const std::string file = Path("main.xml");
  auto doc = Document("<doc><small>s</small><big _sub=\"big\"><x>1</x><y>2</y></big></doc>");
  ASSERT_TRUE(doc->SaveFile(file));
  // The marked element stays in the main file as an empty shell with its "_sub" marker. The
  // sub-file holds the element whole, marker included, under the marker's value plus ".xmlsub".
  EXPECT_EQ(ReadBytes(file), "<doc><small>s</small><big _sub=\"big\"></big></doc>");
  EXPECT_EQ(ReadBytes(Path("_sub/big.xmlsub")), "<big _sub=\"big\"><x>1</x><y>2</y></big>");

  TXMLNode loaded;
  ASSERT_TRUE(loaded.LoadFile(file));
  // LoadFile puts the children back under the shell, so both trees give the same source text.
  EXPECT_EQ(loaded.GetSource(), doc->GetSource());

  // A plain load does not follow the marker.
  TXMLNode plain;
  ASSERT_TRUE(plain.LoadFromFile(file));
  EXPECT_EQ(plain.GetPathText("big > x"), "");

  // Saving again keeps the previous main file as the backup.
  ASSERT_TRUE(loaded.SaveFile(file));
  EXPECT_EQ(ReadBytes(Path("main.~bak")), "<doc><small>s</small><big _sub=\"big\"></big></doc>");

  // LoadFile makes the "_sub" folder even when no sub-file is used.
  const std::string other = Path("other/plain.xml");
  // Only "other" is made here; "_sub" below it has to come from LoadFile.
  fs::create_directory(Path("other"));
  WriteBytes(other, "<p />");
  ASSERT_TRUE(loaded.LoadFile(other));
  EXPECT_TRUE(fs::is_directory(Path("other/_sub")));
}

TEST_F(NodeFileTest, SubFileNamesThatLeaveTheFolderAreNotFollowed) {
  const std::string file = Path("main.xml");
  for (const std::string name : {"../x", "a/b", "..", "a\\b", "."}) {
    SCOPED_TRACE(name);
    auto doc = Document("<doc><big _sub=\"" + name + "\"><x>1</x></big></doc>");
    ASSERT_TRUE(doc->SaveFile(file));
    // The element is written whole into the main file.
    EXPECT_NE(ReadBytes(file).find("<x>1</x>"), std::string::npos);
    EXPECT_NE(Log().find("WARNING: Sub-file name refused"), std::string::npos);
  }
  // Seen from "_sub", the name "../x" would lead to "x.xmlsub" in the test folder, and "a/b" would
  // need a folder "_sub/a".
  EXPECT_FALSE(fs::exists(Path("x.xmlsub")));
  EXPECT_FALSE(fs::exists(Path("_sub/a")));
  EXPECT_FALSE(fs::exists(folder_.parent_path() / "x.xmlsub"));
  // With the extension added, "." and ".." become ".xmlsub" and "...xmlsub". Those would stay
  // inside "_sub", yet the names are refused all the same.
  EXPECT_EQ(fs::exists(Path("_sub/.xmlsub")), false);
  EXPECT_EQ(fs::exists(Path("_sub/...xmlsub")), false);

  // On load, a hostile name does not reach a file outside the folder.
  WriteBytes(Path("outside.xmlsub"), "<big><stolen /></big>");
  // From "_sub" this name leads exactly to the file written above. The element's inline child x
  // must survive and nothing from that file may be merged in.
  WriteBytes(file, "<doc><big _sub=\"../outside\"><x>1</x></big></doc>");
  TXMLNode loaded;
  ASSERT_TRUE(loaded.LoadFile(file));
  EXPECT_EQ(loaded.GetPathText("big > x"), "1");
  EXPECT_EQ(loaded.FindNode("big > stolen", false), nullptr);
}

// Answers the retry question from a list, Yes when the list runs out.
class RetryAnswers {
 public:
  // The hook captures this object's address, so the instance must stay where it is until the
  // destructor removes the hook. The question is recorded first and on_ask runs before the answer
  // is given, so on_ask can change the disk in time for the retry.
  RetryAnswers() {
    SetSubFileRetryQuestion([this](const std::string& text) {
      asked.push_back(text);
      if (on_ask) on_ask();
      if (answers.empty()) return true;
      const bool answer = answers.front();
      answers.erase(answers.begin());
      return answer;
    });
  }
  ~RetryAnswers() { SetSubFileRetryQuestion({}); }
  std::vector<std::string> asked;
  std::vector<bool> answers;
  std::function<void()> on_ask;
};

TEST_F(NodeFileTest, SubFileThatCannotBeWrittenLeavesTheElementInTheMainFile) {
  const std::string file = Path("main.xml");
  const std::string sub = Path("_sub/big.xmlsub");
  const std::string xml = "<doc><big _sub=\"big\"><x>1</x></big></doc>";
  // Creates a folder under the sub-file's own name; the blocker inside keeps it from being removed
  // as an empty one.
  fs::create_directories(sub);
  WriteBytes(sub + "/blocker", "");

  RetryAnswers dialogs;
  // A single No ends the retries after one question.
  dialogs.answers = {false};
  auto doc = Document(xml);
  EXPECT_FALSE(doc->SaveFile(file));
  ASSERT_EQ(dialogs.asked.size(), 1u);
  EXPECT_EQ(dialogs.asked[0], "Error (1) writing file " + sub + "\nTry again?");
  // SaveFile answers false, but no data is lost: the main file is written with the element whole,
  // so a later LoadFile finds x there.
  EXPECT_EQ(ReadBytes(file), xml);
  TXMLNode loaded;
  ASSERT_TRUE(loaded.LoadFile(file));
  EXPECT_EQ(loaded.GetPathText("big > x"), "1");

  // Off the GUI thread nobody is asked; the failure is logged.
  bool saved = true;
  // The result is read only after join, so the two threads never touch it at the same time.
  std::thread worker([&] { saved = Document(xml)->SaveFile(file); });
  worker.join();
  EXPECT_FALSE(saved);
  EXPECT_EQ(dialogs.asked.size(), 1u);
  EXPECT_NE(Log().find("ERROR: A sub-file of " + file + " was not written"), std::string::npos);

  // Yes tries again, here after the obstacle is gone.
  dialogs.on_ask = [&] { fs::remove_all(sub); };
  EXPECT_TRUE(doc->SaveFile(file));
  EXPECT_EQ(dialogs.asked.size(), 2u);
  EXPECT_EQ(ReadBytes(sub), "<big _sub=\"big\"><x>1</x></big>");
  EXPECT_EQ(ReadBytes(file), "<doc><big _sub=\"big\"></big></doc>");
}

TEST_F(NodeFileTest, PayloadsPointIntoTheSavedFile) {
  const std::string file = Path("payload.xml");
  auto bytes = std::make_shared<TMemoryStream>(std::string("0123456789"));
  TXMLNode doc("doc");
  TXMLBinaryInfo& payload = doc.AddChild("p")->EnsureBinary();
  // Offset 2 and length 5 of "0123456789" select "23456".
  payload.SetFileRange(bytes, 2, 5);
  payload.SetTypeName("bin");
  ASSERT_TRUE(doc.SaveToFile(file, 0, false, true));
  EXPECT_EQ(ReadBytes(file), "<doc><p BINARY_SIZE=\"5\" BINARY_TYPE=\"bin\">23456</p></doc>");
  ASSERT_NE(doc.KeptStream(), nullptr);

  TXMLNode loaded;
  ASSERT_TRUE(loaded.LoadFromFile(file));
  ASSERT_NE(loaded.KeptStream(), nullptr);
  const std::string copy = Path("copy.bin");
  ASSERT_TRUE(loaded.FindPath("p")->SaveBinaryToFile(copy));
  EXPECT_EQ(ReadBytes(copy), "23456");
  // Clearing the node also lets go of the stream it kept from loading.
  loaded.Clear(false);
  EXPECT_EQ(loaded.KeptStream(), nullptr);
}

TEST_F(NodeFileTest, LinkedFileStaysWhenThePayloadGoes) {
  const std::string user_file = Path("song.mp3");
  WriteBytes(user_file, "ID3 bytes");
  TXMLNode doc("doc");
  TXMLNode* p = doc.AddChild("p");
  EXPECT_FALSE(p->LinkBinaryFile(user_file));  // no payload object yet
  p->EnsureBinary();
  ASSERT_TRUE(p->LinkBinaryFile(user_file));
  EXPECT_EQ(p->Binary()->GetTypeName(), "mp3");
  // The type name comes from the file's extension, the size from its 9 bytes.
  EXPECT_EQ(p->Binary()->GetSize(), 9);

  const std::string file = Path("linked.xml");
  ASSERT_TRUE(doc.SaveToFile(file, 0, false, false));
  EXPECT_EQ(ReadBytes(file), "<doc><p BINARY_SIZE=\"9\" BINARY_TYPE=\"mp3\">ID3 bytes</p></doc>");
  // Drops the payload. The user's own file must outlive it.
  doc.Clear(false);
  EXPECT_EQ(ReadBytes(user_file), "ID3 bytes");

  // Export writes the bytes out and links the written file.
  TXMLNode other("o");
  other.EnsureBinary();
  ASSERT_TRUE(other.LinkBinaryFile(user_file));
  const std::string exported = Path("out.wav");
  ASSERT_TRUE(other.ExportBinaryToFile(exported));
  EXPECT_EQ(ReadBytes(exported), "ID3 bytes");
  // The type changed from "mp3" to "wav", which shows that the payload is now linked to the
  // exported file.
  EXPECT_EQ(other.Binary()->GetTypeName(), "wav");
  other.Clear(false);
  EXPECT_EQ(ReadBytes(exported), "ID3 bytes");
  EXPECT_EQ(ReadBytes(user_file), "ID3 bytes");
}

TEST_F(NodeFileTest, PrivateCopiesLieInAFolderOnlyTheUserCanEnter) {
  const std::string user_file = Path("take.wav");
  WriteBytes(user_file, "RIFF");
  TXMLNode first("a");
  TXMLNode second("b");
  first.EnsureBinary();
  second.EnsureBinary();
  ASSERT_TRUE(first.LinkBinaryFile(user_file));
  ASSERT_TRUE(second.LinkBinaryFile(user_file));
  // Linking the same file twice gives two private copies: one shared folder, but different file
  // names. The extension is kept.
  const fs::path copy = first.Binary()->FileName();
  const fs::path other = second.Binary()->FileName();
  EXPECT_EQ(ReadBytes(copy), "RIFF");
  EXPECT_EQ(copy.extension(), ".wav");
  EXPECT_EQ(copy.parent_path(), other.parent_path());
  EXPECT_NE(copy.filename(), other.filename());

  struct stat folder {};
  ASSERT_EQ(::stat(copy.parent_path().c_str(), &folder), 0);
  EXPECT_EQ(folder.st_mode & 0777, 0700u);
  EXPECT_EQ(folder.st_uid, ::getuid());
  // Neither the folder nor the file name can be guessed from the process.
  EXPECT_NE(copy.parent_path().filename(), "orv-payloads");
  EXPECT_EQ(copy.filename().string().find(std::to_string(::getpid())), std::string::npos);

  // Removes only the copy that belongs to this node; the other node's payload still needs its own.
  first.Clear(false);
  EXPECT_FALSE(fs::exists(copy));
  EXPECT_TRUE(fs::exists(other));
}

TEST(CompareStreams, Answers) {
  struct Case {
    std::string a, b;
    int32_t expected;
  };
  // 0 stands for equal bytes, -1 for equal length with different bytes, 1 for a second stream that
  // is longer. The 3000-byte pair differs only in its last byte, so a comparison that stopped
  // after a first block would miss it.
  const Case cases[] = {
      {"", "", 0},
      {"abc", "abc", 0},
      {"abc", "abd", -1},
      {"abc", "abcd", 1},
      {std::string(3000, 'x'), std::string(2999, 'x') + "y", -1},
      {std::string(3000, 'x'), std::string(3000, 'x'), 0},
  };
  for (const Case& c : cases) {
    TMemoryStream a(c.a);
    TMemoryStream b(c.b);
    // Prints sizes instead of contents, which keeps thousands of characters out of a failure
    // message.
    EXPECT_EQ(CompareStreams(a, b), c.expected) << c.a.size() << " " << c.b.size();
  }
}

}  // namespace
}  // namespace orv
