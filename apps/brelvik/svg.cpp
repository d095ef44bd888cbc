#include "svg.hpp"

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstring>

#include "options.hpp"

namespace app {

namespace {

// Marks up to this many; beyond, they would merge into a bar (687 circles over the tails at
// n = 2000), so the runs of the empirical distribution function outside the band are drawn
// thick instead.
constexpr size_t kMaxMarks = 40;

constexpr double kLeftMargin = 84, kRightMargin = 30, kTop = 92, kBottomMargin = 104;
constexpr double kGapX = 74, kGapY = 64, kHeading = 40;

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

// The step function #{i : p_i <= x}/n of the sorted points p_1 ... p_n, from (0, 0) to (1, 1):
// flat at (k - 1)/n up to p_k, then up to k/n (the empirical distribution function).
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

// The upper edge of the band, from the bounds U_(k) >= a_k of the order statistics k where
// they enter (a_k > 0): U_(k) >= a_k is F_n(x) <= (k - 1)/n for x < a_k, so the edge is
// min{(k - 1)/n : a_k > x, k enters}, and 1 beyond the last a_k. For the two-sided form over
// every order statistic it rises by 1/n at each a_k; a form without the first bounds starts
// higher, and one without the last ones reaches 1 at its last a_k.
std::vector<Point> upper_edge(const std::vector<double> &a) {
  const double n = static_cast<double>(a.size());
  std::vector<size_t> enter;
  for (size_t k = 0; k < a.size(); ++k) {
    if (a[k] > 0) enter.push_back(k);
  }
  if (enter.empty()) return {{0, 1}, {1, 1}};
  std::vector<Point> out{{0, enter[0] / n}};
  for (size_t j = 0; j < enter.size(); ++j) {
    const size_t k = enter[j];  // 0-based: the bound of U_(k+1), level k/n below it
    const double next = j + 1 < enter.size() ? enter[j + 1] / n : 1.0;
    out.push_back({a[k], k / n});
    out.push_back({a[k], next});
  }
  out.push_back({1, 1});
  return out;
}

// The lower edge, from the bounds U_(k) <= b_k where they enter (b_k < 1): U_(k) <= b_k is
// F_n(x) >= k/n for x >= b_k, so the edge is max{k/n : b_k <= x, k enters}, 0 before the first.
std::vector<Point> lower_edge(const std::vector<double> &b) {
  const double n = static_cast<double>(b.size());
  std::vector<Point> out{{0, 0}};
  double level = 0;
  for (size_t k = 0; k < b.size(); ++k) {
    if (!(b[k] < 1)) continue;
    out.push_back({b[k], level});
    level = (k + 1) / n;
    out.push_back({b[k], level});
  }
  out.push_back({1, level});
  return out;
}

// One panel's square plot area and its vertical scale.
struct Frame {
  double x0, y0, side;  // top left corner and side, in user units
  double ymin, ymax;    // the vertical range: [0, 1], or the detrended one
  bool detrended;
  double px(double x) const { return x0 + x * side; }
  double py(double x, double y) const {
    const double v = detrended ? y - x : y;
    return y0 + side - (v - ymin) / (ymax - ymin) * side;
  }
};

// Path data of the points, in the frame; a vertex that falls on the previous one at the
// resolution written (0.1 unit) is left out, which keeps the file small at large n.
std::string path_data(const Frame &f, const std::vector<Point> &points, bool closed) {
  std::string d;
  char text[64], last[64] = "";
  for (size_t i = 0; i < points.size(); ++i) {
    std::snprintf(text, sizeof text, "%.1f %.1f", f.px(points[i].x), f.py(points[i].x, points[i].y));
    if (i > 0 && i + 1 < points.size() && std::strcmp(text, last) == 0) continue;
    d += (d.empty() ? "M" : " L");
    d += text;
    std::memcpy(last, text, sizeof text);
  }
  if (closed) d += " Z";
  return d;
}

// A tick step of 1, 2 or 5 times a power of ten that gives 4 to 10 ticks over a range of width w.
double tick_step(double w) {
  const double base = std::pow(10.0, std::floor(std::log10(w / 5)));
  for (double m : {1.0, 2.0, 5.0, 10.0}) {
    if (w / (m * base) <= 8) return m * base;
  }
  return 10 * base;
}

std::string tick_label(double v) {
  char text[32];
  std::snprintf(text, sizeof text, "%.3g", std::fabs(v) < 1e-12 ? 0.0 : v);
  return text;
}

// The largest distance from the diagonal of the sample's steps and of the band's edges where
// the form constrains them (an absent constraint sits at 0 or 1, far off the scale).
double detrended_reach(const BandPanel &p) {
  const double n = static_cast<double>(p.upper.size());
  double reach = 0;
  for (size_t k = 0; k < p.upper.size(); ++k) {
    if (p.lower[k] > 0) {
      reach = std::max({reach, std::fabs(k / n - p.lower[k]), std::fabs((k + 1) / n - p.lower[k])});
    }
    if (p.upper[k] < 1) {
      reach = std::max({reach, std::fabs(k / n - p.upper[k]), std::fabs((k + 1) / n - p.upper[k])});
    }
    if (!p.sample.empty()) {
      reach = std::max({reach, std::fabs(k / n - p.sample[k]), std::fabs((k + 1) / n - p.sample[k])});
    }
  }
  return reach > 0 ? reach : 1;
}

// Draws a panel; `runs` is set when the outside points were drawn as runs of F_n.
void draw_panel(std::FILE *out, const Frame &f, const BandPanel &p, int index,
                const std::string &x_label, bool labels, bool &runs) {
  const double n = static_cast<double>(p.upper.size());
  std::fprintf(out, "<g class=\"panel\" data-panel=\"%d\">\n", index);
  if (!p.heading.empty()) {
    // The heading's first line (up to ": ") larger, the rest under it.
    const size_t colon = p.heading.find(": ");
    std::fprintf(out, "<text x=\"%.1f\" y=\"%.1f\" font-size=\"14\" text-anchor=\"middle\">%s</text>\n",
                 f.x0 + f.side / 2, f.y0 - 24, escape(p.heading.substr(0, colon)).c_str());
    if (colon != std::string::npos) {
      std::fprintf(out, "<text x=\"%.1f\" y=\"%.1f\" font-size=\"11\" fill=\"#444\" "
                   "text-anchor=\"middle\">%s</text>\n",
                   f.x0 + f.side / 2, f.y0 - 8, escape(p.heading.substr(colon + 2)).c_str());
    }
  }
  std::fprintf(out, "<clipPath id=\"clip%d\"><rect x=\"%.1f\" y=\"%.1f\" width=\"%.1f\" "
               "height=\"%.1f\"/></clipPath>\n", index, f.x0, f.y0, f.side, f.side);
  std::fprintf(out, "<rect x=\"%.1f\" y=\"%.1f\" width=\"%.1f\" height=\"%.1f\" fill=\"none\" "
               "stroke=\"#bbb\"/>\n", f.x0, f.y0, f.side, f.side);

  // Grid and ticks: x at multiples of 0.2, y at a step of 1, 2 or 5 times a power of ten.
  std::fprintf(out, "<g stroke=\"#e6e6e6\" stroke-width=\"1\">\n");
  for (int t = 1; t < 5; ++t) {
    std::fprintf(out, "<line x1=\"%.1f\" y1=\"%.1f\" x2=\"%.1f\" y2=\"%.1f\"/>\n", f.px(t / 5.0),
                 f.y0, f.px(t / 5.0), f.y0 + f.side);
  }
  const double step = f.detrended ? tick_step(f.ymax - f.ymin) : 0.2;
  std::vector<double> yticks;
  for (double v = std::ceil(f.ymin / step - 1e-9) * step; v <= f.ymax + 1e-9 * step; v += step) {
    yticks.push_back(v);
  }
  auto ypix = [&](double v) { return f.y0 + f.side - (v - f.ymin) / (f.ymax - f.ymin) * f.side; };
  for (double v : yticks) {
    std::fprintf(out, "<line x1=\"%.1f\" y1=\"%.1f\" x2=\"%.1f\" y2=\"%.1f\"/>\n", f.x0, ypix(v),
                 f.x0 + f.side, ypix(v));
  }
  std::fprintf(out, "</g>\n<g font-size=\"12\" fill=\"#222\">\n");
  for (int t = 0; t <= 5; ++t) {
    std::fprintf(out, "<text x=\"%.1f\" y=\"%.1f\" text-anchor=\"middle\">%.1f</text>\n",
                 f.px(t / 5.0), f.y0 + f.side + 17, t / 5.0);
  }
  for (double v : yticks) {
    std::fprintf(out, "<text x=\"%.1f\" y=\"%.1f\" text-anchor=\"end\">%s</text>\n", f.x0 - 7,
                 ypix(v) + 4, tick_label(v).c_str());
  }
  std::fprintf(out, "</g>\n");
  std::fprintf(out, "<text x=\"%.1f\" y=\"%.1f\" font-size=\"13\" text-anchor=\"middle\">%s</text>\n",
               f.x0 + f.side / 2, f.y0 + f.side + 38, escape(x_label).c_str());
  if (labels) {
    std::fprintf(out, "<text transform=\"translate(%.1f %.1f) rotate(-90)\" font-size=\"13\" "
                 "text-anchor=\"middle\">%s</text>\n", f.x0 - 52, f.y0 + f.side / 2,
                 f.detrended ? "F\u2099(x) \u2212 F\u2080(x)" : "empirical distribution function F\u2099");
  }

  std::fprintf(out, "<g clip-path=\"url(#clip%d)\">\n", index);
  // The hypothesised distribution: the diagonal, or the zero line when detrended.
  std::fprintf(out, "<line x1=\"%.1f\" y1=\"%.1f\" x2=\"%.1f\" y2=\"%.1f\" stroke=\"#888\" "
               "stroke-dasharray=\"5 4\"/>\n", f.px(0), f.py(0, 0), f.px(1), f.py(1, 1));
  // The band: the region between the step function through the a_i (above) and the one
  // through the b_i (below), then both edges.
  const std::vector<Point> above = upper_edge(p.lower), below = lower_edge(p.upper);
  std::vector<Point> region = above;
  region.insert(region.end(), below.rbegin(), below.rend());
  std::fprintf(out, "<path class=\"band\" d=\"%s\" fill=\"#4a7fc1\" fill-opacity=\"0.2\" "
               "stroke=\"none\"/>\n", path_data(f, region, true).c_str());
  for (const auto *edge : {&above, &below}) {
    std::fprintf(out, "<path class=\"band-edge\" d=\"%s\" fill=\"none\" stroke=\"#2b5c9e\" "
                 "stroke-width=\"1.2\"/>\n", path_data(f, *edge, false).c_str());
  }
  if (!p.sample.empty()) {
    std::fprintf(out, "<path class=\"ecdf\" d=\"%s\" fill=\"none\" stroke=\"black\" "
                 "stroke-width=\"1.3\"/>\n", path_data(f, steps(p.sample), false).c_str());
    const std::vector<int> outside = outside_band(p);
    // Marks tell apart when few and apart: more than a quarter of them within 7 units of the
    // one before (at n = 500 the first 30 order statistics of a sample of small p-values sit
    // in one corner) and they merge as surely as when they are many.
    auto mark = [&](int i) {
      const double u = p.sample[i - 1];
      return Point{f.px(u), f.py(u, u < p.lower[i - 1] ? i / n : (i - 1) / n)};
    };
    size_t close = 0;
    for (size_t k = 1; k < outside.size(); ++k) {
      const Point a = mark(outside[k - 1]), b = mark(outside[k]);
      close += std::hypot(a.x - b.x, a.y - b.y) < 7;
    }
    if (outside.size() <= kMaxMarks && 4 * close <= outside.size()) {
      // A mark where the step leaves the band: the top of the jump at U_(i) for a high
      // deviation (U_(i) < a_i: F_n too high), its foot for a low one (U_(i) > b_i).
      for (int i : outside) {
        const double u = p.sample[i - 1];
        const double y = u < p.lower[i - 1] ? i / n : (i - 1) / n;
        std::fprintf(out, "<circle class=\"outside\" data-i=\"%d\" cx=\"%.1f\" cy=\"%.1f\" r=\"4\" "
                     "fill=\"none\" stroke=\"#c0262d\" stroke-width=\"1.8\"/>\n",
                     i, f.px(u), f.py(u, y));
      }
    } else {
      runs = true;
      // Runs of consecutive order statistics outside: that stretch of F_n, drawn thick.
      for (size_t a = 0; a < outside.size();) {
        size_t b = a;
        while (b + 1 < outside.size() && outside[b + 1] == outside[b] + 1) ++b;
        std::vector<Point> run;
        for (int i = outside[a]; i <= outside[b]; ++i) {
          run.push_back({p.sample[i - 1], (i - 1) / n});
          run.push_back({p.sample[i - 1], i / n});
        }
        std::fprintf(out, "<path class=\"outside-run\" data-first=\"%d\" data-last=\"%d\" d=\"%s\" "
                     "fill=\"none\" stroke=\"#c0262d\" stroke-opacity=\"0.85\" stroke-width=\"4\" "
                     "stroke-linecap=\"round\" stroke-linejoin=\"round\"/>\n",
                     outside[a], outside[b], path_data(f, run, false).c_str());
        a = b + 1;
      }
    }
  }
  std::fprintf(out, "</g>\n</g>\n");
}

}  // namespace

std::vector<int> outside_band(const BandPanel &panel) {
  std::vector<int> out;
  for (size_t k = 0; k < panel.sample.size() && k < panel.upper.size(); ++k) {
    const double u = panel.sample[k];
    if (!(panel.lower[k] <= u && u <= panel.upper[k])) out.push_back(static_cast<int>(k) + 1);
  }
  return out;
}

void write_svg(const std::string &path, const BandPicture &pic) {
  const size_t count = pic.panels.size();
  const int cols = count == 1 ? 1 : 2, rows = count <= 2 ? 1 : 2;
  const double side = count == 1 ? 460 : 300;
  const double heading = count == 1 ? 0 : kHeading;
  const double width = kLeftMargin + cols * side + (cols - 1) * kGapX + kRightMargin;
  const double top = kTop + (pic.form.empty() ? 0 : 20);
  const double plots_bottom = top + rows * (heading + side) + (rows - 1) * kGapY;
  const double height = plots_bottom + kBottomMargin;

  std::FILE *out = std::fopen(path.c_str(), "w");
  if (out == nullptr) throw DataError(path + ": cannot write: " + std::strerror(errno));
  std::fprintf(out,
               "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
               "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"%g\" height=\"%g\" "
               "viewBox=\"0 0 %g %g\" font-family=\"DejaVu Sans, Arial, sans-serif\">\n",
               width, height, width, height);
  std::fprintf(out, "<title>%s</title>\n", escape(pic.title).c_str());
  std::fprintf(out, "<rect width=\"100%%\" height=\"100%%\" fill=\"white\"/>\n");
  std::fprintf(out, "<text x=\"%g\" y=\"32\" font-size=\"17\" text-anchor=\"middle\">%s</text>\n",
               width / 2, escape(pic.title).c_str());
  double line = 56;
  if (!pic.form.empty()) {
    std::fprintf(out, "<text x=\"%g\" y=\"%g\" font-size=\"14\" text-anchor=\"middle\">%s</text>\n",
                 width / 2, line - 2, escape(pic.form).c_str());
    line += 20;
  }
  std::fprintf(out, "<text x=\"%g\" y=\"%g\" font-size=\"13\" text-anchor=\"middle\" "
               "fill=\"#444\">%s</text>\n", width / 2, line, escape(pic.subtitle).c_str());

  // The panels share the vertical scale, so that their bands compare at a glance.
  double ymin = 0, ymax = 1;
  if (pic.detrended) {
    double reach = 0;
    for (const BandPanel &p : pic.panels) reach = std::max(reach, detrended_reach(p));
    ymax = 1.12 * reach;
    ymin = -ymax;
  }
  bool runs_drawn = false;
  for (size_t k = 0; k < count; ++k) {
    const int c = static_cast<int>(k) % cols, r = static_cast<int>(k) / cols;
    const Frame f{kLeftMargin + c * (side + kGapX), top + heading + r * (heading + side + kGapY),
                  side, ymin, ymax, pic.detrended};
    draw_panel(out, f, pic.panels[k], static_cast<int>(k) + 1, pic.x_label,
               c == 0, runs_drawn);
  }

  // Legend: one row under the plots.
  const double ly = plots_bottom + (count == 1 ? 72 : 64);
  double lx = kLeftMargin;
  bool sample = false;
  size_t outside = 0;
  for (const BandPanel &p : pic.panels) {
    sample = sample || !p.sample.empty();
    const size_t k = outside_band(p).size();
    outside += k;
  }
  std::fprintf(out, "<g font-size=\"12\">\n<rect x=\"%g\" y=\"%g\" width=\"22\" height=\"11\" "
               "fill=\"#4a7fc1\" fill-opacity=\"0.2\" stroke=\"#2b5c9e\"/>\n"
               "<text x=\"%g\" y=\"%g\">%s</text>\n",
               lx, ly - 10, lx + 28, ly, escape(pic.band_label).c_str());
  lx += 40 + 7.0 * static_cast<double>(pic.band_label.size());
  std::fprintf(out, "<line x1=\"%g\" y1=\"%g\" x2=\"%g\" y2=\"%g\" stroke=\"#888\" "
               "stroke-dasharray=\"5 4\"/>\n<text x=\"%g\" y=\"%g\">F\u2080</text>\n",
               lx, ly - 4, lx + 22, ly - 4, lx + 28, ly);
  lx += 56;
  if (sample) {
    std::fprintf(out, "<line x1=\"%g\" y1=\"%g\" x2=\"%g\" y2=\"%g\" stroke=\"black\" "
                 "stroke-width=\"1.3\"/>\n<text x=\"%g\" y=\"%g\">F\u2099 of the sample</text>\n",
                 lx, ly - 4, lx + 22, ly - 4, lx + 28, ly);
    lx += 150;
    if (runs_drawn) {
      std::fprintf(out, "<line x1=\"%g\" y1=\"%g\" x2=\"%g\" y2=\"%g\" stroke=\"#c0262d\" "
                   "stroke-opacity=\"0.85\" stroke-width=\"4\" stroke-linecap=\"round\"/>\n",
                   lx + 2, ly - 4, lx + 16, ly - 4);
    } else {
      std::fprintf(out, "<circle cx=\"%g\" cy=\"%g\" r=\"4\" fill=\"none\" stroke=\"#c0262d\" "
                   "stroke-width=\"1.8\"/>\n", lx + 8, ly - 4);
    }
    const std::string text = count == 1 ? "outside the band: " + std::to_string(outside)
                                        : std::string("outside the band");
    std::fprintf(out, "<text x=\"%g\" y=\"%g\">%s</text>\n", lx + 22, ly, text.c_str());
  }
  std::fprintf(out, "</g>\n</svg>\n");
  const bool failed = std::ferror(out) != 0;
  if (std::fclose(out) != 0 || failed) throw DataError(path + ": write error");
}

}  // namespace app
