/*
 * Draws necks off-screen and checks single pixels, counts of pixels and whole pictures. The suite
 * sets up one resource store with its woods. A test then builds a neck inside a host widget,
 * changes an instrument document, loads it, sets public fields of the neck and calls Render, which
 * draws into BackBuffer. Colours are compared exactly through Rgb, while text and shapes are
 * checked by loose pixel counts. Tests that need the widget's own painting show the host and use
 * grab. Some pictures are also written to disk for a person to look at.
 */
#include <gtest/gtest.h>

#include <QDir>
#include <QPainter>
#include <QWidget>
#include <memory>
#include <string>

#include "drawing/NoteNames.h"
#include "drawing/ScanLines.h"
#include "foundation/Resources.h"
#include "instruments/Axe.h"
#include "instruments/AxeScanLines.h"
#include "instruments/InstrumentDocs.h"
#include "instruments/Woods.h"

namespace orv {
namespace {

constexpr TScanColor kWhite = TScanColor::Rgba(255, 255, 255);

// Blue, green and red of a back-buffer pixel as an opaque colour; a pixel
// outside the image is a failure of the test, not a read past its end.
TScanColor Rgb(const QImage& image, int x, int y) {
  if (!image.valid(x, y)) {
    // ADD_FAILURE marks the test as failed but lets it run on, so a value still has to be returned
    // below.
    ADD_FAILURE() << "pixel " << x << "," << y << " lies outside the " << image.width() << "x"
                  << image.height() << " image";
    return {};
  }
  // The row is read as an array of TScanColor, which fits only images with four bytes per pixel,
  // such as the ARGB32 back buffer.
  TScanColor c = reinterpret_cast<const TScanColor*>(image.constScanLine(y))[x];
  // Alpha is forced to 255 so that comparisons look at the colour alone. Expected colours taken
  // from a wood get the same treatment before they are compared.
  c.a = 255;
  return c;
}

// Writing the picture is a by-product: the results of mkpath and save are not looked at, so a
// failed write does not fail a test.
void SaveForViewing(const QImage& image, const std::string& name) {
  QDir().mkpath(ORV_TEST_OUTPUT_DIR);
  image.save(QString::fromStdString(std::string(ORV_TEST_OUTPUT_DIR) + "/" + name + ".png"));
}

// The built resource store with its woods for the whole suite; both are put
// back afterwards.
class NeckRenderTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    store_ = new TResources({}, ORV_BIN_DIR);
    // The global is set before RegisterWoods, which is handed no store of its own.
    Resources = store_;
    RegisterWoods();
  }
  // Undoes the setup in reverse: the woods go while the store still exists, and the global is
  // cleared before the delete so that it does not point to a dead store.
  static void TearDownTestSuite() {
    FreeWoods();
    Resources = nullptr;
    delete store_;
    store_ = nullptr;
  }

  // The host owns the neck as its Qt parent. A second call replaces the host and so destroys the
  // earlier neck, after which pointers and references into that neck must not be used. The host
  // stays hidden until a test shows it.
  TAxe* Neck(int width, int height) {
    host_ = std::make_unique<QWidget>();
    host_->resize(width, height);
    auto* neck = new TAxe(host_.get());
    neck->setGeometry(0, 0, width, height);
    return neck;
  }
  // Each call adds another instrument to file_, so a test may ask for several. The pointer is
  // borrowed and nothing here deletes it.
  TOrvInstrument* Guitar(int frets) {
    auto* g = dynamic_cast<TOrvInstrument*>(file_.AddChild("Guitar"));
    g->LoadDefault(frets);
    return g;
  }
  // Starts from a guitar with 20 frets and changes the ID, the string count and the gauges. The
  // gauge number is 5 + s, so strings 1 to 4 get Wound6 to Wound9. The tuning stays as LoadDefault
  // made it.
  TOrvInstrument* Bass() {
    TOrvInstrument* bass = Guitar(20);
    bass->FindPath("ID")->SetText("Bass_4");
    bass->FindPath("Setup > StringCount")->SetAsInteger(4);
    TXMLNode* skin = bass->FindPath("Skins > Skin > Strings");
    for (int s = 1; s <= 4; ++s)
      skin->FindPath("S" + std::to_string(s) + " > S1")->SetText("Wound" + std::to_string(5 + s));
    return bass;
  }
  // The short fifth string comes from Fret0 = 5 in the active tuning, not from the skin. The
  // tuning is edited in the document, so this has to happen before a neck loads the instrument.
  TOrvInstrument* Banjo() {
    TOrvInstrument* banjo = Guitar(22);
    banjo->FindPath("ID")->SetText("Banjo_5");
    banjo->FindPath("Setup > StringCount")->SetAsInteger(5);
    TXMLNode* strings = banjo->GetActiveTuning()->FindNode("Strings", false);
    strings->FindPath("S5 > N1 > MIDI")->SetAsInteger(67);
    strings->FindPath("S5 > Fret0")->SetAsInteger(5);
    TXMLNode* skin = banjo->FindPath("Skins > Skin > Strings");
    for (int s = 1; s <= 5; ++s)
      skin->FindPath("S" + std::to_string(s) + " > S1")->SetText("Steel2");
    return banjo;
  }
  // Builds on Bass, so this neck has four strings and 20 frets. Both switches are stored as the
  // text 1 under Setup.
  TOrvInstrument* FretlessBlack() {
    TOrvInstrument* bass = Bass();
    bass->FindPath("Setup > Fretless")->SetText("1");
    bass->FindPath("Setup > BlackWood")->SetText("1");
    return bass;
  }
  // The pixels of column X, rows Top..Bottom, that are exactly C.
  static int CountInColumn(const QImage& image, int x, int top, int bottom, TScanColor c) {
    int n = 0;
    for (int y = top; y <= bottom; ++y) n += Rgb(image, x, y) == c ? 1 : 0;
    return n;
  }

