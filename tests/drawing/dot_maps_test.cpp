/*
 * Tests how dotmap tags in help text become an image element followed by a numbered legend. The
 * suite packs small pictures and dot definitions into a resource database once, and each test
 * reads them through the global Resources pointer. The HTML names its picture by a number after
 * "Stream="; the helpers turn that number back into bytes and pixels, or look up the merged dots
 * in the cache. The cache, the hooks and Resources are process-wide, so they are reset after each
 * test. The last tests follow the tags through string tables, book pages and the developer mode
 * report.
 */
#include "drawing/DotMaps.h"

#include <gtest/gtest.h>

#include <QImage>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>

#include "foundation/AppStrings.h"
#include "foundation/CurrentLanguage.h"
#include "foundation/ProcessState.h"
#include "foundation/ResourcePacker.h"
#include "foundation/Resources.h"
#include "foundation/StringPages.h"
#include "foundation/xml/XmlNode.h"
#include "platform/Dialogs.h"
#include "tests/support/Recorders.h"
#include "tests/support/TestEnvironment.h"

namespace orv {
namespace {

namespace fs = std::filesystem;

constexpr int kBaseWidth = 80;
constexpr int kBaseHeight = 60;

// Each pixel tells its own position: red = x, green = y.
QImage PositionPicture(int width, int height) {
  // A channel holds 8 bits, so neither side may exceed 256 pixels, or positions would repeat.
  QImage image(width, height, QImage::Format_RGB32);
  for (int y = 0; y < height; ++y) {
    for (int x = 0; x < width; ++x) image.setPixel(x, y, qRgb(x, y, 0));
  }
  return image;
}

void WriteText(const fs::path& file, const std::string& text) {
  // The temporary stream closes at the end of the statement, so the file is complete before it is
  // packed. Binary mode keeps the text byte for byte.
  std::ofstream(file, std::ios::binary) << text;
}

std::string Definition(const std::string& dots) {
  return "<dotmap><dots>" + dots + "</dots></dotmap>";
}

// A resource store holding two pictures and the dot definitions the tests use.
class DotMapsTest : public ::testing::Test {
 protected:
  // Runs once for the suite. The steps depend on each other: write the source files, collect them,
  // write the database, then open it. A failed ASSERT returns at once and leaves store_ null.
  static void SetUpTestSuite() {
    const fs::path src = test::TestHome() / "dotmaps" / "src";
    fs::create_directories(src);
    PositionPicture(kBaseWidth, kBaseHeight)
        .save(QString::fromStdString((src / "base.png").string()), "PNG");
    PositionPicture(20, 10).save(QString::fromStdString((src / "other.png").string()), "PNG");
    PositionPicture(kBaseWidth, kBaseHeight)
        .save(QString::fromStdString((src / "base.bmp").string()), "BMP");
    // The first dot has an empty German name, to test the fallback to English. The second lies at
    // x = 0, so it appears in the legend but not in the picture.
    const std::string tonic_third =
        "<d1 x=\"40\" y=\"30\"><eng>Tonic</eng><deu></deu></d1>"
        "<d2 x=\"0\" y=\"15\"><eng>Third</eng><deu>Terz</deu></d2>";
    WriteText(src / "scale_dots.xml", Definition(tonic_third));
    WriteText(src / "reuse_dots.xml", Definition(tonic_third));
    // Its single dot is not drawn, so a picture rendered with this definition can be compared
    // pixel by pixel with its source.
    WriteText(src / "zero_dots.xml", Definition("<d1 x=\"0\" y=\"15\"><eng>Root</eng></d1>"));
    WriteText(src / "drawn_dots.xml", Definition("<d1 x=\"40\" y=\"30\"><eng>Root</eng></d1>"));
    std::vector<TResourceEntry> entries;
    std::string error;
    ASSERT_TRUE(CollectResourceFiles(src.string(), {}, entries, error)) << error;
    TResourcePackOptions plain;
    plain.compress_index = false;
    // The database is written beside the source folder, not into it, so it does not become one of
    // its own entries.
    const std::string index = (src.parent_path() / "common.dbx").string();
    ASSERT_TRUE(WriteResourceDatabase(entries, index, plain, error)) << error;
    store_ = new TResources(index);
    ASSERT_TRUE(store_->IsOpen());
  }
  static void TearDownTestSuite() {
    delete store_;
    store_ = nullptr;
  }
  // Resources merely borrows the store; the suite owns it and deletes it after the last test.
  void SetUp() override { Resources = store_; }
  // The cache lives for the whole process: each case starts without the
  // pictures that earlier cases rendered.
  void TearDown() override {
    Resources = nullptr;
    // A hook left installed would change later tests: the first test, for one, expects tags to
    // pass through unchanged until InstallDotMaps is called.
    SetDotMapExpander(nullptr);
    SetCurrentLanguageHook(nullptr);
    DotMapCache()->Clear();
  }

