// The tool's pictures rendered as a reader sees them: each SVG is turned into PNG by
// rsvg-convert (Debian's librsvg2-bin), which lays the texts out with the real font. Checked:
// nothing is drawn past the picture's edges however long the names and the title; the band's
// edges in both views, and the sample, are steps (every segment horizontal or vertical); one
// picture per group with the group's own band and marks. The PNGs are kept in the build tree
// (tests/pictures/) for a person to look at.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>
#include <zlib.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <tuple>
#include <vector>

#include "brelvik.h"
#include "tool_checks.hpp"

namespace {

namespace fs = std::filesystem;

using brelvik_test::slurp;

bool have_rsvg() { return std::system("rsvg-convert --version >/dev/null 2>&1") == 0; }

// An RGBA image decoded from a PNG of 8-bit RGBA, not interlaced (what rsvg-convert writes for
// a picture with transparent parts).
struct Image {
  int width = 0, height = 0;
  std::vector<unsigned char> rgba;
  unsigned char alpha(int x, int y) const { return rgba[(static_cast<size_t>(y) * width + x) * 4 + 3]; }
};

unsigned be32(const std::string &b, size_t at) {
  return (static_cast<unsigned>(static_cast<unsigned char>(b[at])) << 24) |
         (static_cast<unsigned>(static_cast<unsigned char>(b[at + 1])) << 16) |
         (static_cast<unsigned>(static_cast<unsigned char>(b[at + 2])) << 8) |
         static_cast<unsigned>(static_cast<unsigned char>(b[at + 3]));
}

// The five filters of PNG (none, sub, up, average, Paeth) undone row by row.
void unfilter(const std::vector<unsigned char> &raw, Image &image) {
  const size_t stride = static_cast<size_t>(image.width) * 4;
  image.rgba.assign(stride * image.height, 0);
  for (int y = 0; y < image.height; ++y) {
    const unsigned char kind = raw[y * (stride + 1)];
    const unsigned char *in = &raw[y * (stride + 1) + 1];
    unsigned char *row = &image.rgba[y * stride];
    const unsigned char *up = y > 0 ? row - stride : nullptr;
    for (size_t x = 0; x < stride; ++x) {
      const int a = x >= 4 ? row[x - 4] : 0, b = up ? up[x] : 0, c = up && x >= 4 ? up[x - 4] : 0;
      int predicted = 0;
      if (kind == 1) predicted = a;
      if (kind == 2) predicted = b;
      if (kind == 3) predicted = (a + b) / 2;
      if (kind == 4) {
        const int p = a + b - c, pa = std::abs(p - a), pb = std::abs(p - b), pc = std::abs(p - c);
        predicted = pa <= pb && pa <= pc ? a : pb <= pc ? b : c;
      }
      row[x] = static_cast<unsigned char>(in[x] + predicted);
    }
  }
}

bool decode_png(const std::string &bytes, Image &image) {
  if (bytes.size() < 8 || bytes.compare(0, 8, "\x89PNG\r\n\x1a\n") != 0) return false;
  std::string idat;
  for (size_t at = 8; at + 8 <= bytes.size();) {
    const unsigned length = be32(bytes, at);
    const std::string type = bytes.substr(at + 4, 4);
    const size_t data = at + 8;
    if (type == "IHDR") {
      image.width = static_cast<int>(be32(bytes, data));
      image.height = static_cast<int>(be32(bytes, data + 4));
      if (bytes[data + 8] != 8 || bytes[data + 9] != 6 || bytes[data + 12] != 0) return false;
    } else if (type == "IDAT") {
      idat.append(bytes, data, length);
    } else if (type == "IEND") {
      break;
    }
    at = data + length + 4;
  }
  std::vector<unsigned char> raw(static_cast<size_t>(image.height) * (image.width * 4 + 1));
  uLongf size = raw.size();
  if (uncompress(raw.data(), &size, reinterpret_cast<const Bytef *>(idat.data()), idat.size()) != Z_OK ||
      size != raw.size()) {
    return false;
  }
  unfilter(raw, image);
  return true;
}

// The picture's width and height, from its root element.
bool picture_size(const std::string &svg, double &width, double &height) {
  std::smatch m;
  if (!std::regex_search(svg, m, std::regex("<svg [^>]*width=\"([0-9.]+)\" height=\"([0-9.]+)\""))) return false;
  width = std::stod(m[1]);
  height = std::stod(m[2]);
  return true;
}

constexpr int kAround = 300;  // the margin rendered around the picture, in user units

class Picture : public brelvik_test::ScratchFolderTest {
 protected:
  Picture() : ScratchFolderTest("brelvik-picture-") {}
  void SetUp() override {
    ScratchFolderTest::SetUp();
    fs::create_directories(BRELVIK_PICTURE_DIR);
  }