  static inline TResources* store_ = nullptr;
  // Members are destroyed in reverse order of declaration, so host_ and its neck go before the
  // instruments that the neck was loaded with. Keep file_ above host_.
  TOrvInstruments file_;
  std::unique_ptr<QWidget> host_;
};

TEST_F(NeckRenderTest, WithoutAnInstrumentTheMessageIsWrittenAndTheBackBufferStaysUntouched) {
  TAxe* neck = Neck(600, 140);
  neck->BackBuffer = QImage(600, 140, QImage::Format_ARGB32);
  neck->BackBuffer.fill(QColor(1, 2, 3));
  // A deep copy, so that the later comparison cannot be made against the very same pixels.
  const QImage before = neck->BackBuffer.copy();
  host_->show();
  const QImage shown = neck->grab().toImage();
  EXPECT_EQ(neck->BackBuffer, before);
  // The grey fill, and dark text pixels where the message starts.
  EXPECT_EQ(shown.pixelColor(20, 100), QColor(240, 240, 240));
  // The area holds 100 x 20 = 2000 pixels. Asking for just over 20 dark ones proves that text is
  // there without tying the test to one font.
  int dark = 0;
  for (int y = 30; y < 50; ++y)
    for (int x = 100; x < 200; ++x) dark += shown.pixelColor(x, y).lightness() < 128 ? 1 : 0;
  EXPECT_GT(dark, 20);
}

TEST_F(NeckRenderTest, EdgeBandsFadeFromWhiteAtTheBoardToGreyAndBack) {
  TAxe* neck = Neck(600, 140);
  neck->LoadInstrument(Guitar(22));
  neck->Render();
  // A reference, not a copy: after the second Render below it shows the new pixels.
  const QImage& b = neck->BackBuffer;
  const int top = neck->Board.top();
  const int bottom = neck->Board.bottom();
  // The board takes rows 34 to 129 of the 140, so bottom + 10 is row 139, the last one of the
  // image.
  EXPECT_EQ(top, 24 + 10);
  // The left edge, a middle column and the right edge together show that the bands run over the
  // whole width.
  for (int x : {0, 300, 599}) {
    EXPECT_EQ(Rgb(b, x, top - 1), kWhite);
    EXPECT_EQ(Rgb(b, x, top - 9), TScanColor::Rgba(96, 96, 96));
    EXPECT_EQ(Rgb(b, x, top - 10), kWhite);
    EXPECT_EQ(Rgb(b, x, bottom + 1), kWhite);
    EXPECT_EQ(Rgb(b, x, bottom + 9), TScanColor::Rgba(96, 96, 96));
    EXPECT_EQ(Rgb(b, x, bottom + 10), kWhite) << "the outer band takes the band's first colour";
  }
  // The middle gradient row lies between the two colours.
  const TScanColor mid = Rgb(b, 300, top - 5);
  EXPECT_LT(mid.r, 255);
  EXPECT_GT(mid.r, 96);
  // A split band uses its second colours left of the split.
  neck->BandAbove.Split = 100;
  neck->BandAbove.SplitColor1 = QColor(200, 0, 0);
  neck->Render();
  EXPECT_EQ(Rgb(b, 50, top - 1), TScanColor::Rgba(200, 1, 1)) << "a 0 channel is raised to 1";
  EXPECT_EQ(Rgb(b, 150, top - 1), kWhite);
}