  static TResources* store_;
};

TResources* DotMapsTest::store_ = nullptr;

// The number after "Stream=" in the first image source of Html.
std::string StreamNumber(const std::string& html) {
  const size_t start = html.find("Stream=");
  if (start == std::string::npos) return {};
  // The 7 is the length of "Stream=". From src="Stream=42" this returns 42, the text up to the
  // closing quote.
  return html.substr(start + 7, html.find('"', start) - start - 7);
}

QImage DecodedPicture(const std::string& number) {
  const auto* picture = RefToObjectOf<TRegisteredPicture>(number);
  // An unknown number gives a null image, so a size check fails instead of reading through a null
  // pointer.
  return picture == nullptr ? QImage() : QImage::fromData(picture->Bytes());
}

// Finds an entry by its id attribute and returns its dots, or null. The node belongs to the cache
// and is gone once TearDown clears it.
TXMLNode* CachedDots(const std::string& id) {
  for (TXMLNode* entry : *DotMapCache()) {
    if (entry->GetAttr("id") == id) return entry->FindNode("dotmap > dots", false);
  }
  return nullptr;
}

int CountPixels(const QImage& image, QRgb colour) {
  int count = 0;
  for (int y = 0; y < image.height(); ++y) {
    // Needs an exact match, so edge pixels blended by smoothing are not counted.
    for (int x = 0; x < image.width(); ++x) count += image.pixel(x, y) == colour ? 1 : 0;
  }
  return count;
}

TEST_F(DotMapsTest, TagBecomesImageElementAndLegendThroughTheInstalledHook) {
  EXPECT_EQ(ExpandDotMapsHook("a<dotmap img=base.png dotmap=scale_dots.xml>b"),
            "a<dotmap img=base.png dotmap=scale_dots.xml>b");
  InstallDotMaps();
  // The tag mixes double, single and no quotes on purpose; all are read, and the output uses
  // double quotes. The img and dotmap attributes are used up, while width and align pass on to the
  // image element in their order.
  const std::string html = ExpandDotMapsHook(
      "Before<dotmap img=\"base.png\" width='120' dotmap=\"scale_dots.xml\" align=left>After");
  const std::string number = StreamNumber(html);
  ASSERT_FALSE(number.empty()) << html;
  EXPECT_EQ(html, "Before<p><img src=\"Stream=" + number +
                      "\" width=\"120\" align=\"left\" border=\"0\">"
                      "\r\n<p>(1) Tonic\r\n<p>(2) Third\r\nAfter");
}

TEST_F(DotMapsTest, TagsThatProduceNothing) {
  struct Case {
    std::string text;
    std::string expected;
  };
  // An unclosed tag and one in capitals are not recognised and stay as text. A closed tag whose
  // img or dotmap is missing or empty is removed without a trace.
  const Case cases[] = {
      {"x<dotmap img=base.png dotmap=scale_dots.xml",
       "x<dotmap img=base.png dotmap=scale_dots.xml"},
      {"x<dotmap dotmap=scale_dots.xml>y", "xy"},
      {"x<dotmap img=base.png>y", "xy"},
      {"x<dotmap img='' dotmap=scale_dots.xml>y<dotmap img=base.png dotmap=''>z", "xyz"},
      {"x<DOTMAP img=base.png dotmap=scale_dots.xml>y",
       "x<DOTMAP img=base.png dotmap=scale_dots.xml>y"},
  };
  for (const Case& c : cases) {
    std::string text = c.text;
    ExpandDotMaps(text);
    EXPECT_EQ(text, c.expected) << c.text;
  }
  // A rendered tag is followed by the next one, which is removed.
  std::string text = "x<dotmap img=base.png dotmap=scale_dots.xml>y<dotmap img=a.png>z";
  ExpandDotMaps(text);
  EXPECT_TRUE(text.starts_with("x<p><img src=\"Stream=")) << text;
  EXPECT_TRUE(text.ends_with("(2) Third\r\nyz")) << text;
  // scale_dots.xml was rendered a moment ago and is cached, yet the tag is now removed: the store
  // must be there even for a known picture.
  Resources = nullptr;
  text = "x<dotmap img=base.png dotmap=scale_dots.xml>y";
  ExpandDotMaps(text);
  EXPECT_EQ(text, "xy");
}

// A legend line that itself reads like a tag is text, not another tag: the
// search goes on after what a tag produced.
TEST_F(DotMapsTest, WhatATagProducesIsNotExpandedAgain) {
  const std::string tag = "<dotmap id=echo img=base.png dotmap=none.xml>";
  // The entry is put into the cache ready-made under the id echo, so the tag finds it there and
  // neither none.xml nor a real picture is needed.
  auto entry = std::make_unique<TDotMapEntry>();
  entry->SetAttr("id", "echo");
  entry->Picture = std::make_unique<TRegisteredPicture>(QByteArray());
  // The true argument creates the missing nodes along the path; CachedDots passes false to search
  // without creating.
  entry->FindNode("dotmap > dots > d1 > eng", true)->SetText(tag);
  DotMapCache()->InsertNode(std::move(entry), -1);
  std::string text = "x" + tag + "y";
  ExpandDotMaps(text);
  // The tag stands once more in the legend as plain text. A search that started again from the
  // produced text would find it and expand it without end.
  EXPECT_TRUE(text.ends_with("\r\n<p>(1) " + tag + "\r\ny")) << text;
}

TEST_F(DotMapsTest, SameDefinitionTwiceShowsTheFirstPicture) {
  const std::string first = RenderDotMap("<dotmap img=base.png dotmap=reuse_dots.xml d1x=5 d1y=5>");
  const std::string second =
      RenderDotMap("<dotmap img=other.png dotmap=reuse_dots.xml width=9 d1x=7 d1y=7>");
  // Without an id attribute the definition's file name is the cache key. The second call therefore
  // gets the first result, and its own picture, width and dots are ignored.
  EXPECT_EQ(second, first);
  EXPECT_EQ(DecodedPicture(StreamNumber(second)).size(), QSize(kBaseWidth, kBaseHeight));
  const TXMLNode* dots = CachedDots("reuse_dots.xml");
  ASSERT_NE(dots, nullptr);
  // The tag's d1x=5 has replaced the 40 from the definition, and the 7 of the second call never
  // arrived.
  EXPECT_EQ(dots->GetChild(0)->GetAttr("x"), "5");
  // Another id makes a picture of its own.
  const std::string third = RenderDotMap("<dotmap id=reuse2 img=other.png dotmap=reuse_dots.xml>");
  EXPECT_NE(StreamNumber(third), StreamNumber(first));
  EXPECT_EQ(DecodedPicture(StreamNumber(third)).size(), QSize(20, 10));
}

TEST_F(DotMapsTest, DotMergingStopsAtTheFirstPairThatIsNotTwoIntegers) {
  // None of these is a plain integer that fits: an empty value, a fraction, a lone minus, a dollar
  // prefix, a letter, and a number beyond 32 bits.
  const std::string bad_values[] = {"''", "1.5", "-", "$10", "x", "99999999999"};
  int n = 0;
  for (const std::string& bad : bad_values) {
    // A fresh id for each round keeps the cache from answering with the dots of the round before.
    const std::string id = "merge" + std::to_string(++n);
    RenderDotMap("<dotmap id=" + id + " img=base.png dotmap=scale_dots.xml d1x=10 d1y=-20 d2x=" +
                 bad + " d2y=5 d3x=30 d3y=30>");
    const TXMLNode* dots = CachedDots(id);
    ASSERT_NE(dots, nullptr) << bad;
    // The valid d3 pair comes after the bad d2 pair and is not reached, so the count stays at 2.
    // The first dot has taken its new place, negative y included, while the second keeps 0,15 from
    // the definition even though its d2y was valid.
    ASSERT_EQ(dots->Count(), 2) << bad;
    EXPECT_EQ(dots->GetChild(0)->GetAttr("x") + "," + dots->GetChild(0)->GetAttr("y"), "10,-20")
        << bad;
    EXPECT_EQ(dots->GetChild(1)->GetAttr("x") + "," + dots->GetChild(1)->GetAttr("y"), "0,15")
        << bad;
  }
  // A complete pair after the definition's dots adds a dot.
  RenderDotMap(
      "<dotmap id=merge_add img=base.png dotmap=scale_dots.xml d1x=1 d1y=2 d2x=3 d2y=4 "
      "d3x=30 d3y=31>");
  const TXMLNode* dots = CachedDots("merge_add");
  ASSERT_NE(dots, nullptr);
  // Here d1 and d2 overwrite the two defined dots and d3 is new, which makes three.
  ASSERT_EQ(dots->Count(), 3);
  EXPECT_EQ(dots->GetChild(2)->Tag(), "d3");
  EXPECT_EQ(dots->GetChild(2)->GetAttr("y"), "31");
}

TEST_F(DotMapsTest, DotAtXZeroIsListedButNotDrawn) {
  const std::string zero = RenderDotMap("<dotmap img=base.png dotmap=zero_dots.xml>");
  EXPECT_NE(zero.find("\r\n<p>(1) Root\r\n"), std::string::npos) << zero;
  const QImage plain = DecodedPicture(StreamNumber(zero));
  // Equal in every pixel, so the dot at x = 0 left no mark at all.
  EXPECT_EQ(plain.convertToFormat(QImage::Format_RGB32), PositionPicture(kBaseWidth, kBaseHeight));

  const std::string drawn = RenderDotMap("<dotmap img=base.png dotmap=drawn_dots.xml>");
  const QImage dotted = DecodedPicture(StreamNumber(drawn)).convertToFormat(QImage::Format_RGB32);
  // The source picture cannot supply these colours: its red stays below 80 and its green below 60.
  // Matches therefore come from the drawn dot. The limits are loose because smoothed edges match
  // neither colour exactly.
  EXPECT_GT(CountPixels(dotted, qRgb(0xFF, 0xFF, 0x00)), 50);
  EXPECT_GT(CountPixels(dotted, qRgb(0x80, 0x00, 0x00)), 10);
  // The disc stays around its centre: the far corners are untouched.
  EXPECT_EQ(dotted.pixel(0, 0), qRgb(0, 0, 0));
  EXPECT_EQ(dotted.pixel(kBaseWidth - 1, kBaseHeight - 1),
            qRgb(kBaseWidth - 1, kBaseHeight - 1, 0));
}

TEST_F(DotMapsTest, ClipKeepsOnlyARectangleWithWidthAndHeight) {
  struct Case {
    const char* clip;
    QSize size;
    QRgb top_left;
  };
  // The four numbers are left, top, right and bottom, with the last two exclusive: 10,10,30,50
  // gives 20 x 40. Spaces are skipped and a part that is no number counts as 0. An empty or
  // reversed rectangle, or fewer than four parts, leaves the picture whole.
  const Case cases[] = {
      {"10,10,30,50", QSize(20, 40), qRgb(10, 10, 0)},
      {" 5 , 6 ,25,16", QSize(20, 10), qRgb(5, 6, 0)},
      {"a,b,30,20", QSize(30, 20), qRgb(0, 0, 0)},
      {"10,10,10,50", QSize(kBaseWidth, kBaseHeight), qRgb(0, 0, 0)},
      {"10,50,30,50", QSize(kBaseWidth, kBaseHeight), qRgb(0, 0, 0)},
      {"30,10,10,50", QSize(kBaseWidth, kBaseHeight), qRgb(0, 0, 0)},
      {"10,10,30", QSize(kBaseWidth, kBaseHeight), qRgb(0, 0, 0)},
      {"", QSize(kBaseWidth, kBaseHeight), qRgb(0, 0, 0)},
  };
  for (const Case& c : cases) {
    // ClipDotMap changes the picture in place, so each case needs a new one.
    QImage picture = PositionPicture(kBaseWidth, kBaseHeight);
    ClipDotMap(picture, c.clip);
    EXPECT_EQ(picture.size(), c.size) << c.clip;
    // The pixel colour is its old position, so the corner shows where the cut began: qRgb(5, 6, 0)
    // means x = 5, y = 6.
    EXPECT_EQ(picture.pixel(0, 0), c.top_left) << c.clip;
  }
  // The clip of a tag applies to its picture.
  const std::string html =
      RenderDotMap("<dotmap id=clipped img=base.png dotmap=zero_dots.xml clip='10,10,30,50'>");
  EXPECT_EQ(DecodedPicture(StreamNumber(html)).size(), QSize(20, 40));
}

TEST_F(DotMapsTest, LegendInTheCurrentLanguageFallsBackToEnglish) {
  // The hook returns the name of the language element in the definition, here deu.
  SetCurrentLanguageHook([] { return std::string("deu"); });
  const std::string html = RenderDotMap("<dotmap id=german img=base.png dotmap=scale_dots.xml>");
  EXPECT_TRUE(html.ends_with("border=\"0\">\r\n<p>(1) Tonic\r\n<p>(2) Terz\r\n")) << html;
}

TEST_F(DotMapsTest, ImageSourceNamesThePngThroughTheRegistry) {
  const std::string html = RenderDotMap("<dotmap id=registry img=base.png dotmap=zero_dots.xml>");
  const std::string number = StreamNumber(html);
  const auto* picture = RefToObjectOf<TRegisteredPicture>(number);
  ASSERT_NE(picture, nullptr) << html;
  EXPECT_TRUE(picture->Bytes().startsWith("\x89PNG\r\n\x1a\n"));
  EXPECT_EQ(QImage::fromData(picture->Bytes()).size(), QSize(kBaseWidth, kBaseHeight));
  // A number far above the registered one must give null, not some other object.
  EXPECT_EQ(RefToObjectOf<TRegisteredPicture>(std::to_string(std::stoull(number) + 1000000)),
            nullptr);
  // A bitmap stays a bitmap.
  const std::string bitmap = RenderDotMap("<dotmap id=bmp img=base.bmp dotmap=zero_dots.xml>");
  const auto* bmp = RefToObjectOf<TRegisteredPicture>(StreamNumber(bitmap));
  ASSERT_NE(bmp, nullptr) << bitmap;
  EXPECT_TRUE(bmp->Bytes().startsWith("BM"));
  // The dot at x = 0 is not drawn, so the bitmap must come back with its pixels unchanged.
  EXPECT_EQ(QImage::fromData(bmp->Bytes()).convertToFormat(QImage::Format_RGB32),
            PositionPicture(kBaseWidth, kBaseHeight));
  // A missing picture still gets a number, but it names no bytes.
  const std::string missing = RenderDotMap("<dotmap id=nopic img=none.png dotmap=zero_dots.xml>");
  const auto* empty = RefToObjectOf<TRegisteredPicture>(StreamNumber(missing));
  ASSERT_NE(empty, nullptr);
  EXPECT_TRUE(empty->Bytes().isEmpty());
}

// A string table handed to the catalogue has its dot maps rendered with the
// legend in the catalogue's language.
TEST_F(DotMapsTest, CatalogueTablesShowTheirDotMaps) {
  InstallDotMaps();
  for (const char* language : {"", "deu"}) {
    TAppStrings* strings = InitAppStrings(nullptr, {}, "", "en,de", 0);
    // The language is set before the table is added, because the legend is rendered in the
    // language that the catalogue has at that time.
    if (*language != 0) strings->SetLanguage(language);
    auto table = std::make_unique<TXMLNode>("help");
    table->FindPath("strings > eng > p1",
                    "See <dotmap id=table img=base.png dotmap=scale_dots.xml>");
    strings->AddTable(std::move(table));
    // Copied into a string of its own, as the catalogue and its tables are freed on the next line.
    const std::string text = strings->FTables.back()->GetPathText("strings > eng > p1");
    FreeAppStrings();
    EXPECT_TRUE(text.starts_with("See <p><img src=\"Stream=")) << text;
    EXPECT_TRUE(text.ends_with(*language != 0 ? "(2) Terz\r\n" : "(2) Third\r\n")) << text;
  }
}

// A course help page renders its paragraphs' dot maps with the legend in the
// reader's language.
TEST_F(DotMapsTest, BookPagesShowTheirDotMaps) {
  InstallDotMaps();
  InitAppStrings(nullptr, {}, "", "en,de", 0);
  SetLanguage("de");
  // The t numbers point at the strings: t="1" takes s1 for the title and t="2" takes s2 for the
  // paragraph. SetLanguage("de") above selects the deu branch.
  auto book = TXMLNode::CreateFromXml(
      "<help_course content=\"pages\"><pages><scale t=\"1\"><ps><p t=\"2\"/></ps></scale></pages>"
      "<strings><eng><s1>Scale</s1><s2>See</s2></eng><deu><s1>Tonleiter</s1></deu></strings>"
      "</help_course>");
  // Set as node text rather than written into the XML above, where the tag would be parsed as an
  // element. It also supplies the German s2, which that XML leaves out.
  book->FindPath("strings > deu > s2", "Siehe <dotmap id=page img=base.png dotmap=scale_dots.xml>");
  GlobalStrings.load()->AddTable(std::move(book));
  const TPageLines lines = CreatePageLines("help_course", "scale", {mfPageTitle});
  // Freed before the ASSERT below, which returns on failure and would otherwise leave the
  // catalogue installed for later tests.
  FreeAppStrings();
  ASSERT_EQ(lines.size(), 2u);
  EXPECT_EQ(lines[0].Text, "<h2><font color=green>Tonleiter</font></h2><br>");
  const std::string& text = lines[1].Text;
  EXPECT_TRUE(text.starts_with("<p>Siehe <p><img src=\"Stream=")) << text;
  EXPECT_TRUE(text.ends_with("(2) Terz\r\n")) << text;
  const auto* picture = RefToObjectOf<TRegisteredPicture>(StreamNumber(text));
  ASSERT_NE(picture, nullptr) << text;
  EXPECT_TRUE(picture->Bytes().startsWith("\x89PNG"));
}

TEST_F(DotMapsTest, AnUnsupportedPictureIsReportedInDeveloperModeOnly) {
  std::vector<std::string> shown;
  InstallDialogs(std::make_unique<test::RecordingDialogs>(shown));
  // Developer mode is process-wide, so the old value is kept and put back after the second render.
  const bool developer = IsDeveloperMode();
  SetDeveloperMode(false);
  RenderDotMap("<dotmap id=gif1 img=neck.gif dotmap=zero_dots.xml>");
  EXPECT_TRUE(shown.empty());
  SetDeveloperMode(true);
  // The id differs from the first call; with the same id the cache would answer and the picture
  // would not be loaded again.
  const std::string html = RenderDotMap("<dotmap id=gif2 img=neck.gif dotmap=zero_dots.xml>");
  SetDeveloperMode(developer);
  // The recorder reports into the local vector, so it is uninstalled before the vector goes out of
  // scope.
  InstallDialogs(nullptr);
  EXPECT_EQ(shown, std::vector<std::string>{
                       "AppDotMap - image format only supports BMP and PNG neck.gif"});
  // The page still gets its image element and legend.
  EXPECT_NE(html.find("<p><img src=\"Stream="), std::string::npos);
  EXPECT_NE(html.find("(1) Root"), std::string::npos);
}

}  // namespace
}  // namespace orv
