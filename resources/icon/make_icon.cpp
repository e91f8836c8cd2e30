// Draws the program's icon, a game controller on a transparent ground, and
// writes it as the Windows icon (one 48 x 48 image, 256-colour palette) and as
// PNGs of 48, 64 and 128 pixels for the Linux desktop's icon theme (and of 192
// for the web page's manifest, the least a browser installs a page with). The
// picture is drawn on a 48-unit grid and sampled at each size. The files are
// committed; rerun after a change to the picture:
//
//   cmake --build --preset linux --target icon
//
// With --check in front of the folder it writes nothing and fails when the
// files there differ, byte for byte, from what it would write (the same
// picture gives the same bytes every time; another Qt or zlib may encode the
// PNGs differently, and then a rerun here writes them anew).

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include <QBuffer>
#include <QImage>
#include <QImageWriter>

namespace {

constexpr int SIZE = 48;  // the grid the picture is drawn on, and the Windows icon's size
constexpr int PNG_SIZES[] = {48, 64, 128, 192};
constexpr int SUBSAMPLES = 4;  // per pixel side: shapes are judged by area covered

using Bytes = std::vector<std::uint8_t>;

std::size_t At(int row, int column, int size = SIZE) { return static_cast<std::size_t>(row * size + column); }

struct Colour {
  std::uint8_t r, g, b;
};

// Palette index 0 is the (masked) ground; the rest are the picture's colours.
enum Ink : std::uint8_t { GROUND, OUTLINE, BODY, BODY_LIGHT, PAD, BUTTON_A, BUTTON_B, BUTTON_X,
                          BUTTON_Y, MIDDLE, INK_COUNT };
constexpr std::array<Colour, INK_COUNT> PALETTE{{
    {0, 0, 0},        // ground
    {24, 26, 32},     // outline
    {72, 78, 92},     // body
    {112, 120, 138},  // upper half of the body
    {200, 204, 212},  // d-pad
    {60, 180, 75},    // buttons: green, red, blue, yellow
    {220, 50, 47},
    {38, 110, 210},
    {240, 190, 40},
    {150, 156, 168},  // select and start
}};

double Distance(double x, double y, double cx, double cy) { return std::hypot(x - cx, y - cy); }

// Inside the controller's silhouette, grown by margin: a bar with round ends
// and two round grips hanging from it.
bool InBody(double x, double y, double margin) {
  const bool bar = x >= 13 - margin && x <= 35 + margin && y >= 13 - margin && y <= 29 + margin;
  const bool leftEnd = Distance(x, y, 13, 21) <= 8 + margin;
  const bool rightEnd = Distance(x, y, 35, 21) <= 8 + margin;
  const bool leftGrip = Distance(x, y, 11, 30) <= 7.5 + margin;
  const bool rightGrip = Distance(x, y, 37, 30) <= 7.5 + margin;
  return bar || leftEnd || rightEnd || leftGrip || rightGrip;
}

Ink InkAt(double x, double y) {
  if (!InBody(x, y, 1.5)) return GROUND;
  if (!InBody(x, y, 0)) return OUTLINE;
  // D-pad: a light cross with a dark rim, on the left.
  const double px = std::fabs(x - 13), py = std::fabs(y - 21);
  auto inCross = [&](double halfWidth, double halfLength) {
    return (px <= halfWidth && py <= halfLength) || (py <= halfWidth && px <= halfLength);
  };
  if (inCross(1.6, 5)) return PAD;
  if (inCross(2.6, 6)) return OUTLINE;
  // Four buttons in a diamond on the right.
  const struct { double cx, cy; Ink ink; } buttons[] = {
      {35, 25.5, BUTTON_A}, {39.5, 21, BUTTON_B}, {30.5, 21, BUTTON_X}, {35, 16.5, BUTTON_Y}};
  for (const auto& button : buttons) {
    const double d = Distance(x, y, button.cx, button.cy);
    if (d <= 2.0) return button.ink;
    if (d <= 2.8) return OUTLINE;
  }
  // Select and start between them.
  for (double cx : {21.0, 27.0}) {
    if (std::fabs(x - cx) <= 1.8 && std::fabs(y - 22) <= 0.9) return MIDDLE;
  }
  return y < 20 ? BODY_LIGHT : BODY;
}

using Pixels = std::vector<Ink>;

// The picture at size x size pixels, top row first: each pixel takes the ink
// covering most of it.
Pixels Draw(int size) {
  Pixels pixels(static_cast<std::size_t>(size * size), GROUND);
  const double scale = static_cast<double>(SIZE) / size;
  for (int row = 0; row < size; ++row) {
    for (int column = 0; column < size; ++column) {
      std::array<int, INK_COUNT> votes{};
      for (int sy = 0; sy < SUBSAMPLES; ++sy) {
        for (int sx = 0; sx < SUBSAMPLES; ++sx) {
          const double x = (column + (sx + 0.5) / SUBSAMPLES) * scale;
          const double y = (row + (sy + 0.5) / SUBSAMPLES) * scale;
          ++votes[InkAt(x, y)];
        }
      }
      std::size_t best = 0;
      for (std::size_t ink = 1; ink < INK_COUNT; ++ink) {
        if (votes[ink] > votes[best]) best = ink;
      }
      pixels[At(row, column, size)] = static_cast<Ink>(best);
    }
  }
  return pixels;
}

void Put16(Bytes& out, std::uint32_t v) {
  out.push_back(static_cast<std::uint8_t>(v));
  out.push_back(static_cast<std::uint8_t>(v >> 8));
}
void Put32(Bytes& out, std::uint32_t v) {
  Put16(out, v & 0xFFFF);
  Put16(out, v >> 16);
}

// .ico: a directory of one entry, then a DIB of twice the height (colours,
// then the transparency mask), rows bottom-up, each padded to 4 bytes.
Bytes MakeIco(const Pixels& pixels) {
  constexpr std::uint32_t COLOURS = 256;
  constexpr std::uint32_t XOR_ROW = SIZE;                   // 8 bits a pixel, 48 is a multiple of 4
  constexpr std::uint32_t AND_ROW = ((SIZE + 31) / 32) * 4;  // 1 bit a pixel
  constexpr std::uint32_t IMAGE = 40 + COLOURS * 4 + (XOR_ROW + AND_ROW) * SIZE;
  Bytes out;
  Put16(out, 0);  // reserved
  Put16(out, 1);  // type: icon
  Put16(out, 1);  // one image
  out.push_back(SIZE);
  out.push_back(SIZE);
  out.push_back(0);  // colour count 0: 256 colours
  out.push_back(0);
  Put16(out, 1);  // planes
  Put16(out, 8);  // bits per pixel
  Put32(out, IMAGE);
  Put32(out, 6 + 16);  // offset of the image
  // BITMAPINFOHEADER
  Put32(out, 40);
  Put32(out, SIZE);
  Put32(out, 2 * SIZE);
  Put16(out, 1);
  Put16(out, 8);
  Put32(out, 0);  // BI_RGB
  Put32(out, (XOR_ROW + AND_ROW) * SIZE);
  Put32(out, 0);
  Put32(out, 0);
  Put32(out, COLOURS);
  Put32(out, 0);
  for (std::uint32_t i = 0; i < COLOURS; ++i) {
    const Colour c = i < PALETTE.size() ? PALETTE[i] : Colour{0, 0, 0};
    out.insert(out.end(), {c.b, c.g, c.r, 0});
  }
  for (int row = SIZE - 1; row >= 0; --row) {
    for (int column = 0; column < SIZE; ++column) out.push_back(pixels[At(row, column)]);
  }
  for (int row = SIZE - 1; row >= 0; --row) {
    Bytes mask(AND_ROW, 0);
    for (int column = 0; column < SIZE; ++column) {
      if (pixels[At(row, column)] == GROUND) mask[static_cast<std::size_t>(column / 8)] |= static_cast<std::uint8_t>(0x80 >> (column % 8));
    }
    out.insert(out.end(), mask.begin(), mask.end());
  }
  return out;
}

// PNG, 8-bit RGBA, by Qt's writer at its strongest compression. Nothing in
// the file depends on when or where it was made (no time, no text, a fixed
// resolution), so the same picture always gives the same bytes.
Bytes MakePng(const Pixels& pixels, int size) {
  QImage image(size, size, QImage::Format_ARGB32);
  for (int row = 0; row < size; ++row) {
    for (int column = 0; column < size; ++column) {
      const Ink ink = pixels[At(row, column, size)];
      const Colour c = PALETTE[ink];
      image.setPixel(column, row, qRgba(c.r, c.g, c.b, ink == GROUND ? 0 : 255));
    }
  }
  constexpr int DOTS_PER_METRE = 3780;  // 96 dpi
  image.setDotsPerMeterX(DOTS_PER_METRE);
  image.setDotsPerMeterY(DOTS_PER_METRE);
  QBuffer buffer;
  buffer.open(QIODevice::WriteOnly);
  QImageWriter writer(&buffer, "png");
  writer.setQuality(0);  // for PNG: the smallest file, the pixels stay exact
  if (!writer.write(image)) return {};
  const QByteArray& data = buffer.data();
  return Bytes(data.begin(), data.end());
}

bool Matches(const std::string& path, const Bytes& bytes) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return false;
  const Bytes existing{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
  return existing == bytes;
}

bool Write(const std::string& path, const Bytes& bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
  return out.good();
}

}  // namespace

int main(int argc, char** argv) {
  const bool check = argc == 3 && std::string(argv[1]) == "--check";
  if (argc != 2 && !check) {
    std::fprintf(stderr, "usage: make_icon [--check] <folder>\n");
    return 2;
  }
  const std::string folder = argv[argc - 1];
  struct File {
    std::string path;
    Bytes bytes;
  };
  std::vector<File> files{{folder + "/wzk6804-update.ico", MakeIco(Draw(SIZE))}};
  for (int size : PNG_SIZES)
    files.push_back({folder + "/wzk6804-update-" + std::to_string(size) + ".png", MakePng(Draw(size), size)});
  int status = 0;
  for (const auto& file : files) {
    if (file.bytes.empty()) {
      std::fprintf(stderr, "make_icon: %s could not be encoded\n", file.path.c_str());
      status = 1;
      continue;
    }
    if (check ? !Matches(file.path, file.bytes) : !Write(file.path, file.bytes)) {
      std::fprintf(stderr, "make_icon: %s %s\n", file.path.c_str(), check ? "is out of date" : "could not be written");
      status = 1;
    }
  }
  return status;
}