TEST_F(NeckRenderTest, FretsNutAndSaddleArePatternsOnEveryBoardRow) {
  TAxe* neck = Neck(600, 140);
  neck->LoadInstrument(Guitar(22));
  neck->Render();
  const QImage& b = neck->BackBuffer;
  const int y = neck->Board.top() + 1;  // below the binding, above every string
  // A fret is six pixels wide, from FretX - 2 to FretX + 3: one light column, four middle ones and
  // one dark one. The first, twelfth and last fret stand for the rest.
  for (int f : {1, 12, 22}) {
    const int x = neck->FretX(f) - 2;
    EXPECT_EQ(Rgb(b, x, y), TScanColor::Rgba(220, 220, 220)) << f;
    for (int k = 1; k <= 4; ++k) EXPECT_EQ(Rgb(b, x + k, y), TScanColor::Rgba(180, 180, 180));
    EXPECT_EQ(Rgb(b, x + 5, y), TScanColor::Rgba(120, 120, 120));
    // The top row belongs to the binding on a dark wood, and the fret has to cover it there too.
    EXPECT_EQ(Rgb(b, x, neck->Board.top()), TScanColor::Rgba(220, 220, 220));
  }
  // The nut is eleven pixels wide, from FretX(0) - 5 to FretX(0) + 5: one highlight column, eight
  // of the main colour and two darker ones.
  const int nut = neck->FretX(0);
  EXPECT_EQ(Rgb(b, nut - 5, y), TScanColor::Rgba(240, 242, 245));
  for (int x = nut - 4; x <= nut + 3; ++x) EXPECT_EQ(Rgb(b, x, y), TScanColor::Rgba(220, 222, 225));
  EXPECT_EQ(Rgb(b, nut + 4, y), TScanColor::Rgba(190, 202, 200));
  EXPECT_EQ(Rgb(b, nut + 5, y), TScanColor::Rgba(180, 182, 185));
  // Scale mode 0 draws no saddle; mode 1 puts one 8 pixels from the edge.
  for (int x = neck->FretX(22) + 4; x < 600; ++x)
    ASSERT_NE(Rgb(b, x, y), TScanColor::Rgba(240, 242, 245)) << x;
  neck->SetScaleMode(1);
  neck->Render();
  // Fret number 29 asks for the saddle, although this guitar has 22 frets. It is read after the
  // second Render, when the new scale mode has taken effect, and gives 592.
  const int saddle = neck->FretX(29);
  EXPECT_EQ(saddle, 600 - 8);
  EXPECT_EQ(Rgb(b, saddle - 2, y), TScanColor::Rgba(240, 242, 245));
  EXPECT_EQ(Rgb(b, saddle, y), TScanColor::Rgba(220, 222, 225));
  EXPECT_EQ(Rgb(b, saddle + 2, y), TScanColor::Rgba(180, 182, 185));
}

TEST_F(NeckRenderTest, WoodDecidesBindingAndDotColours) {
  struct TCase {
    const char* skin;
    bool binding;
    TScanColor dots;
  };
  // One light and one dark wood. The light one must show no binding and dark dots, the dark one a
  // binding and light dots.
  for (const TCase& c : {TCase{"maple01", false, TScanColor::Rgba(47, 79, 79)},
                         TCase{"rosewood01", true, TScanColor::Rgba(250, 235, 215)}}) {
    TAxe* neck = Neck(600, 140);
    neck->SkinName = c.skin;
    neck->LoadInstrument(Guitar(22));
    neck->Render();
    const QImage& b = neck->BackBuffer;
    // Fret 5 carries a dot, so this one column serves for both the binding and the dot check.
    const int x = neck->CellX(5);
    const TScanColor binding = TScanColor::Rgba(228, 217, 111);
    // The inner comparison gives true or false and is matched with the flag of the case, so the
    // light wood fails if the binding does appear.
    EXPECT_EQ(Rgb(b, x, neck->Board.top()) == binding, c.binding) << c.skin;
    // The bottom row lies in the last string's shadow.
    EXPECT_EQ(Rgb(b, 0, neck->Board.top() + 1) == binding, c.binding) << c.skin;
    EXPECT_EQ(Rgb(b, 599, neck->Board.top() + 1) == binding, c.binding) << c.skin;
    EXPECT_GT(CountInColumn(b, x, neck->Board.top(), neck->Board.bottom(), c.dots), 0) << c.skin;
    // The wood is tiled from the board's top-left corner.
    const TScanLines* wood = FindWood(c.skin);
    ASSERT_NE(wood, nullptr);
    // The column is used as an index into the wood without wrapping, so it must be smaller than
    // the wood's width. A cell next to the nut keeps it small. Row 1 is taken because row 0 is
    // covered by the binding on the dark wood.
    const int wx = neck->CellX(1);
    TScanColor expected = wood->GetScanLine(1)[wx];
    expected.a = 255;
    EXPECT_EQ(Rgb(b, wx, neck->Board.top() + 1), expected) << c.skin;
  }
}

