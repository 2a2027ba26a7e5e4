/*
 * Runs TDistro on real files in a folder per test, and GetPng and GetBitmap on a small packed
 * store. DistroXml builds a branding document, SaveFileText puts it at Shipped() or Target(), and
 * constructing TDistro on data_ does the rest: it settles which file counts, removes the shipped
 * one and loads title, links, logo and date. The files must therefore be in place before the
 * object is made. The checks then read its fields, its logo and HTML getters, or the installed
 * file.
 */
#include "foundation/ui/Distro.h"

#include <gtest/gtest.h>

#include <QBuffer>
#include <QImage>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "foundation/Clock.h"
#include "foundation/Codecs.h"
#include "foundation/Files.h"
#include "foundation/ResourcePacker.h"
#include "foundation/Resources.h"
#include "foundation/ui/ResourceImages.h"
#include "foundation/xml/XmlNode.h"
#include "tests/support/TestEnvironment.h"

namespace orv {
namespace {

namespace fs = std::filesystem;

std::string PngBase64(int width, int height) {
  QImage image(width, height, QImage::Format_ARGB32);
  image.fill(Qt::red);
  QByteArray png;
  QBuffer buffer(&png);
  buffer.open(QIODevice::WriteOnly);
  image.save(&buffer, "PNG");
  return png.toBase64().toStdString();
}

// "<distro ...>" with the children given, and "v" when Sign.
std::string DistroXml(const std::string& attrs, const std::string& title, const std::string& links,
                      const std::string& logo, bool sign = false) {
  TXMLNode root("distro");
  root.SetAttrCommaText(attrs);
  root.AddChildWithText("title", title);
  root.AddChildWithText("links", links);
  if (!logo.empty()) root.AddChildWithText("logo", logo);
  // Signing comes last, so the checksum is taken over the finished title, links and logo, before
  // "v" itself is set.
  if (sign) root.SetAttr("v", DistroChecksum(root));
  return root.FormatXml("\t");
}

class DistroTest : public ::testing::Test {
 protected:
  void SetUp() override {
    const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
    base_ = test::TestHome() / "distro" / info->name();
    // A file left by an earlier run would change what the constructor finds, so the folder is
    // emptied before the test.
    fs::remove_all(base_);
    // The final slash is needed because Target and Shipped append bare file names.
    data_ = (base_ / "data" / "ORV3").string() + "/";
  }
  std::string Target() const { return data_ + "app_distro.xml"; }
  std::string Shipped() const { return data_ + "distro.xml"; }

