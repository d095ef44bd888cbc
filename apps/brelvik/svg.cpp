#include "svg.hpp"

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "options.hpp"

namespace app {

namespace {

// Canvas and plotting area, in SVG user units.
constexpr double kWidth = 720, kHeight = 650;
constexpr double kLeft = 80, kRight = 690, kTop = 90, kBottom = 550;

double px(double x) { return kLeft + x * (kRight - kLeft); }
double py(double y) { return kBottom - y * (kBottom - kTop); }

std::string escape(const std::string &text) {
  std::string out;
  for (char c : text) {
    switch (c) {
      case '&': out += "&amp;"; break;
      case '<': out += "&lt;"; break;
      case '>': out += "&gt;"; break;
      case '"': out += "&quot;"; break;
      default: out += c;
    }
  }
  return out;
}

struct Point {
  double x, y;
};

// The step function that rises by 1/n at each of the sorted points p_1 ... p_n, from (0, 0) to
// (1, 1): flat at (k - 1)/n up to p_k, then up to k/n.
std::vector<Point> steps(const std::vector<double> &p) {
  const double n = static_cast<double>(p.size());
  std::vector<Point> out{{0, 0}};
  for (size_t k = 0; k < p.size(); ++k) {
    out.push_back({p[k], k / n});
    out.push_back({p[k], (k + 1) / n});
  }
  out.push_back({1, 1});
  return out;
}

std::string path_data(const std::vector<Point> &points, bool closed) {
  std::string d;
  char text[64];
  for (size_t i = 0; i < points.size(); ++i) {
    std::snprintf(text, sizeof text, "%s%.2f %.2f", i == 0 ? "M" : " L", px(points[i].x),
                  py(points[i].y));
    d += text;
  }
  if (closed) d += " Z";
  return d;
}

}  // namespace

void write_svg(const std::string &path, const BandPicture &pic) {
  std::FILE *out = std::fopen(path.c_str(), "w");
  if (out == nullptr) throw DataError(path + ": cannot write: " + std::strerror(errno));
  const size_t n = pic.upper.size();

  std::fprintf(out,
               "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
               "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"%g\" height=\"%g\" "
               "viewBox=\"0 0 %g %g\" font-family=\"DejaVu Sans, Arial, sans-serif\">\n",
               kWidth, kHeight, kWidth, kHeight);
  std::fprintf(out, "<title>%s</title>\n", escape(pic.title).c_str());
  std::fprintf(out, "<rect width=\"100%%\" height=\"100%%\" fill=\"white\"/>\n");
  std::fprintf(out, "<text x=\"%g\" y=\"34\" font-size=\"18\" text-anchor=\"middle\">%s</text>\n",
               kWidth / 2, escape(pic.title).c_str());
  std::fprintf(out, "<text x=\"%g\" y=\"60\" font-size=\"14\" text-anchor=\"middle\" "
               "fill=\"#444\">%s</text>\n", kWidth / 2, escape(pic.subtitle).c_str());

  // Grid, ticks and tick labels at multiples of 0.2.
  std::fprintf(out, "<g stroke=\"#e4e4e4\" stroke-width=\"1\">\n");
  for (int t = 1; t < 5; ++t) {
    const double v = t / 5.0;
    std::fprintf(out, "<line x1=\"%.2f\" y1=\"%g\" x2=\"%.2f\" y2=\"%g\"/>\n", px(v), kTop, px(v), kBottom);
    std::fprintf(out, "<line x1=\"%g\" y1=\"%.2f\" x2=\"%g\" y2=\"%.2f\"/>\n", kLeft, py(v), kRight, py(v));
  }
  std::fprintf(out, "</g>\n<g font-size=\"13\" fill=\"#222\">\n");
  for (int t = 0; t <= 5; ++t) {
    const double v = t / 5.0;
    std::fprintf(out, "<text x=\"%.2f\" y=\"%g\" text-anchor=\"middle\">%.1f</text>\n", px(v), kBottom + 20, v);
    std::fprintf(out, "<text x=\"%g\" y=\"%.2f\" text-anchor=\"end\">%.1f</text>\n", kLeft - 8, py(v) + 4, v);
  }
  std::fprintf(out, "</g>\n");
  std::fprintf(out, "<text x=\"%g\" y=\"%g\" font-size=\"14\" text-anchor=\"middle\">%s</text>\n",
               (kLeft + kRight) / 2, kBottom + 46, escape(pic.x_label).c_str());
  std::fprintf(out, "<text transform=\"translate(%g %g) rotate(-90)\" font-size=\"14\" "
               "text-anchor=\"middle\">empirical distribution function</text>\n",
               kLeft - 48, (kTop + kBottom) / 2);

  // The uniform distribution function, the centre the band is built around.
  std::fprintf(out, "<line x1=\"%g\" y1=\"%g\" x2=\"%g\" y2=\"%g\" stroke=\"#999\" "
               "stroke-dasharray=\"4 4\"/>\n", px(0), py(0), px(1), py(1));

  // The band: the region between the step function through the a_i (above) and the one
  // through the b_i (below), then both edges.
  const std::vector<Point> above = steps(pic.lower), below = steps(pic.upper);
  std::vector<Point> region = above;
  region.insert(region.end(), below.rbegin(), below.rend());
  std::fprintf(out, "<path d=\"%s\" fill=\"#4a7fc1\" fill-opacity=\"0.18\" stroke=\"none\"/>\n",
               path_data(region, true).c_str());
  for (const auto *edge : {&above, &below}) {
    std::fprintf(out, "<path d=\"%s\" fill=\"none\" stroke=\"#2b5c9e\" stroke-width=\"1.5\"/>\n",
                 path_data(*edge, false).c_str());
  }

  // The sample: its empirical distribution function and a mark at every order statistic
  // outside (a_i, b_i].
  size_t outside = 0;
  if (!pic.sample.empty()) {
    std::fprintf(out, "<path d=\"%s\" fill=\"none\" stroke=\"black\" stroke-width=\"1.6\"/>\n",
                 path_data(steps(pic.sample), false).c_str());
    const double dn = static_cast<double>(pic.sample.size());
    for (size_t i = 0; i < pic.sample.size() && i < n; ++i) {
      const double u = pic.sample[i];
      if (pic.lower[i] < u && u <= pic.upper[i]) continue;
      ++outside;
      std::fprintf(out, "<circle cx=\"%.2f\" cy=\"%.2f\" r=\"4\" fill=\"none\" stroke=\"#c0262d\" "
                   "stroke-width=\"2\"/>\n", px(u), py((i + 0.5) / dn));
    }
  }

  // Legend: one row under the x axis, clear of the plot.
  const double ly = kBottom + 78;
  std::fprintf(out, "<g font-size=\"13\">\n<rect x=\"%g\" y=\"%g\" width=\"24\" height=\"12\" "
               "fill=\"#4a7fc1\" fill-opacity=\"0.18\" stroke=\"#2b5c9e\"/>\n"
               "<text x=\"%g\" y=\"%g\">band (a_i, b_i]</text>\n",
               kLeft, ly - 10, kLeft + 32, ly);
  if (!pic.sample.empty()) {
    std::fprintf(out, "<line x1=\"%g\" y1=\"%g\" x2=\"%g\" y2=\"%g\" stroke=\"black\" "
                 "stroke-width=\"1.6\"/>\n<text x=\"%g\" y=\"%g\">sample (n = %zu)</text>\n",
                 kLeft + 170, ly - 4, kLeft + 194, ly - 4, kLeft + 202, ly, pic.sample.size());
    std::fprintf(out, "<circle cx=\"%g\" cy=\"%g\" r=\"4\" fill=\"none\" stroke=\"#c0262d\" "
                 "stroke-width=\"2\"/>\n<text x=\"%g\" y=\"%g\">outside the band: %zu</text>\n",
                 kLeft + 352, ly - 4, kLeft + 362, ly, outside);
  }
  std::fprintf(out, "</g>\n</svg>\n");
  const bool failed = std::ferror(out) != 0;
  if (std::fclose(out) != 0 || failed) throw DataError(path + ": write error");
}

}  // namespace app