TEST_F(NeckRenderTest, DotStylesPlaceDiscsAndBlocks) {
  TAxe* neck = Neck(600, 140);
  TOrvInstrument* guitar = Guitar(22);
  // On a neck with 22 frets only 5 and 12 are usable. The bad entries stand between them, so a
  // parser that gave up at the first one would lose the dot at 12.
  guitar->FindPath("Setup > DotsPosition")->SetText("5, x, 0, 30, 12");
  neck->LoadInstrument(guitar);
  const TScanColor dot = TScanColor::Rgba(250, 235, 215);
  const int top = neck->Board.top();
  const int bottom = neck->Board.bottom();
  // Reads BackBuffer through the neck at each call, so the same lambda serves the renders of all
  // three styles.
  const auto count = [&](int x) { return CountInColumn(neck->BackBuffer, x, top, bottom, dot); };

  neck->SetDotStyle(0);
  neck->Render();
  EXPECT_EQ(count(neck->CellX(5)), 0);
  EXPECT_EQ(count(neck->CellX(12)), 0);

  neck->SetDotStyle(1);
  neck->Render();
  EXPECT_GT(count(neck->CellX(5)), 0);
  EXPECT_EQ(count(neck->CellX(3)), 0) << "only listed frets";
  // Two discs at the twelfth fret, one string gap either side of the middle.
  const int centre = (neck->GetStringY(1, 0) + neck->GetStringY(6, 0)) / 2;
  // With six strings the middle lies between strings 3 and 4. One gap up or down therefore lands
  // between strings 2 and 3 or between 4 and 5, where no string hides the disc. The three rows of
  // slack on each side allow for rounding.
  const int gap = neck->GetStringY(2, 0) - neck->GetStringY(1, 0);
  const QImage& b = neck->BackBuffer;
  EXPECT_EQ(CountInColumn(b, neck->CellX(12), centre - 2, centre + 2, dot), 0)
      << "nothing at the middle";
  EXPECT_GT(CountInColumn(b, neck->CellX(12), centre - gap - 3, centre - gap + 3, dot), 0);
  EXPECT_GT(CountInColumn(b, neck->CellX(12), centre + gap - 3, centre + gap + 3, dot), 0);

  // One block at the twelfth fret, covering the middle.
  neck->SetDotStyle(5);
  neck->Render();
  // The line of fret 11 ends at FretX + 3, so eight pixels to the right is clear of it and already
  // inside the block.
  const int x12 = neck->FretX(11) + 8;
  EXPECT_GT(CountInColumn(b, x12, centre - 3, centre + 3, dot), 0);
  EXPECT_EQ(count(neck->FretX(11) + 2), 0) << "blocks are inset from the fret lines";
}

TEST_F(NeckRenderTest, DotStyleChangeRepaintsWithTheNewDotsOnly) {
  TAxe* neck = Neck(600, 140);
  neck->LoadInstrument(Guitar(22));
  host_->show();
  const QImage round = neck->grab().toImage();
  const int requests = neck->RepaintRequests();
  // The setter must ask for exactly one repaint. The grab that follows paints at once, so the test
  // need not wait for the event loop to serve that request.
  neck->SetDotStyle(10);
  EXPECT_EQ(neck->RepaintRequests(), requests + 1);
  const QImage edge = neck->grab().toImage();
  // Every changed pixel lies in a column of a dotted fret's cell.
  for (int y = 0; y < 140; ++y)
    for (int x = 0; x < 600; ++x) {
      if (round.pixel(x, y) == edge.pixel(x, y)) continue;
      bool in_cell = false;
      // These are the dotted frets of the default guitar. Both bounds are strict, so a change in
      // the column of FretX itself also fails.
      for (int f : {3, 5, 7, 9, 12, 15, 17, 19, 21})
        in_cell = in_cell || (x > neck->FretX(f - 1) && x < neck->FretX(f));
      ASSERT_TRUE(in_cell) << x << "," << y;
    }
  // Without this the loop above would pass just as well if style 10 changed nothing.
  EXPECT_NE(round, edge);
}