  fs::path base_;
  std::string data_;
};

TEST_F(DistroTest, ShippedFileReplacesOnlyWithTheOverwriteMark) {
  ASSERT_TRUE(SaveFileText(DistroXml("", "Installed", "", ""), Target()));
  // Without the mark: the installed file stays, the shipped one goes.
  ASSERT_TRUE(SaveFileText(DistroXml("", "Shipped", "", ""), Shipped()));
  {
    TDistro distro(nullptr, data_);
    EXPECT_EQ(distro.Title, "Installed");
  }
  EXPECT_FALSE(FileExistsW(Shipped()));
  // A short text with the mark (150 characters) does not count.
  std::string marked = "<distro overwrite=\"1\"><title>Short</title></distro>";
  // The text has 51 characters, so 99 trailing spaces bring it to 150. The subtraction is
  // unsigned: a text longer than 150 would wrap to a huge count.
  marked += std::string(150 - marked.size(), ' ');
  ASSERT_TRUE(SaveFileText(marked, Shipped()));
  EXPECT_EQ(TDistro(nullptr, data_).Title, "Installed");
  EXPECT_FALSE(FileExistsW(Shipped()));
  // A longer one replaces it.
  ASSERT_TRUE(
      SaveFileText(DistroXml("overwrite=1", "Replaced", std::string(200, 'x'), ""), Shipped()));
  EXPECT_EQ(TDistro(nullptr, data_).Title, "Replaced");
  EXPECT_FALSE(FileExistsW(Shipped()));
}

TEST_F(DistroTest, OnlyTheProgramsOwnFoldersAreSearched) {
  const std::string above = (base_ / "data" / "distro.xml").string();
  ASSERT_TRUE(SaveFileText(DistroXml("", "Above", "", ""), above));
  TDistro distro(nullptr, data_);
  EXPECT_EQ(distro.Title, "");
  EXPECT_TRUE(FileExistsW(above));
  // Without any file an empty document is written, which brands nothing.
  EXPECT_EQ(LoadFileText(Target()).rfind("<distro", 0), 0u);
  EXPECT_EQ(distro.GetLogo(), nullptr);
  // Starts non-empty to show that GetLinksHtml overwrites its argument even when there are no
  // links.
  std::string html = "x";
  distro.GetLinksHtml(" | ", html);
  EXPECT_EQ(html, "");
}

TEST_F(DistroTest, FirstLoadStoresTheDayAndLaterLoadsKeepIt) {
  ManualClock clock(45000.75);
  ScopedClock scoped(clock);
  ASSERT_TRUE(SaveFileText(DistroXml("show_in_caption=1", "T", "", ""), Shipped()));
  TDistro distro(nullptr, data_);
  EXPECT_EQ(distro.DistroDate, 45000);
  EXPECT_TRUE(distro.ShowInCaption);
  EXPECT_NE(LoadFileText(Target()).find("date=\"45000\""), std::string::npos);
  // A hundred days later the same file is loaded again; the date now comes from its stored
  // attribute, not from the clock.
  clock.SetNow(45100.2);
  distro.Load(distro.GetFileName());
  EXPECT_EQ(distro.DistroDate, 45000);
}

TEST_F(DistroTest, ChecksumDecidesWhetherAnythingLoads) {
  const std::string logo = PngBase64(300, 100);
  std::string signed_xml = DistroXml("", "Signed", "https://shop.example Shop", logo, true);
  ASSERT_TRUE(SaveFileText(signed_xml, Target()));
  {
    TDistro distro(nullptr, data_);
    EXPECT_EQ(distro.Title, "Signed");
    EXPECT_NE(distro.GetLogo(), nullptr);
  }
  // Six letters replace six, so the document stays well formed and keeps its length; the checksum
  // alone no longer matches.
  const auto at = signed_xml.find("Signed");
  signed_xml.replace(at, 6, "Forged");
  ASSERT_TRUE(SaveFileText(signed_xml, Target()));
  TDistro distro(nullptr, data_);
  EXPECT_EQ(distro.Title, "");
  EXPECT_EQ(distro.Links, "");
  EXPECT_EQ(distro.GetLogo(), nullptr);
  EXPECT_EQ(distro.DistroDate, 0);
}

TEST_F(DistroTest, LogoSizesHtmlAndPngBytes) {
  struct Case {
    int width, height, max_height;
    bool enlarge;
    int want_width, want_height;
  };
  // The width follows the height in proportion: 300x100 enlarged to 128 high gives 300 * 128 / 100
  // = 384. Without enlarging it stays as it is. 100x256 is too high either way and shrinks to 100
  // * 128 / 256 = 50 wide.
  for (const Case& c : {Case{300, 100, 128, true, 384, 128}, Case{300, 100, 128, false, 300, 100},
                        Case{100, 256, 128, false, 50, 128}, Case{100, 256, 128, true, 50, 128}}) {
    ASSERT_TRUE(
        SaveFileText(DistroXml("date=45000", "T", "", PngBase64(c.width, c.height)), Target()));
    TDistro distro(nullptr, data_);
    int height = -1;
    int width = -1;
    distro.GetLogoSize(c.max_height, c.enlarge, height, width);
    EXPECT_EQ(width, c.want_width) << c.width << "x" << c.height;
    EXPECT_EQ(height, c.want_height) << c.width << "x" << c.height;
  }
  // The file of the last round is still installed, so this is the 100x256 logo.
  TDistro distro(nullptr, data_);
  std::string html;
  distro.GetLogoHtml(128, true, html);
  EXPECT_EQ(html, "<img src=distro_logo width=\"50\" height=\"128\" />");
  distro.Unload();
  TMemoryStream* png = distro.GetLogoStream();  // reloads after Unload
  ASSERT_NE(png, nullptr);
  QImage decoded;
  ASSERT_TRUE(decoded.loadFromData(QByteArray::fromStdString(png->Bytes()), "PNG"));
  // The stream holds the picture at its stored size, not at the 50x128 given in the HTML.
  EXPECT_EQ(decoded.size(), QSize(100, 256));
  EXPECT_EQ(distro.GetLogoStream(), png);
}

TEST_F(DistroTest, UndecodableLogoClearsTheTitle) {
  ASSERT_TRUE(
      SaveFileText(DistroXml("date=45000", "T", "", "bm90IGEgcGljdHVyZSBhdCBhbGw="), Target()));
  TDistro distro(nullptr, data_);
  // The file does carry the title "T"; a logo that cannot be decoded takes it away as well.
  EXPECT_EQ(distro.Title, "");
  EXPECT_EQ(distro.GetLogoStream(), nullptr);
  int height = -1;
  int width = -1;
  distro.GetLogoSize(128, true, height, width);
  EXPECT_EQ(height, 0);
  EXPECT_EQ(width, 0);
}

TEST_F(DistroTest, LinkLines) {
  // A line is an address, a space and a caption. An address alone serves as its own caption, a
  // cmd: or file: address leaves just the caption as text, and "xyz" yields nothing, not even a
  // separator. Address and caption are both escaped for HTML, so a quote cannot end the href.
  const std::vector<std::pair<std::string, std::string>> cases = {
      {"https://shop.example Shop\r\nxyz", "<a href=\"https://shop.example\">Shop</a>"},
      {"  http://a.example  \n", "<a href=\"http://a.example\">http://a.example</a>"},
      {"mailto:x@example.org Write \"us\"",
       "<a href=\"mailto:x@example.org\">Write &quot;us&quot;</a>"},
      {"https://a.example/?q=\"><script> Go",
       "<a href=\"https://a.example/?q=&quot;&gt;&lt;script&gt;\">Go</a>"},
      {"cmd:quit Quit", "Quit"},
      {"file:///etc/passwd <b>Open</b>", "&lt;b&gt;Open&lt;/b&gt;"},
      {"https://a.example A\nhttps://b.example B",
       "<a href=\"https://a.example\">A</a> | <a href=\"https://b.example\">B</a>"},
  };
  ASSERT_TRUE(SaveFileText(DistroXml("date=45000", "T", "", ""), Target()));
  TDistro distro(nullptr, data_);
  for (const auto& [links, want] : cases) {
    // Links is parsed at the time of the call, so setting the field is enough and no file has to
    // be rewritten.
    distro.Links = links;
    std::string html;
    distro.GetLinksHtml(" | ", html);
    EXPECT_EQ(html, want) << links;
  }
}

TEST_F(DistroTest, GlobalIsCreatedOnceAndClearedWithItsOwner) {
  auto owner = std::make_unique<QObject>();
  // The global must still be null here, so a test that creates it has to destroy the owner before
  // it ends.
  ASSERT_EQ(Distro, nullptr);
  CreateDistro(owner.get(), data_);
  TDistro* first = Distro;
  ASSERT_NE(first, nullptr);
  CreateDistro(owner.get(), data_);
  EXPECT_EQ(Distro, first);
  // Destroying the owner destroys the TDistro too, so first must not be used after this.
  owner.reset();
  EXPECT_EQ(Distro, nullptr);
}

TEST(ResourceImages, PicturesFromTheStore) {
  const fs::path src = test::TestHome() / "images" / "src";
  fs::create_directories(src);
  // Unequal sides make a swapped width and height show up in the size checks.
  QImage image(7, 5, QImage::Format_ARGB32);
  image.fill(Qt::blue);
  ASSERT_TRUE(image.save(QString::fromStdString((src / "pic.png").string()), "PNG"));
  ASSERT_TRUE(image.save(QString::fromStdString((src / "pic.bmp").string()), "BMP"));
  std::vector<TResourceEntry> entries;
  std::string error;
  ASSERT_TRUE(CollectResourceFiles(src.string(), {}, entries, error));
  TResourcePackOptions plain;
  plain.compress_index = false;
  // The database goes beside src, not into it, or a repeated run would collect it as a resource.
  const std::string index = (src.parent_path() / "common.dbx").string();
  ASSERT_TRUE(WriteResourceDatabase(entries, index, plain, error));
  TResources store(index);
  ASSERT_TRUE(store.IsOpen());
  const auto png = GetPng(store, "resources:pic.png");
  ASSERT_NE(png, nullptr);
  EXPECT_EQ(png->size(), QSize(7, 5));
  const auto bmp = GetBitmap(store, "pic.bmp");
  ASSERT_NE(bmp, nullptr);
  EXPECT_EQ(bmp->size(), QSize(7, 5));
  // The name exists in the store, but GetPng gives null for a picture in another format.
  EXPECT_EQ(GetPng(store, "pic.bmp"), nullptr);
  EXPECT_EQ(GetBitmap(store, "missing.png"), nullptr);
}

}  // namespace
}  // namespace orv
