/*
 * Checks LoadHtmlImage, which turns an image name from a page into picture bytes. The tests take
 * the kinds of name in turn: images drawn from parameters, paint providers, colour swatches and
 * sprites, numbered pictures, button glyphs, and names answered by objects below the main window.
 * Where the look matters, the bytes are decoded and single pixels compared. Providers, the image
 * cache and developer mode outlive a test, so the tests that change them put them back.
 */
#include <gtest/gtest.h>

#include <QIcon>
#include <QImage>
#include <QPixmap>
#include <QToolButton>
#include <QWidget>
#include <memory>

#include "drawing/RegisteredPicture.h"
#include "foundation/ProcessState.h"
#include "foundation/xml/XmlNode.h"
#include "shell/PageImages.h"
#include "tests/shell/ShellTestSupport.h"

namespace orv {
namespace {

// Bytes that hold no picture give a null image, and the conversion keeps it null, so callers can
// test isNull or the size.
QImage Decode(const QByteArray& bytes) {
  return QImage::fromData(bytes).convertToFormat(QImage::Format_ARGB32);
}

QImage Load(const std::string& name) {
  QByteArray bytes;
  // An ASSERT needs a function that returns void, so a failed load is only recorded here and the
  // caller goes on with a null image.
  EXPECT_TRUE(LoadHtmlImage(name, bytes)) << name;
  return Decode(bytes);
}

TEST(PageImages, DotsAndRectsAreDrawnFromTheirParameters) {
  // Parameters can be split by semicolons, by ampersands as in the second case, or be written as
  // elements as in the third. The prefix and the colour names work in either letter case.
  const QImage dot = Load("appimages:dot?size=20;col_fill=RED");
  ASSERT_EQ(dot.size(), QSize(20, 20));
  EXPECT_EQ(dot.pixel(10, 10), 0xFFFF0000u);
  EXPECT_EQ(qAlpha(dot.pixel(0, 0)), 0);
  EXPECT_EQ(qAlpha(dot.pixel(19, 19)), 0);

  const QImage rect = Load("APPIMAGES:rect.png?size=10&width=10&height=10&col_fill=blue");
  ASSERT_EQ(rect.size(), QSize(10, 10));
  EXPECT_EQ(rect.pixel(5, 5), 0xFF0000FFu);

  const QImage xml = Load("appimages:dot?<size>12</size><col_fill>LIME</col_fill>");
  ASSERT_EQ(xml.size(), QSize(12, 12));
  EXPECT_EQ(xml.pixel(6, 6), 0xFF00FF00u);
}

TEST(PageImages, AppImageNamesAreParsedOrRefused) {
  // %23 is decoded to "#" and the blanks around the pair are dropped. A bare word such as flag is
  // accepted after real pairs, yet "dot?size" on its own is refused below.
  auto node = ParseAppImageUrl("appimages:dot?size=20; col_fill=%23FF0000FF ;flag");
  ASSERT_NE(node, nullptr);
  EXPECT_EQ(node->Tag(), "dot");
  EXPECT_EQ(node->GetPathText("size"), "20");
  EXPECT_EQ(node->GetPathText("col_fill"), "#FF0000FF");
  EXPECT_NE(node->FindNode("flag", false), nullptr);
  for (const char* bad : {"appimage:dot?size=2", "appimages:?size=2", "appimages:dot?size",
                          "appimages:dot", "appimages:dot?<size>12</sizx>"})
    EXPECT_EQ(ParseAppImageUrl(bad), nullptr) << bad;
}

TEST(PageImages, PaintProvidersAreCachedUnlessAskedNotTo) {
  int calls = 0;
  std::string argument;
  // The text up to the first dot picks the provider and the rest is its argument, so "tp.a.b"
  // hands over "a.b". The function holds references to locals of this test and has to be
  // unregistered before they go.
  RegisterImageProvider("tp", [&](const std::string& arg, QByteArray& bytes) {
    ++calls;
    argument = arg;
    QImage one(1, 1, QImage::Format_ARGB32);
    one.fill(Qt::blue);
    bytes = ImageToPng(one);
  });
  QByteArray bytes;
  EXPECT_TRUE(LoadHtmlImage("paint:tp.a.b", bytes));
  EXPECT_TRUE(LoadHtmlImage("paint:tp.a.b", bytes));
  EXPECT_EQ(calls, 1);
  EXPECT_EQ(argument, "a.b");
  EXPECT_TRUE(LoadHtmlImage("paint:tp.nocache", bytes));
  EXPECT_TRUE(LoadHtmlImage("paint:tp.nocache", bytes));
  // One call for the cached name plus two for the nocache name, which is drawn again on each load.
  EXPECT_EQ(calls, 3);
  ClearImageCache();
  EXPECT_TRUE(LoadHtmlImage("paint:tp.a.b", bytes));
  EXPECT_EQ(calls, 4);
  RegisterImageProvider("tp", nullptr);
  // Asks for a new name, because the cached tp.a.b would not show whether the provider is gone.
  EXPECT_FALSE(LoadHtmlImage("paint:tp.other", bytes));
  ClearImageCache();
}

TEST(PageImages, SpritesAndSwatches) {
  // The number is a TColor, which keeps red in its lowest byte, so 255 comes out as the pixel
  // 0xFFFF0000.
  const QImage dot = Load("TCOLOR_DOT:255");
  ASSERT_EQ(dot.size(), QSize(1, 1));
  EXPECT_EQ(dot.pixel(0, 0), 0xFFFF0000u);
  const QImage box = Load("tcolor_12X8:0");
  ASSERT_EQ(box.size(), QSize(12, 8));
  EXPECT_EQ(box.pixel(11, 7), 0xFF000000u);
  QByteArray bytes;
  EXPECT_FALSE(LoadHtmlImage("TCOLOR_Q:0", bytes));

  auto count = [](const QImage& image, QRgb colour) {
    int n = 0;
    for (int y = 0; y < image.height(); ++y)
      for (int x = 0; x < image.width(); ++x) n += image.pixel(x, y) == colour;
    return n;
  };
  const QImage sharp = Load("Sharp26x43");
  ASSERT_EQ(sharp.size(), QSize(26, 43));
  EXPECT_GT(count(sharp, 0xFF000000u), 20);
  EXPECT_GT(count(sharp, 0xFFFFFFFFu), 20);
  const QImage red = Load("Sharp26x43#0000FF");
  ASSERT_EQ(red.size(), QSize(26, 43));
  // The suffix is in TColor order as well, so #0000FF means red. It recolours the black pixels and
  // no others, hence the equal counts.
  EXPECT_EQ(count(red, 0xFFFF0000u), count(sharp, 0xFF000000u));
  EXPECT_FALSE(LoadHtmlImage("Nothing#0000FF", bytes));
  for (const char* name : {"Flat18x47", "DoubleFlat33x47", "DoubleSharp23x22", "Star12x12",
                           "Sharp9x21", "Flat8x19", "BlackBb", "BlackEb", "QuarterRest"})
    EXPECT_FALSE(Load(name).isNull()) << name;

  int w = 0;
  int h = 0;
  EXPECT_TRUE(ParseSpriteSize("A=3x4:xyz", w, h));
  // Checks both numbers at once: 3 * 10 + 4 = 34.
  EXPECT_EQ(w * 10 + h, 34);
  EXPECT_FALSE(ParseSpriteSize("A=0x4:", w, h));
  EXPECT_FALSE(ParseSpriteSize("A3x4:", w, h));
  // A refused text leaves both sizes at 0, not at the 3 and 4 of the earlier call.
  EXPECT_EQ(w + h, 0);
}

TEST(PageImages, StreamNumbersNameLivePicturesOnly) {
  QImage one(2, 2, QImage::Format_ARGB32);
  one.fill(Qt::red);
  auto picture = std::make_unique<TRegisteredPicture>(ImageToPng(one));
  const std::string number = std::to_string(picture->RefNumber());
  QByteArray bytes;
  EXPECT_TRUE(LoadHtmlImage("stream=" + number, bytes));
  EXPECT_EQ(bytes, picture->Bytes());
  EXPECT_TRUE(LoadHtmlImage("Stream:" + number, bytes));
  // The number is only good while its picture lives; after this the same name has to fail.
  picture.reset();
  EXPECT_FALSE(LoadHtmlImage("stream=" + number, bytes));
  // Too large for 32 bits, so it must be refused and not cut down to the number of some other
  // picture.
  EXPECT_FALSE(LoadHtmlImage("stream=99999999999", bytes));
  EXPECT_FALSE(LoadHtmlImage("stream=abc", bytes));
}

class AdminObject : public QObject, public IImageRequest {
 public:
  using QObject::QObject;
  // Notes each name and claims to have handled it, even without giving a picture. The walk
  // therefore stops at this object, and a request that went on below it would show in the lower
  // object's list.
  bool RequestImage(const std::string& name, QByteArray& bytes) override {
    asked.push_back(name);
    if (name == "admin_pic") bytes = "picture";
    return true;
  }
  std::vector<std::string> asked;
};

TEST(PageImages, GlyphsAndAdministratorsBelowTheMainWindow) {
  QWidget form;
  auto* holder = new QWidget(&form);
  auto* button = new QToolButton(holder);
  button->setObjectName("PlayButton");
  QPixmap icon(16, 16);
  icon.fill(Qt::green);
  button->setIcon(QIcon(icon));
  auto* admin = new AdminObject(&form);
  auto* below_admin = new AdminObject(admin);
  // Declared after the form, so it is undone before the form is destroyed.
  test::ScopedMainForm main_form(&form);

  // The button is found by its object name, whatever the letter case and the blanks, and although
  // it sits a level deeper in the holder.
  const QImage glyph = Load("glyph: playbutton ");
  EXPECT_FALSE(glyph.isNull());
  QByteArray bytes;
  EXPECT_TRUE(LoadHtmlImage("admin_pic", bytes));
  EXPECT_EQ(bytes, QByteArray("picture"));
  EXPECT_EQ(admin->asked.size(), 1u);
  EXPECT_TRUE(below_admin->asked.empty());
  ClearImageCache();
}

TEST(PageImages, UnknownNamesGiveNothingOrAPlaceholderInDeveloperMode) {
  QByteArray bytes;
  EXPECT_FALSE(LoadHtmlImage("no such picture", bytes));
  EXPECT_TRUE(bytes.isEmpty());
  SetDeveloperMode(true);
  // The result is false in developer mode too; the difference is that the bytes then hold a yellow
  // placeholder.
  EXPECT_FALSE(LoadHtmlImage("no such picture", bytes));
  SetDeveloperMode(false);
  const QImage missing = Decode(bytes);
  ASSERT_FALSE(missing.isNull());
  EXPECT_EQ(missing.pixel(1, 1), 0xFFFFFF00u);
}

}  // namespace
}  // namespace orv
