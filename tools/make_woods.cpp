// Draws the wood pictures of the neck's board: grain stripes along the
// picture with a little noise, tileable both ways, 512 x 128, saved as JPEG.
// Every run with the same seed gives the same pictures.
//
// make_woods <output folder>   (writes <folder>/img/wood/<name>.jpg)

#include <QImage>
#include <QString>
#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <numbers>
#include <string>
#include <vector>

namespace {

constexpr int kWidth = 512;
constexpr int kHeight = 128;
constexpr uint32_t kSeed = 20261212;

struct TWoodLook {
  const char* name;
  std::array<int, 3> light;  // between the stripes
  std::array<int, 3> dark;   // the stripes
  int stripes;               // dark stripes across the height
  double waviness;           // how far the stripes wander, in stripe widths
  double figure;             // strength of the cross figure (maple flame)
};

constexpr TWoodLook kWoods[] = {
    {"maple01", {238, 214, 166}, {214, 182, 124}, 7, 0.35, 0.10},
    {"maple02", {242, 224, 184}, {222, 194, 142}, 9, 0.25, 0.22},
    {"beech01", {228, 192, 152}, {202, 160, 118}, 11, 0.30, 0.04},
    {"rosewood01", {104, 60, 40}, {50, 26, 18}, 9, 0.45, 0.0},
    {"wood03", {126, 70, 42}, {76, 38, 22}, 8, 0.40, 0.0},
    {"wood05", {112, 48, 34}, {62, 22, 16}, 10, 0.35, 0.0},
    {"walnut01", {104, 76, 54}, {58, 40, 28}, 7, 0.50, 0.0},
    {"cherry01", {158, 78, 46}, {110, 48, 28}, 8, 0.30, 0.02},
    {"wood04", {90, 60, 46}, {44, 28, 22}, 12, 0.40, 0.0},
    {"wood06", {136, 62, 52}, {84, 32, 28}, 9, 0.35, 0.0},
    {"dark01", {34, 28, 26}, {12, 10, 10}, 8, 0.40, 0.0},
};

// A small deterministic hash of a lattice point and the seed.
uint32_t Hash(uint32_t x, uint32_t y, uint32_t salt) {
  uint32_t h = x * 374761393u + y * 668265263u + salt * 2246822519u + kSeed;
  h = (h ^ (h >> 13)) * 1274126177u;
  return h ^ (h >> 16);
}

double Lattice(int x, int y, int cells_x, int cells_y, uint32_t salt) {
  const uint32_t wx = static_cast<uint32_t>(((x % cells_x) + cells_x) % cells_x);
  const uint32_t wy = static_cast<uint32_t>(((y % cells_y) + cells_y) % cells_y);
  return (Hash(wx, wy, salt) & 0xFFFF) / 65535.0;
}

// Smooth noise 0..1 that repeats across the picture: a wrapped lattice of
// Cells_x by Cells_y cells with eased interpolation.
double TiledNoise(double u, double v, int cells_x, int cells_y, uint32_t salt) {
  const double x = u * cells_x;
  const double y = v * cells_y;
  const int x0 = static_cast<int>(std::floor(x));
  const int y0 = static_cast<int>(std::floor(y));
  const double fx = x - x0;
  const double fy = y - y0;
  const double sx = fx * fx * (3 - 2 * fx);
  const double sy = fy * fy * (3 - 2 * fy);
  const double a = Lattice(x0, y0, cells_x, cells_y, salt);
  const double b = Lattice(x0 + 1, y0, cells_x, cells_y, salt);
  const double c = Lattice(x0, y0 + 1, cells_x, cells_y, salt);
  const double d = Lattice(x0 + 1, y0 + 1, cells_x, cells_y, salt);
  return (a + (b - a) * sx) + ((c + (d - c) * sx) - (a + (b - a) * sx)) * sy;
}

QImage DrawWood(const TWoodLook& look, uint32_t salt) {
  QImage image(kWidth, kHeight, QImage::Format_RGB32);
  constexpr double kTau = 2 * std::numbers::pi;
  for (int y = 0; y < kHeight; ++y) {
    auto* row = reinterpret_cast<QRgb*>(image.scanLine(y));
    for (int x = 0; x < kWidth; ++x) {
      const double u = static_cast<double>(x) / kWidth;
      const double v = static_cast<double>(y) / kHeight;
      // Stripes along the picture that wander up and down; every term
      // repeats after one width and one height.
      const double wander =
          look.waviness * (std::sin(kTau * (u + v)) + 0.6 * std::sin(kTau * (3 * u + 0.17)) +
                           1.6 * (TiledNoise(u, v, 4, 2, salt) - 0.5));
      const double phase = look.stripes * v + wander;
      const double stripe = 0.5 + 0.5 * std::cos(kTau * phase);
      const double fine = TiledNoise(u, v, 64, 32, salt + 1);
      const double pores = TiledNoise(u, v, 256, 64, salt + 2);
      const double flame = look.figure * std::sin(kTau * (24 * u + 2 * v));
      double t = std::pow(stripe, 1.6) * 0.8 + 0.25 * fine + 0.15 * pores + flame - 0.12;
      t = std::clamp(t, 0.0, 1.0);
      int rgb[3];
      for (int ch = 0; ch < 3; ++ch)
        rgb[ch] =
            static_cast<int>(std::lround(look.light[ch] + (look.dark[ch] - look.light[ch]) * t));
      row[x] =
          qRgb(std::clamp(rgb[0], 0, 255), std::clamp(rgb[1], 0, 255), std::clamp(rgb[2], 0, 255));
    }
  }
  return image;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: make_woods <output folder>\n");
    return 2;
  }
  const std::filesystem::path folder = std::filesystem::path(argv[1]) / "img" / "wood";
  std::error_code ec;
  std::filesystem::create_directories(folder, ec);
  if (ec) {
    std::fprintf(stderr, "make_woods: cannot create %s: %s\n", folder.c_str(),
                 ec.message().c_str());
    return 1;
  }
  uint32_t salt = 1;
  for (const TWoodLook& look : kWoods) {
    const std::filesystem::path file = folder / (std::string(look.name) + ".jpg");
    const QImage image = DrawWood(look, salt);
    salt += 7;
    if (!image.save(QString::fromStdString(file.string()), "JPG", 85)) {
      std::fprintf(stderr, "make_woods: cannot write %s\n", file.c_str());
      return 1;
    }
  }
  std::printf("make_woods: %zu woods written to %s\n", std::size(kWoods), folder.c_str());
  return 0;
}
