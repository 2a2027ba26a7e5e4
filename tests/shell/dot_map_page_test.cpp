/*
 * Packs a small picture and its dot list into a resource database, expands a tag that names both,
 * and follows the resulting stream number to the finished PNG.
 */
#include <gtest/gtest.h>

#include <QImage>
#include <filesystem>
#include <fstream>
#include <string>

#include "drawing/DotMaps.h"
#include "foundation/AppStrings.h"
#include "foundation/ResourcePacker.h"
#include "foundation/Resources.h"
#include "shell/PageImages.h"
#include "tests/support/TestEnvironment.h"

namespace orv {
namespace {

namespace fs = std::filesystem;

// A page text with a dot map, as the catalogue and the page renderer expand
// it, shows its picture through the page images; a number that names nothing
// gives no picture.
TEST(DotMapPage, ThePictureOfAnExpandedTagReachesThePageImages) {
  const fs::path src = test::TestHome() / "dotmap_page" / "src";
  fs::create_directories(src);
  QImage base(30, 20, QImage::Format_RGB32);
  base.fill(Qt::white);
  ASSERT_TRUE(base.save(QString::fromStdString((src / "neck.png").string()), "PNG"));
  // The unnamed stream closes at the end of this statement, so the text is on disk before the
  // folder is collected.
  std::ofstream(src / "neck_dots.xml")
      << "<dotmap><dots><d1 x=\"15\" y=\"10\"><eng>Root</eng></d1></dots></dotmap>";
  std::vector<TResourceEntry> entries;
  std::string error;
  ASSERT_TRUE(CollectResourceFiles(src.string(), {}, entries, error)) << error;
  TResourcePackOptions plain;
  plain.compress_index = false;
  const std::string index = (src.parent_path() / "common.dbx").string();
  ASSERT_TRUE(WriteResourceDatabase(entries, index, plain, error)) << error;
  TResources store(index);
  Resources = &store;
  InstallDotMaps();

  const std::string page = ExpandDotMapsHook("<dotmap img=neck.png dotmap=neck_dots.xml>");
  // Both globals are cleared before the next assertion, since a failed one returns at once and
  // would leave Resources pointing at the destroyed local store.
  Resources = nullptr;
  SetDotMapExpander(nullptr);
  const size_t start = page.find("src=\"");
  ASSERT_NE(start, std::string::npos) << page;
  // The 5 skips src=" so the value runs up to its closing quote.
  const std::string source = page.substr(start + 5, page.find('"', start + 5) - start - 5);
  ASSERT_TRUE(source.starts_with("Stream=")) << source;
  QByteArray bytes;
  ASSERT_TRUE(LoadHtmlImage(source, bytes));
  const QImage picture = QImage::fromData(bytes, "PNG");
  EXPECT_EQ(picture.size(), base.size());
  // The base is all white and this pixel lies 6 above the dot's centre at (15, 10), so another
  // colour here proves that something was drawn.
  EXPECT_NE(picture.pixel(15, 4), qRgb(255, 255, 255));
  EXPECT_FALSE(
      LoadHtmlImage("Stream=" + std::to_string(std::stoull(source.substr(7)) + 1000000), bytes));
}

}  // namespace
}  // namespace orv