TEST_F(NeckRenderTest, MissingAndUnregisteredWoodsLeaveAWhiteBoard) {
  struct TCase {
    const char* skin;
    bool white;
  };
  // An unknown name leaves the board white. The name in capitals must show the same pixels as the
  // wood found under dark01, so letter case does not matter.
  for (const TCase& c : {TCase{"nosuchwood", true}, TCase{"DARK01", false}}) {
    TAxe* neck = Neck(600, 140);
    neck->SkinName = c.skin;
    neck->LoadInstrument(Guitar(22));
    neck->Render();
    const QImage& b = neck->BackBuffer;
    const int x = neck->CellX(2);
    const int y = neck->Board.top() + 1;
    EXPECT_EQ(Rgb(b, x, y) == kWhite, c.white) << c.skin;
    // Checked for both cases: even a skin without a wood gets the binding of a dark one.
    EXPECT_EQ(Rgb(b, x, neck->Board.top()), TScanColor::Rgba(228, 217, 111)) << "counts as dark";
    if (!c.white) {
      TScanColor expected = FindWood("dark01")->GetScanLine(1)[x];
      expected.a = 255;
      EXPECT_EQ(Rgb(b, x, y), expected);
    }
  }
}

TEST_F(NeckRenderTest, FretlessBlackWoodHasLinesAndNoShadows) {
  TAxe* neck = Neck(600, 140);
  TOrvInstrument* bass = FretlessBlack();
  neck->LoadInstrument(bass);
  neck->Render();
  const QImage& b = neck->BackBuffer;
  const int y = neck->Board.top() + 1;
  const TScanColor black = TScanColor::Rgba(8, 8, 8);
  const TScanColor line = TScanColor::Rgba(70, 70, 70);
  EXPECT_EQ(Rgb(b, neck->CellX(2), y), black);
  // Here a fret is a single column exactly at FretX, unlike the six-pixel pattern of a fretted
  // neck.
  EXPECT_EQ(Rgb(b, neck->FretX(3), y), line) << "one pixel at the fret";
  EXPECT_EQ(Rgb(b, neck->FretX(3) + 1, y), black);
  EXPECT_EQ(Rgb(b, neck->FretX(3) - 1, y), black);
  // The twelfth fret gets a double line: w at FretX - (w*w + g)/2, then g apart.
  const int x12 = neck->FretX(12) - (1 + 2) / 2;
  // With w = 1 and g = 2 the offset is 3 / 2 = 1 in whole numbers. The lines fall on FretX(12) - 1
  // and, w + g = 3 further on, on FretX(12) + 2, with black between them.
  EXPECT_EQ(Rgb(b, x12, y), line);
  EXPECT_EQ(Rgb(b, x12 + 1, y), black);
  EXPECT_EQ(Rgb(b, x12 + 3, y), line);
  // No shadow darkens the black board next to a string.
  const TStringMetrics& s2 = *neck->Strings().At(2);
  for (int r = s2.Bottom + 2; r < s2.Bottom + 10; ++r) {
    // On a narrow gap the probe would run into string 3, whose own pixels are not those of the
    // board.
    if (r >= neck->Strings().At(3)->Top) break;
    EXPECT_EQ(Rgb(b, neck->CellX(2), r), black) << r;
  }
}