  // Runs the tool with `args` (shell words) in the scratch folder; its exit status.
  int run(const std::string &args, std::string *err = nullptr) const {
    const fs::path errors = dir_ / "stderr.txt";
    const std::string line = "cd '" + dir_.string() + "' && '" BRELVIK_TOOL_PATH "' " + args +
                             " >/dev/null 2>'" + errors.string() + "' </dev/null";
    const int raw = std::system(line.c_str());
    if (err != nullptr) *err = slurp(errors);
    return WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
  }

  // Renders the picture to PNG, as it is (kept as `keep` in the pictures folder, when given) and
  // on a canvas of kAround units more on every side, which shows whatever is drawn past its
  // edges: the count of pixels with ink there.
  long ink_outside(const fs::path &svg_path, const std::string &keep = "") const {
    const std::string svg = slurp(svg_path);
    double w = 0, h = 0;
    EXPECT_TRUE(picture_size(svg, w, h)) << svg_path;
    if (!keep.empty()) {
      const std::string to = std::string(BRELVIK_PICTURE_DIR) + "/" + keep;
      EXPECT_EQ(std::system(("rsvg-convert '" + svg_path.string() + "' -o '" + to + "'").c_str()), 0);
    }
    char root[200];
    std::snprintf(root, sizeof root, "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"%g\" height=\"%g\" viewBox=\"%d %d %g %g\"",
                  w + 2 * kAround, h + 2 * kAround, -kAround, -kAround, w + 2 * kAround, h + 2 * kAround);
    const std::string wide = std::regex_replace(svg, std::regex("<svg [^>]*viewBox=\"[^\"]*\""), root,
                                                std::regex_constants::format_first_only);
    const fs::path wide_svg = dir_ / "wide.svg", png = dir_ / "wide.png";
    std::ofstream(wide_svg, std::ios::binary) << wide;
    EXPECT_EQ(std::system(("rsvg-convert '" + wide_svg.string() + "' -o '" + png.string() + "'").c_str()), 0);
    Image image;
    EXPECT_TRUE(decode_png(slurp(png), image)) << png;
    long ink = 0;
    for (int y = 0; y < image.height; ++y) {
      for (int x = 0; x < image.width; ++x) {
        const bool inside = x >= kAround && x < kAround + w && y >= kAround && y < kAround + h;
        ink += !inside && image.alpha(x, y) > 0;
      }
    }
    return ink;
  }
};

// n values on the uniform scale, (i - 0.5)/n bent by u^power, one a line, with a header.
std::string column_of(const std::string &header, int n, double power) {
  std::string text = header + "\n";
  for (int i = 0; i < n; ++i) {
    char value[32];
    std::snprintf(value, sizeof value, "%.9f\n", std::pow((i + 0.5) / n, power));
    text += value;
  }
  return text;
}

const std::string kLong =
    "a_name_far_longer_than_any_picture_is_wide_that_goes_on_and_on_past_every_edge_"
    "of_the_page_and_further_still";

struct EdgeCase {
  const char *options;
  const char *png;  // the rendering kept
  const char *why;
};

void PrintTo(const EdgeCase &c, std::ostream *os) { *os << c.why; }

class PictureEdges : public Picture, public testing::WithParamInterface<EdgeCase> {};

TEST_P(PictureEdges, NothingIsDrawnPastThem) {
  if (!have_rsvg()) GTEST_SKIP() << "rsvg-convert (librsvg2-bin) is not installed";
  const EdgeCase &c = GetParam();
  file(kLong + ".txt", column_of("value_" + kLong, 60, 0.8));
  std::string err;
  ASSERT_EQ(run(std::string("test --svg pic.svg --column value_") + kLong + " " + c.options + " " +
                kLong + ".txt", &err), 0) << err;
  const std::string keep = std::string("long-names-") + c.png;
  EXPECT_EQ(ink_outside(dir_ / "pic.svg", keep), 0) << c.why << " (kept as " << keep << ")";
}

INSTANTIATE_TEST_SUITE_P(
    Table, PictureEdges,
    testing::Values(
        EdgeCase{"", "one.png", "one panel, long file and column names"},
        EdgeCase{"--title \"A title far too long for the picture it stands above, going on past any "
                 "edge there is and on again past the next one\"", "title.png", "a long title"},
        EdgeCase{"--s 0,0.5,1,2 --view detrended", "four.png", "four panels, detrended"},
        EdgeCase{"--alternative greater --range 1:0.5n --cdf normal:0.5,0.28867513459",
                 "form.png", "a form line and a distribution"},
        EdgeCase{"--alpha 0.000123456789", "level.png", "a long level in the legend"}));

// The check above sees ink past the edge: a text placed there is found.
TEST_F(Picture, InkPastTheEdgeIsSeen) {
  if (!have_rsvg()) GTEST_SKIP() << "rsvg-convert (librsvg2-bin) is not installed";
  const fs::path svg = file("past.svg",
                            "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"200\" height=\"100\" "
                            "viewBox=\"0 0 200 100\"><rect width=\"200\" height=\"100\" fill=\"white\"/>"
                            "<text x=\"150\" y=\"50\" font-size=\"13\">past the edge</text></svg>");
  EXPECT_GT(ink_outside(svg), 0);
}

// The vertices of every path of the class, in order: (x, y) pairs of "M x y L x y ...". Found
// by plain search, not std::regex, whose matcher recurses once per character of a long d
// attribute (the stack overflows under AddressSanitizer).
std::vector<std::vector<std::pair<double, double>>> paths_of(const std::string &svg, const std::string &cls) {
  std::vector<std::vector<std::pair<double, double>>> out;
  const std::string start = "<path class=\"" + cls + "\"";
  for (size_t at = svg.find(start); at != std::string::npos; at = svg.find(start, at + 1)) {
    const size_t end = svg.find('>', at);
    const size_t d_at = svg.find(" d=\"", at);
    if (end == std::string::npos || d_at == std::string::npos || d_at > end) continue;
    const size_t from = d_at + 4, to = svg.find('"', from);
    std::string d = svg.substr(from, to - from);
    for (char &c : d) {
      if (c == 'M' || c == 'L' || c == 'Z') c = ' ';
    }
    std::istringstream numbers(d);
    std::vector<std::pair<double, double>> points;
    double x, y;
    while (numbers >> x >> y) points.push_back({x, y});
    out.push_back(points);
  }
  return out;
}

// The eruption durations of the Old Faithful geyser (R's faithful$eruptions, n = 272), against
// the normal distribution of their mean and standard deviation: in the detrended view the
// band's edges were a sawtooth of teeth a few units tall. Every segment of an edge, of the
// band's region and of the sample is now horizontal or vertical, in both views.
TEST_F(Picture, EdgesAreStepsInBothViews) {
  for (const char *view : {"detrended", "pp"}) {
    std::string err;
    ASSERT_EQ(run(std::string("test --cdf normal:3.4878,1.1414 --column eruptions --svg f.svg --view ") +
                  view + " '" BRELVIK_SOURCE_DIR "/tests/apps/data/faithful.csv'", &err), 0) << err;
    const std::string svg = slurp(dir_ / "f.svg");
    for (const char *cls : {"band-edge", "band", "ecdf"}) {
      const auto paths = paths_of(svg, cls);
      ASSERT_FALSE(paths.empty()) << cls;
      for (const auto &points : paths) {
        ASSERT_GT(points.size(), 2u * 100) << cls;  // a step for each order statistic (some merged)
        size_t slanted = 0;
        for (size_t k = 1; k < points.size(); ++k) {
          slanted += points[k].first != points[k - 1].first && points[k].second != points[k - 1].second;
        }
        EXPECT_EQ(slanted, 0u) << view << ", " << cls;
      }
    }
    EXPECT_NE(svg.find("n = 272"), std::string::npos);
    EXPECT_NE(svg.find("faithful.csv, column eruptions"), std::string::npos);
    if (have_rsvg()) {
      EXPECT_EQ(ink_outside(dir_ / "f.svg", std::string("faithful-") + view + ".png"), 0);
    }
  }
}

// --by with --svg: one picture per group, named after it, each with the group's own sample,
// band and marks, the column and group in its subtitle, and the title asked for.
TEST_F(Picture, OnePerGroup) {
  std::string table = "site,p\n";
  std::vector<double> even, bent;
  for (int i = 0; i < 80; ++i) {
    char row[64];
    const double u = i % 2 == 0 ? (i / 2 + 0.5) / 40 : std::pow((i / 2 + 0.5) / 40, 0.45);
    std::snprintf(row, sizeof row, "%s,%.9f\n", i % 2 == 0 ? "east" : "north/west", u);
    (i % 2 == 0 ? even : bent).push_back(std::strtod(row + (i % 2 == 0 ? 5 : 11), nullptr));
    table += row;
  }
  file("sites.csv", table);
  std::string err;
  ASSERT_EQ(run("test --by site --column p --svg out.svg --title 'Sites, 2026' sites.csv", &err), 0) << err;
  ASSERT_TRUE(fs::exists(dir_ / "out-east.svg"));
  ASSERT_TRUE(fs::exists(dir_ / "out-north_west.svg"));  // '/' is no part of a file name
  for (const auto &[name, u, group] : {std::tuple{"out-east.svg", even, "east"},
                                       std::tuple{"out-north_west.svg", bent, "north/west"}}) {
    const std::string svg = slurp(dir_ / name);
    EXPECT_NE(svg.find(std::string("sites.csv, column p, group ") + group + " under Uniform(0, 1)"),
              std::string::npos) << name;
    EXPECT_NE(svg.find("n = 40"), std::string::npos) << name;
    EXPECT_NE(svg.find("<title>Sites, 2026</title>"), std::string::npos) << name;
    EXPECT_EQ(brelvik_test::marked(svg), brelvik_test::rejected(u, 0.05, 1, 0, 0, 0)) << name;
    if (have_rsvg()) {
      EXPECT_EQ(ink_outside(dir_ / name, std::string("group-") + name + ".png"), 0);
    }
  }
  EXPECT_FALSE(brelvik_test::rejected(bent, 0.05, 1, 0, 0, 0).empty());  // the bent group is one the band rejects
  // A clash of cleaned names is numbered.
  file("clash.csv", "g,p\na/b,0.2\na/b,0.7\na_b,0.4\na_b,0.6\n");
  ASSERT_EQ(run("test --by g --column p --svg c.svg clash.csv", &err), 0) << err;
  EXPECT_TRUE(fs::exists(dir_ / "c-a_b.svg"));
  EXPECT_TRUE(fs::exists(dir_ / "c-a_b-2.svg"));
}

}  // namespace
