/*
 * Checks the wood pictures in the built resource store, then how the wood cache copes with a store
 * that holds a damaged one. The second test packs a small store of its own, points the global
 * Resources at it and lets a new neck load the woods before reading pixels from its back buffer.
 * The cache and that global outlive a test, so the test empties the cache before and after and
 * clears the pointer at the end.
 */
#include <gtest/gtest.h>

#include <QByteArray>
#include <QImage>
#include <QWidget>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>

#include "drawing/ScanLines.h"
#include "foundation/ResourcePacker.h"
#include "foundation/Resources.h"
#include "instruments/Axe.h"
#include "instruments/InstrumentDocs.h"
#include "instruments/Woods.h"
#include "tests/support/TestEnvironment.h"

namespace fs = std::filesystem;

namespace orv {
namespace {

// Mean difference of the grey levels of two columns (or two rows).
double MeanDifference(const QImage& image, bool columns, int a, int b) {
  const int n = columns ? image.height() : image.width();
  double sum = 0;
  for (int i = 0; i < n; ++i) {
    const QColor p = columns ? image.pixelColor(a, i) : image.pixelColor(i, a);
    const QColor q = columns ? image.pixelColor(b, i) : image.pixelColor(i, b);
    sum += std::abs(p.red() - q.red()) + std::abs(p.green() - q.green()) +
           std::abs(p.blue() - q.blue());
  }
  // Three channels per pixel, so the result is on the 0 to 255 scale: two columns that differ by 3
  // in red alone give 1.
  return sum / (3.0 * n);
}

TEST(Woods, TheBuildCarriesElevenTileableWoods) {
  TResources store({}, ORV_BIN_DIR);
  ASSERT_TRUE(store.IsOpen());
  ASSERT_EQ(RegisteredWoods().size(), 11u);
  for (const std::string& name : RegisteredWoods()) {
    const std::string bytes = store.GetText("resources:img/wood/" + name + ".jpg");
    // The length is passed explicitly because JPEG data contains zero bytes.
    const QImage image = QImage::fromData(QByteArray(bytes.data(), qsizetype(bytes.size())), "JPG");
    ASSERT_FALSE(image.isNull()) << name;
    EXPECT_EQ(image.size(), QSize(512, 128)) << name;
    // Opposite edges join about as well as neighbouring columns and rows.
    const double across = MeanDifference(image, true, 0, image.width() - 1);
    // The first two columns serve as the yardstick for the seam. If they differ by 3, the outer
    // edges must differ by less than 10; the added 4 leaves room where neighbours are almost
    // equal.
    const double beside = MeanDifference(image, true, 0, 1);
    EXPECT_LT(across, 2 * beside + 4) << name;
    const double down = MeanDifference(image, false, 0, image.height() - 1);
    const double below = MeanDifference(image, false, 0, 1);
    EXPECT_LT(down, 2 * below + 4) << name;
  }
}

// A store of Files (relative name -> bytes) in a fresh folder.
std::string PackStore(const std::string& folder_name,
                      const std::vector<std::pair<std::string, std::string>>& files) {
  const fs::path root = test::TestHome() / folder_name;
  // Files left by an earlier run would otherwise be packed too.
  fs::remove_all(root);
  for (const auto& [name, bytes] : files) {
    fs::create_directories((root / "in" / name).parent_path());
    // The temporary stream closes at the end of the statement, so each file is complete before the
    // folder is collected.
    std::ofstream(root / "in" / name, std::ios::binary) << bytes;
  }
  std::vector<TResourceEntry> entries;
  std::string error;
  // EXPECT rather than ASSERT, since ASSERT cannot be used in a function that returns a value.
  EXPECT_TRUE(CollectResourceFiles((root / "in").string(), {}, entries, error)) << error;
  TResourcePackOptions options;
  options.compress_index = false;
  const std::string index = (root / "common.dbx").string();
  EXPECT_TRUE(WriteResourceDatabase(entries, index, options, error)) << error;
  return index;
}

TEST(Woods, ACorruptPictureIsLeftOutAndTheOthersLoad) {
  TResources built({}, ORV_BIN_DIR);
  // A real picture from the build, so that only the rosewood entry, 600 letters x, fails to
  // decode.
  const std::string maple = built.GetText("resources:img/wood/maple01.jpg");
  ASSERT_FALSE(maple.empty());
  const std::string index =
      PackStore("corrupt_woods", {{"img/wood/maple01.jpg", maple},
                                  {"img/wood/rosewood01.jpg", std::string(600, 'x')},
                                  {"notes/readme.txt", std::string(200, 'n')}});
  TResources store(index);
  ASSERT_TRUE(store.IsOpen());

  // Without a store nothing is cached, so a later neck still loads the woods.
  FreeWoods();
  RegisterWoods();
  EXPECT_EQ(FindWood("maple01"), nullptr);

  Resources = &store;
  QWidget host;
  host.resize(400, 120);
  // Creating the neck is what loads the woods from the store now set. The host owns it and deletes
  // it.
  auto* neck = new TAxe(&host);
  neck->setGeometry(0, 0, 400, 120);
  EXPECT_NE(FindWood("maple01"), nullptr);
  EXPECT_NE(FindWood("Maple01.JPG"), nullptr) << "names are compared without case or extension";
  // Present in the store but not decodable, so it is looked up like a wood that does not exist.
  EXPECT_EQ(FindWood("rosewood01"), nullptr);
  EXPECT_EQ(FindWood("beech01"), nullptr) << "missing from this store";

  // The rosewood neck still draws: a white board with its binding.
  TOrvInstruments file;
  auto* guitar = dynamic_cast<TOrvInstrument*>(file.AddChild("Guitar"));
  guitar->LoadDefault(19);
  neck->LoadInstrument(guitar);
  // Called directly, as the host is never shown, to fill the back buffer.
  neck->Render();
  const QImage& b = neck->BackBuffer;
  // The binding is the board's top row and the white board starts one row below it.
  EXPECT_EQ(b.pixelColor(neck->CellX(2), neck->Board.top() + 1), QColor(255, 255, 255));
  EXPECT_EQ(b.pixelColor(neck->CellX(2), neck->Board.top()), QColor(228, 217, 111));

  // A freed cache leaves no picture registered as a live surface.
  FreeWoods();
  // rfind from position 0 returns 0 only for a name that starts with "wood.".
  for (const auto& entry : ScanLinesRegistry()) EXPECT_NE(entry.first.rfind("wood.", 0), 0u);
  // The store is a local of this test, so the global must not keep pointing at it.
  Resources = nullptr;
}

}  // namespace
}  // namespace orv