TEST_F(NeckRenderTest, BanjoShowsTheOutsideBesideTheShortString) {
  TAxe* neck = Neck(600, 140);
  neck->LoadInstrument(Banjo());
  neck->Render();
  const QImage& b = neck->BackBuffer;
  const int g = neck->GetStringY(2, 0) - neck->GetStringY(1, 0);
  // The cut starts three fifths of a string gap below string 4. For a gap of 16 that is 48 / 5 = 9
  // rows.
  const int cut_top = neck->GetStringY(4, 0) + 3 * g / 5;
  const int cut_height = neck->Board.bottom() - cut_top + 1;
  const int x = neck->CellX(2);
  for (int y = cut_top; y <= neck->Board.bottom(); ++y) {
    // The cut shows the rows that lie one cut height further down, so its first row matches the
    // first row below the board. The image has just ten rows there, so from the eleventh row of
    // the cut on white is expected.
    const int from = y + cut_height;
    const TScanColor outside = from < b.height() ? Rgb(b, x, from) : kWhite;
    ASSERT_EQ(Rgb(b, x, y), outside) << y;
  }
  // Past the fifth fret the board is whole: not what the cut would show there.
  const int y = neck->Board.bottom() - 1;
  const int from = y + cut_height;
  const TScanColor outside = from < b.height() ? Rgb(b, neck->CellX(7), from) : kWhite;
  EXPECT_NE(Rgb(b, neck->CellX(7), y), outside);
}

TEST_F(NeckRenderTest, HoverCursorsRedRingAndNoteBox) {
  TAxe* neck = Neck(600, 140);
  neck->LoadInstrument(Guitar(22));
  // NoteX and GetStringY are needed before the first Render, so the geometry is brought up to date
  // by hand.
  neck->UpdateGeometry();
  const QPoint point(neck->NoteX(5), neck->GetStringY(3, 5));
  neck->HoverString = 3;
  neck->HoverFret = 5;
  neck->HoverBox = QRect(point - QPoint(10, 10), point + QPoint(10, 10));
  const QImage& b = neck->BackBuffer;
  const TScanColor red = TScanColor::Rgba(255, 0, 0);
  // Both corners of the box belong to it, so corners 10 pixels to either side put the centre
  // exactly on the point.
  const QPoint c = neck->HoverBox.center();

  // Style 0 draws no cursor even though a string, a fret and a box are set.
  neck->CursorStyle = 0;
  neck->Render();
  EXPECT_FALSE(neck->HoverDrawn);

  neck->CursorStyle = 2;
  neck->Render();
  EXPECT_TRUE(neck->HoverDrawn);
  // Dots at twelve, three, six and nine o'clock, 13 pixels out; none inside.
  EXPECT_EQ(Rgb(b, c.x(), c.y() - 13), red);
  EXPECT_EQ(Rgb(b, c.x() + 13, c.y()), red);
  EXPECT_EQ(Rgb(b, c.x(), c.y() + 13), red);
  EXPECT_EQ(Rgb(b, c.x() - 13, c.y()), red);
  EXPECT_NE(Rgb(b, c.x(), c.y()), red);

  neck->CursorStyle = 3;
  neck->Render();
  EXPECT_TRUE(neck->HoverDrawn);
  // Counts over an area of 51 x 31 pixels around the centre. The limits are low because the note
  // text covers part of the yellow.
  int yellow = 0;
  int border = 0;
  for (int y = c.y() - 15; y <= c.y() + 15; ++y)
    for (int x = c.x() - 25; x <= c.x() + 25; ++x) {
      yellow += Rgb(b, x, y) == TScanColor::Rgba(255, 255, 0) ? 1 : 0;
      border += Rgb(b, x, y) == red ? 1 : 0;
    }
  EXPECT_GT(yellow, 20);
  EXPECT_GT(border, 20);
  SaveForViewing(b, "neck_hover_box");
}

TEST_F(NeckRenderTest, AFingerIsASkinColouredCapsuleAtItsFret) {
  TAxe* neck = Neck(600, 140);
  neck->LoadInstrument(Guitar(22));
  TAxeFingers& hand = neck->Fingers();
  hand.Visible = true;
  TFingerInfo& f = *hand.GetFinger(2);
  f.String = 3;
  f.Fret = 5;
  f.Span = 1;
  // Full opacity, so that the capsule's colour can be compared exactly further down.
  f.Alpha = 255;
  // Visible holds for the whole hand, so the other three fingers have to be put out of sight one
  // by one.
  for (int i : {1, 3, 4}) hand.GetFinger(i)->Alpha = 1;  // hidden
  neck->Render();
  const QImage& b = neck->BackBuffer;
  // Render writes the tip and knuckle positions back into the finger, and f refers to that same
  // finger.
  EXPECT_EQ(f.TipX, neck->NoteX(5));
  EXPECT_EQ(f.TipY, neck->GetStringY(3, 5));
  EXPECT_GT(f.KnuckleY, f.TipY) << "the hand lies below the board";
  // Halfway between knuckle and tip the sample is well inside the capsule, away from its ends.
  const int mx = (f.KnuckleX + f.TipX) / 2;
  const int my = (f.KnuckleY + f.TipY) / 2;
  EXPECT_EQ(Rgb(b, mx, my), TScanColor::Rgba(244, 164, 96));
  SaveForViewing(b, "neck_finger");
}

