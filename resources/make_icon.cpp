// Draws Ferrith's icon (a magnifier over a page) and writes it in the program's
// icon format: a Windows icon file with one 255x256 32-bit image.
//
//   make_icon <icon.cpp> [<ferrith.ico>]
//
// writes the resource unit `icon` (the file as base64 text) and, when asked,
// the icon file itself. The output depends on nothing but this source.
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <fstream>
#include <string>
#include <vector>

namespace {

constexpr int width = 255;
constexpr int height = 256;

struct rgba {
  double r, g, b, a;
};

rgba colour(unsigned hex, double alpha = 1.0) {
  return {((hex >> 16) & 0xff) / 255.0, ((hex >> 8) & 0xff) / 255.0, (hex & 0xff) / 255.0, alpha};
}

// Straight-alpha "over".
rgba over(rgba top, double coverage, rgba under) {
  double a = top.a * coverage;
  double out_a = a + under.a * (1 - a);
  if (out_a <= 0) return {0, 0, 0, 0};
  auto mix = [&](double t, double u) { return (t * a + u * under.a * (1 - a)) / out_a; };
  return {mix(top.r, under.r), mix(top.g, under.g), mix(top.b, under.b), out_a};
}

double distance_to_segment(double px, double py, double ax, double ay, double bx, double by) {
  double dx = bx - ax, dy = by - ay;
  double t = std::clamp(((px - ax) * dx + (py - ay) * dy) / (dx * dx + dy * dy), 0.0, 1.0);
  double qx = ax + t * dx - px, qy = ay + t * dy - py;
  return std::sqrt(qx * qx + qy * qy);
}

// The picture at one point; layers drawn bottom to top.
rgba paint(double x, double y) {
  rgba p{0, 0, 0, 0};
  // The page, with its top-right corner folded.
  const double left = 34, right = 172, top = 18, bottom = 234, fold = 38;
  bool in_page = x >= left && x <= right && y >= top && y <= bottom && (x - (right - fold)) <= (y - top);
  bool in_edge = in_page && (x < left + 4 || x > right - 4 || y < top + 4 || y > bottom - 4 ||
                             (x - (right - fold)) > (y - top) - 5.5);
  if (in_page) p = over(in_edge ? colour(0x94a2a4) : colour(0xf6f3ea), 1, p);
  bool in_flap = x >= right - fold && x <= right && y >= top && y <= top + fold && (x - (right - fold)) >= (y - top);
  if (in_flap) p = over(colour(0xd9d4c5), 1, p);
  for (int line = 0; line < 7; ++line) {
    double ly = 72 + line * 22;
    double end = line % 3 == 2 ? 120 : 152;
    if (y >= ly && y <= ly + 7 && x >= 54 && x <= end) p = over(colour(0xa9bdbd), 1, p);
  }
  // The magnifier: a tinted glass in a gold ring, and a dark handle.
  const double cx = 146, cy = 132, r = 62;
  double d = std::sqrt((x - cx) * (x - cx) + (y - cy) * (y - cy));
  double h = distance_to_segment(x, y, cx + r * 0.72, cy + r * 0.72, 232, 236);
  if (h <= 15) p = over(colour(0x073642), 1, p);
  if (h <= 9 && distance_to_segment(x, y, 214, 218, 232, 236) <= 9) p = over(colour(0xd05e2f), 1, p);
  if (d < r - 8) p = over(colour(0x3f98d7, 0.30), 1, p);
  if (d >= r - 8 && d <= r + 8) p = over(colour(0xbc951a), 1, p);
  if (d < r - 14 && (x - cx) < -18 && (y - cy) < -18 && d > r - 28) p = over(colour(0xffffff, 0.45), 1, p);
  return p;
}

void put16(std::vector<std::uint8_t>& b, unsigned v) {
  b.push_back(v & 0xff);
  b.push_back((v >> 8) & 0xff);
}
void put32(std::vector<std::uint8_t>& b, std::uint32_t v) {
  for (int i = 0; i < 4; ++i) b.push_back((v >> (8 * i)) & 0xff);
}

std::vector<std::uint8_t> icon_file() {
  // 4x4 samples a pixel smooth the edges.
  std::vector<rgba> pixels(width * height);
  for (int y = 0; y < height; ++y) {
    for (int x = 0; x < width; ++x) {
      double r = 0, g = 0, b = 0, a = 0;
      for (int sy = 0; sy < 4; ++sy) {
        for (int sx = 0; sx < 4; ++sx) {
          rgba s = paint(x + (sx + 0.5) / 4, y + (sy + 0.5) / 4);
          r += s.r * s.a;
          g += s.g * s.a;
          b += s.b * s.a;
          a += s.a;
        }
      }
      pixels[y * width + x] = a > 0 ? rgba{r / a, g / a, b / a, a / 16} : rgba{0, 0, 0, 0};
    }
  }
  const std::uint32_t colour_bytes = width * height * 4;          // 261120
  const std::uint32_t mask_row = (width + 31) / 32 * 4;           // 32
  const std::uint32_t image_bytes = 40 + colour_bytes + mask_row * height;  // 269352

  std::vector<std::uint8_t> f;
  put16(f, 0);  // reserved
  put16(f, 1);  // icon
  put16(f, 1);  // one image
  f.push_back(width);  // 255
  f.push_back(0);      // 0 stands for 256
  f.push_back(0);      // colour count
  f.push_back(0);      // reserved
  put16(f, 1);         // planes
  put16(f, 32);        // bits per pixel
  put32(f, image_bytes);
  put32(f, 22);        // offset of the image
  put32(f, 40);        // bitmap info header
  put32(f, width);
  put32(f, 2 * height);
  put16(f, 1);
  put16(f, 32);
  put32(f, 0);  // no compression
  put32(f, colour_bytes);
  put32(f, 2835);  // 72 dots per inch
  put32(f, 2835);
  put32(f, 0);
  put32(f, 0);
  auto byte = [](double v) { return static_cast<std::uint8_t>(std::lround(std::clamp(v, 0.0, 1.0) * 255)); };
  for (int y = height - 1; y >= 0; --y) {  // bottom-up
    for (int x = 0; x < width; ++x) {
      const rgba& p = pixels[y * width + x];
      std::uint8_t a = byte(p.a);
      f.push_back(a ? byte(p.b) : 0);
      f.push_back(a ? byte(p.g) : 0);
      f.push_back(a ? byte(p.r) : 0);
      f.push_back(a);
    }
  }
  for (int y = height - 1; y >= 0; --y) {
    std::vector<std::uint8_t> row(mask_row, 0);
    for (int x = 0; x < width; ++x) {
      if (byte(pixels[y * width + x].a) == 0) row[x / 8] |= 0x80 >> (x % 8);  // 1: transparent
    }
    f.insert(f.end(), row.begin(), row.end());
  }
  return f;
}

std::string base64(const std::vector<std::uint8_t>& data) {
  static const char* alphabet = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
  std::string out;
  for (std::size_t i = 0; i < data.size(); i += 3) {
    std::uint32_t n = data[i] << 16;
    if (i + 1 < data.size()) n |= data[i + 1] << 8;
    if (i + 2 < data.size()) n |= data[i + 2];
    out += alphabet[(n >> 18) & 63];
    out += alphabet[(n >> 12) & 63];
    out += i + 1 < data.size() ? alphabet[(n >> 6) & 63] : '=';
    out += i + 2 < data.size() ? alphabet[n & 63] : '=';
  }
  return out;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2 || argc > 3) {
    std::fprintf(stderr, "usage: make_icon <icon.cpp> [<ferrith.ico>]\n");
    return 2;
  }
  const std::vector<std::uint8_t> file = icon_file();
  const std::string text = base64(file);
  std::ofstream unit(argv[1], std::ios::binary);
  unit << "// The resource unit `icon`. Generated by make_icon.cpp: do not edit.\n"
          "#include \"icon.h\"\n\n"
          "namespace ferrith {\n\n"
          "const char img[] =\n";
  for (std::size_t i = 0; i < text.size(); i += 100) unit << "    \"" << text.substr(i, 100) << "\"\n";
  unit << "    ;\n\n"
          "static_assert(sizeof img - 1 == img_length);\n\n"
          "}  // namespace ferrith\n";
  if (!unit.flush()) return 1;
  if (argc == 3) {
    std::ofstream ico(argv[2], std::ios::binary);
    ico.write(reinterpret_cast<const char*>(file.data()), static_cast<std::streamsize>(file.size()));
    if (!ico.flush()) return 1;
  }
  return 0;
}