TEST_F(NeckRenderTest, MarkCellsTakeTheirSizeFromTheNeck) {
  struct TCase {
    int width, cell, font;
  };
  // 130 / 7 = 18 unless the 13th fret's cell is narrower.
  for (const TCase& c : {TCase{600, 18, 11}, TCase{300, 11, 7}}) {
    TAxe* neck = Neck(c.width, 130);
    neck->LoadInstrument(Guitar(22));
    neck->UpdateGeometry();
    TAxeScanLines surface(neck, neck->BackBuffer);
    // The difference is made positive because a mirrored view counts its frets from right to left.
    // At width 600 the height decides and gives 18; at width 300 the narrower fret cell gives 11.
    surface.SetMarkCellSize(130, 6, std::abs(neck->FretX(13) - neck->FretX(12)));
    EXPECT_EQ(surface.CellWidth, c.cell) << c.width;
    EXPECT_EQ(surface.CellHeight, c.cell);
    EXPECT_EQ(surface.LabelFontSize, c.font);
  }
}

TEST_F(NeckRenderTest, SpecsShowAScaleWithChordTonesAndAHand) {
  TAxe* neck = Neck(900, 170);
  neck->LoadInstrument(Guitar(22));
  neck->UpdateGeometry();
  // The first part, between the two UTF-8 quotation marks, gives the scale with its chord. The
  // part in square brackets gives the hand, which must be visible at the end.
  neck->SetMarks(
      "\xC2\xABS=1,K=0,A=0,T=1,C=R0N4N7\xC2\xBB"
      "[,E=1,F1S=2,F1F=1,F1P=1,F2S=4,F2F=2,F2P=1,F3S=5,F3F=3,F3P=1]");
  neck->Render();
  const QImage image = neck->BackBuffer.copy();
  SaveForViewing(image, "neck_c_major_hand");
  // Looks at 17 x 17 = 289 pixels around a note, so the limit of 20 leaves room for a label on top
  // of the mark.
  const auto count_near = [&](int string_no, int fret, TScanColor c) {
    const QPoint p(neck->NoteX(fret), neck->GetStringY(string_no, fret));
    int n = 0;
    for (int y = p.y() - 8; y <= p.y() + 8; ++y)
      for (int x = p.x() - 8; x <= p.x() + 8; ++x) n += Rgb(image, x, y) == c ? 1 : 0;
    return n;
  };
  // C on string 3, fret 5 is a red chord root; E on string 1 at fret 12 a yellow chord tone.
  EXPECT_GT(count_near(3, 5, TScanColor::Rgba(255, 0, 0)), 20);
  EXPECT_GT(count_near(1, 12, TScanColor::Rgba(255, 255, 0)), 20);
  EXPECT_TRUE(neck->Fingers().IsVisible());
}

TEST_F(NeckRenderTest, MarkCellsDrawShapesLabelsAndHighlights) {
  TAxe* neck = Neck(600, 130);
  neck->LoadInstrument(Guitar(22));
  neck->UpdateGeometry();
  const TScanColor blue = TScanColor::Rgba(0, 0, 255);
  // Sets the grid and then each field that the cases vary, so nothing carries over from the case
  // before. It returns a copy because the next call draws into the same buffer.
  auto render_cell = [&](int kind, int naming, uint8_t flags) {
    neck->Marks().SetGrid(6, 0, 22);
    TMarkCell& cell = *neck->Marks().GetCell(3, 5);
    cell.Kind = kind;
    cell.ColorD = blue;
    cell.Naming = naming;
    cell.Degree = 0;
    cell.Flags = flags;
    neck->Render();
    return neck->BackBuffer.copy();
  };
  const QPoint p(neck->NoteX(5), neck->GetStringY(3, 5));
  const QRect area(p - QPoint(14, 14), p + QPoint(14, 14));
  const auto count = [&](const QImage& image, TScanColor c) {
    int n = 0;
    for (int y = area.top(); y <= area.bottom(); ++y)
      for (int x = area.left(); x <= area.right(); ++x) n += Rgb(image, x, y) == c ? 1 : 0;
    return n;
  };
  // Naming 3 writes a label on the mark and naming 2 leaves it plain, so the two discs differ by
  // the label alone.
  const QImage disc_named = render_cell(1, 3, 0);
  EXPECT_TRUE(neck->MarkBounds.isNull()) << "a render alone does not publish the bounds";
  const QImage disc_plain = render_cell(1, 2, 0);
  EXPECT_GT(count(disc_plain, blue), 50);
  EXPECT_LT(count(disc_named, blue), count(disc_plain, blue)) << "the label covers part of it";
  const QImage question = render_cell(10, 3, 0);
  EXPECT_EQ(count(question, blue), 0) << "kind 10 has no shape";
  EXPECT_NE(question, render_cell(0, 3, 0)) << "but its question mark";
  // The highlight box, yellow at opacity 180, reaches a quarter cell beyond.
  const QImage plain = render_cell(1, 2, 0);
  const QImage lit = render_cell(1, 2, 2);
  // At this height a mark cell is 18 wide, so its edge is 9 from the centre and the highlight
  // reaches 18 / 4 = 4 further. Three pixels past the edge is inside the highlight but outside the
  // cell.
  const int x = p.x() - 9 - 3;
  const TScanColor before = Rgb(plain, x, p.y());
  const TScanColor after = Rgb(lit, x, p.y());
  EXPECT_NE(after, TScanColor::Rgba(255, 255, 0));
  EXPECT_GE(after.r, before.r);
  EXPECT_GT(after.g, before.g);
  // Yellow has no blue, and at opacity 180 of 255 at most 75 of the old blue remains, even on
  // white.
  EXPECT_LT(after.b, 120);

  // Painting through the widget is what publishes MarkBounds, which the renders above left empty.
  host_->show();
  neck->grab();
  EXPECT_TRUE(neck->MarkBounds.contains(p));
}

// Makes pictures to be judged by eye. The only check is that each neck has a back buffer at all.
TEST_F(NeckRenderTest, NecksForAPersonToLookAt) {
  struct TCase {
    const char* name;
    const char* skin;
    int view;
  };
  const TCase cases[] = {{"neck_guitar_rosewood", "rosewood01", 0},
                         {"neck_guitar_maple", "maple01", 0},
                         {"neck_bass_walnut", "walnut01", 1},
                         {"neck_banjo", "cherry01", 0},
                         {"neck_fretless_black", "dark01", 0}};
  for (const TCase& c : cases) {
    TAxe* neck = Neck(1000, 180);
    neck->SkinName = c.skin;
    neck->SetView(c.view);
    const std::string name = c.name;
    // The instrument is chosen by a word in the picture's name, and a name without such a word
    // gets the guitar. Renaming a case can therefore change what it draws.
    TOrvInstrument* instrument = name.find("bass") != std::string::npos       ? Bass()
                                 : name.find("banjo") != std::string::npos    ? Banjo()
                                 : name.find("fretless") != std::string::npos ? FretlessBlack()
                                                                              : Guitar(22);
    neck->LoadInstrument(instrument);
    if (name == "neck_guitar_rosewood") {
      neck->Strings().AddBend(3, 7, 150);
      neck->Strings().AddBend(1, 5, 12);
      TAxeFingers& hand = neck->Fingers();
      hand.Visible = true;
      // Finger 1 lands on string 1 at fret 5 and finger 2 on string 3 at fret 7, the places of the
      // two bends above. The first place also carries the mark, so the overlaps can be seen.
      const int frets[4] = {5, 7, 7, 8};
      const int strings[4] = {1, 3, 2, 4};
      for (int i = 1; i <= 4; ++i) {
        hand.GetFinger(i)->Fret = frets[i - 1];
        hand.GetFinger(i)->String = strings[i - 1];
        hand.GetFinger(i)->Span = i == 4 ? 0 : 1;
      }
      TMarkCell& mark = *neck->Marks().GetCell(1, 5);
      mark.Kind = 1;
      mark.ColorD = TScanColor::Rgba(255, 255, 0);
      mark.Degree = 5;
      neck->CursorStyle = 2;
      neck->HoverString = 6;
      neck->HoverFret = 3;
      // The hover box needs positions before the neck has been rendered for the first time.
      neck->UpdateGeometry();
      const QPoint p(neck->NoteX(3), neck->GetStringY(6, 0));
      neck->HoverBox = QRect(p - QPoint(10, 10), p + QPoint(10, 10));
    }
    neck->Render();
    SaveForViewing(neck->BackBuffer, c.name);
    EXPECT_FALSE(neck->BackBuffer.isNull());
  }
}

}  // namespace
}  // namespace orv
