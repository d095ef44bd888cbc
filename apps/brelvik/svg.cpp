#include "svg.hpp"

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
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

// Advance widths of DejaVu Sans, the picture's font, in em (its advances over 2048 units),
// for printable ASCII from the space; other characters count as 1 em, wider than any of the
// Greek letters, subscripts and signs the picture writes. A reader's fallback font (Arial) is
// narrower, so a text that fits here fits there.
constexpr double kAdvance[95] = {
    0.318, 0.401, 0.460, 0.838, 0.636, 0.950, 0.780, 0.275, 0.390, 0.390, 0.500, 0.838, 0.318,
    0.361, 0.318, 0.337, 0.636, 0.636, 0.636, 0.636, 0.636, 0.636, 0.636, 0.636, 0.636, 0.636,
    0.337, 0.337, 0.838, 0.838, 0.838, 0.531, 1.000, 0.684, 0.686, 0.698, 0.770, 0.632, 0.575,
    0.775, 0.752, 0.295, 0.295, 0.656, 0.557, 0.863, 0.748, 0.787, 0.603, 0.787, 0.695, 0.635,
    0.611, 0.732, 0.684, 0.989, 0.685, 0.611, 0.685, 0.390, 0.337, 0.390, 0.838, 0.500, 0.500,
    0.613, 0.635, 0.550, 0.635, 0.615, 0.352, 0.635, 0.634, 0.278, 0.278, 0.579, 0.278, 0.974,
    0.634, 0.612, 0.635, 0.635, 0.411, 0.521, 0.392, 0.634, 0.592, 0.818, 0.592, 0.592, 0.525,
    0.636, 0.337, 0.636, 0.838};

// The code points of a UTF-8 text, as the offsets where each starts (a stray continuation
// byte counts as one).
std::vector<size_t> code_points(const std::string &text) {
  std::vector<size_t> starts;
  for (size_t k = 0; k < text.size(); ++k) {
    if ((static_cast<unsigned char>(text[k]) & 0xc0) != 0x80 || starts.empty()) starts.push_back(k);
  }
  return starts;
}

double advance(const std::string &text, size_t from, size_t to) {
  const unsigned char c = static_cast<unsigned char>(text[from]);
  return to - from == 1 && c >= 0x20 && c < 0x7f ? kAdvance[c - 0x20] : 1.0;
}

// The width of a text at a font size, in user units: the sum of the advances, 3% over.
double text_width(const std::string &text, double size) {
  const std::vector<size_t> starts = code_points(text);
  double em = 0;
  for (size_t k = 0; k < starts.size(); ++k) {
    em += advance(text, starts[k], k + 1 < starts.size() ? starts[k + 1] : text.size());
  }
  return 1.03 * em * size;
}

// The text, or as much of its start as fits in `width` with an ellipsis after it: a long file,
// column or group name shortened rather than drawn past the picture's edge.
std::string fitted(const std::string &text, double size, double width) {
  if (text_width(text, size) <= width) return text;
  const std::string ellipsis = "\u2026";
  const std::vector<size_t> starts = code_points(text);
  const double room = width - text_width(ellipsis, size);
  double used = 0;
  size_t k = 0;
  for (; k < starts.size(); ++k) {
    const size_t to = k + 1 < starts.size() ? starts[k + 1] : text.size();
    used += 1.03 * advance(text, starts[k], to) * size;
    if (used > room) break;
  }
  return k == 0 ? ellipsis : text.substr(0, starts[k]) + ellipsis;
}

// A text element at (x, y) with the given attributes, fitted to `width`; the whole text, when
// shortened, as its tooltip.
void text_at(std::FILE *out, double x, double y, const char *attributes, const std::string &text,
             double size, double width) {
  const std::string shown = fitted(text, size, width);
  std::fprintf(out, "<text x=\"%.1f\" y=\"%.1f\" font-size=\"%g\" %s>%s", x, y, size, attributes,
               escape(shown).c_str());
  if (shown != text) std::fprintf(out, "<title>%s</title>", escape(text).c_str());
  std::fprintf(out, "</text>\n");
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

// One panel's square plot area and its vertical scale: [0, 1], or the detrended one, whose
// points are given as (x, distance) already.
struct Frame {
  double x0, y0, side;  // top left corner and side, in user units
  double ymin, ymax;    // the vertical range
  bool detrended;
  double px(double x) const { return x0 + x * side; }
  double py(double y) const { return y0 + side - (y - ymin) / (ymax - ymin) * side; }
};

// The detrended view, per order statistic: over [(i - 1)/n, i/n], the distance t_i - v_i of a
// value v_i of the i-th order statistic from its plotting position t_i = (i - 1/2)/n. The band's
// upper edge is t_i - a_i, its lower edge t_i - b_i, the sample t_i - U_(i); U_(i) lies in
// [a_i, b_i] exactly when the sample's step lies between the edges' steps at i. (F_n(x) - x
// drawn over x instead turns every flat step into a slope: at n = 272 a sawtooth of teeth a few
// units tall along each edge.) Above the zero line is F_n above F0, as in the P-P view. An
// absent bound (a_i = 0, b_i = 1) is drawn at `absent`, off the scale.
std::vector<Point> index_steps(const std::vector<double> &v, bool upper, double absent) {
  const double n = static_cast<double>(v.size());
  std::vector<Point> out;
  for (size_t k = 0; k < v.size(); ++k) {
    const bool bound = upper ? v[k] > 0 : v[k] < 1;
    const double y = bound ? (k + 0.5) / n - v[k] : absent;
    out.push_back({k / n, y});
    out.push_back({(k + 1) / n, y});
  }
  return out;
}

// A sample's distances t_i - U_(i) over the index, as index_steps draws the bounds.
std::vector<Point> sample_index_steps(const std::vector<double> &u) {
  const double n = static_cast<double>(u.size());
  std::vector<Point> out;
  for (size_t k = 0; k < u.size(); ++k) {
    out.push_back({k / n, (k + 0.5) / n - u[k]});
    out.push_back({(k + 1) / n, (k + 0.5) / n - u[k]});
  }
  return out;
}

// Path data of the points, in the frame; a vertex that falls on the previous one at the
// resolution written (0.1 unit) is left out, which keeps the file small at large n.
std::string path_data(const Frame &f, const std::vector<Point> &points, bool closed) {
  std::string d;
  char text[64], last[64] = "";
  for (size_t i = 0; i < points.size(); ++i) {
    std::snprintf(text, sizeof text, "%.1f %.1f", f.px(points[i].x), f.py(points[i].y));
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

// The largest distance of the detrended view, over the sample and the bounds that the form
// has (an absent one, 0 or 1, would flatten the scale).
double detrended_reach(const BandPanel &p) {
  const double n = static_cast<double>(p.upper.size());
  double reach = 0;
  for (size_t k = 0; k < p.upper.size(); ++k) {
    const double t = (k + 0.5) / n;
    if (p.lower[k] > 0) reach = std::max(reach, std::fabs(t - p.lower[k]));
    if (p.upper[k] < 1) reach = std::max(reach, std::fabs(t - p.upper[k]));
    if (!p.sample.empty()) reach = std::max(reach, std::fabs(t - p.sample[k]));
  }
  return reach > 0 ? reach : 1;
}

// The panel's frame, grid, ticks and axis labels, and its heading (the first line, up to ": ",
// larger, the rest under it).
void draw_axes(std::FILE *out, const Frame &f, const BandPanel &p, const std::string &x_label,
               bool y_label) {
  // A heading, an axis label may take the panel's width and half of the gaps beside it.
  const double room = f.side + 60;
  if (!p.heading.empty()) {
    const size_t colon = p.heading.find(": ");
    text_at(out, f.x0 + f.side / 2, f.y0 - 24, "text-anchor=\"middle\"", p.heading.substr(0, colon),
            14, room);
    if (colon != std::string::npos) {
      text_at(out, f.x0 + f.side / 2, f.y0 - 8, "fill=\"#444\" text-anchor=\"middle\"",
              p.heading.substr(colon + 2), 11, room);
    }
  }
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
  for (double v : yticks) {
    std::fprintf(out, "<line x1=\"%.1f\" y1=\"%.1f\" x2=\"%.1f\" y2=\"%.1f\"/>\n", f.x0, f.py(v),
                 f.x0 + f.side, f.py(v));
  }
  std::fprintf(out, "</g>\n<g font-size=\"12\" fill=\"#222\">\n");
  for (int t = 0; t <= 5; ++t) {
    std::fprintf(out, "<text x=\"%.1f\" y=\"%.1f\" text-anchor=\"middle\">%.1f</text>\n",
                 f.px(t / 5.0), f.y0 + f.side + 17, t / 5.0);
  }
  for (double v : yticks) {
    std::fprintf(out, "<text x=\"%.1f\" y=\"%.1f\" text-anchor=\"end\">%s</text>\n", f.x0 - 7,
                 f.py(v) + 4, tick_label(v).c_str());
  }
  std::fprintf(out, "</g>\n");
  text_at(out, f.x0 + f.side / 2, f.y0 + f.side + 38, "text-anchor=\"middle\"",
          f.detrended ? "(i \u2212 \u00bd)/n, i the order statistic" : x_label, 13, room);
  if (y_label) {
    const std::string label = f.detrended ? "(i \u2212 \u00bd)/n \u2212 F\u2080(x\u208d\u1d62\u208e)"
                                          : "empirical distribution function F\u2099";
    std::fprintf(out, "<g transform=\"translate(%.1f %.1f) rotate(-90)\">\n", f.x0 - 52,
                 f.y0 + f.side / 2);
    text_at(out, 0, 0, "text-anchor=\"middle\"", label, 13, f.side);
    std::fprintf(out, "</g>\n");
  }
}

// Where the panel marks an order statistic i outside the band: in the P-P view the top of the
// jump at U_(i) for a high deviation (U_(i) < a_i: F_n too high), its foot for a low one; in
// the detrended view the middle of the sample's step at i.
Point mark_at(const Frame &f, const BandPanel &p, int i) {
  const double n = static_cast<double>(p.sample.size()), u = p.sample[i - 1];
  if (f.detrended) return {f.px((i - 0.5) / n), f.py((i - 0.5) / n - u)};
  return {f.px(u), f.py(u < p.lower[i - 1] ? i / n : (i - 1) / n)};
}

// The stretch of the sample's steps over the order statistics first ... last.
std::vector<Point> sample_run(const Frame &f, const BandPanel &p, int first, int last) {
  const double n = static_cast<double>(p.sample.size());
  std::vector<Point> run;
  for (int i = first; i <= last; ++i) {
    const double u = p.sample[i - 1];
    if (f.detrended) {
      run.push_back({(i - 1) / n, (i - 0.5) / n - u});
      run.push_back({i / n, (i - 0.5) / n - u});
    } else {
      run.push_back({u, (i - 1) / n});
      run.push_back({u, i / n});
    }
  }
  return run;
}

// The order statistics outside the band: circles when few and apart, else the runs of the
// sample's steps drawn thick (`runs` then set).
void draw_outside(std::FILE *out, const Frame &f, const BandPanel &p, bool &runs) {
  const std::vector<int> outside = outside_band(p);
  // Marks tell apart when few and apart: more than a quarter of them within 7 units of the
  // one before (at n = 500 the first 30 order statistics of a sample of small p-values sit
  // in one corner) and they merge as surely as when they are many.
  size_t close = 0;
  for (size_t k = 1; k < outside.size(); ++k) {
    const Point a = mark_at(f, p, outside[k - 1]), b = mark_at(f, p, outside[k]);
    close += std::hypot(a.x - b.x, a.y - b.y) < 7;
  }
  if (outside.size() <= kMaxMarks && 4 * close <= outside.size()) {
    for (int i : outside) {
      const Point m = mark_at(f, p, i);
      std::fprintf(out, "<circle class=\"outside\" data-i=\"%d\" cx=\"%.1f\" cy=\"%.1f\" r=\"4\" "
                   "fill=\"none\" stroke=\"#c0262d\" stroke-width=\"1.8\"/>\n", i, m.x, m.y);
    }
    return;
  }
  runs = true;
  for (size_t a = 0; a < outside.size();) {
    size_t b = a;
    while (b + 1 < outside.size() && outside[b + 1] == outside[b] + 1) ++b;
    std::fprintf(out, "<path class=\"outside-run\" data-first=\"%d\" data-last=\"%d\" d=\"%s\" "
                 "fill=\"none\" stroke=\"#c0262d\" stroke-opacity=\"0.85\" stroke-width=\"4\" "
                 "stroke-linecap=\"round\" stroke-linejoin=\"round\"/>\n", outside[a], outside[b],
                 path_data(f, sample_run(f, p, outside[a], outside[b]), false).c_str());
    a = b + 1;
  }
}

// Draws a panel; `runs` is set when the outside points were drawn as runs of the sample.
void draw_panel(std::FILE *out, const Frame &f, const BandPanel &p, int index,
                const std::string &x_label, bool y_label, bool &runs) {
  std::fprintf(out, "<g class=\"panel\" data-panel=\"%d\">\n", index);
  std::fprintf(out, "<clipPath id=\"clip%d\"><rect x=\"%.1f\" y=\"%.1f\" width=\"%.1f\" "
               "height=\"%.1f\"/></clipPath>\n", index, f.x0, f.y0, f.side, f.side);
  draw_axes(out, f, p, x_label, y_label);
  std::fprintf(out, "<g clip-path=\"url(#clip%d)\">\n", index);
  // The hypothesised distribution: the diagonal, or the zero line when detrended.
  std::fprintf(out, "<line x1=\"%.1f\" y1=\"%.1f\" x2=\"%.1f\" y2=\"%.1f\" stroke=\"#888\" "
               "stroke-dasharray=\"5 4\"/>\n", f.px(0), f.py(0), f.px(1), f.py(f.detrended ? 0 : 1));
  // The band: the region between its upper edge (from the a_i) and its lower one (from the
  // b_i), then both edges.
  const double off = 2 * (f.ymax - f.ymin);
  const std::vector<Point> above = f.detrended ? index_steps(p.lower, true, f.ymax + off)
                                               : upper_edge(p.lower);
  const std::vector<Point> below = f.detrended ? index_steps(p.upper, false, f.ymin - off)
                                               : lower_edge(p.upper);
  std::vector<Point> region = above;
  region.insert(region.end(), below.rbegin(), below.rend());
  std::fprintf(out, "<path class=\"band\" d=\"%s\" fill=\"#4a7fc1\" fill-opacity=\"0.2\" "
               "stroke=\"none\"/>\n", path_data(f, region, true).c_str());
  for (const auto *edge : {&above, &below}) {
    std::fprintf(out, "<path class=\"band-edge\" d=\"%s\" fill=\"none\" stroke=\"#2b5c9e\" "
                 "stroke-width=\"1.2\"/>\n", path_data(f, *edge, false).c_str());
  }
  if (!p.sample.empty()) {
    const std::vector<Point> ecdf = f.detrended ? sample_index_steps(p.sample) : steps(p.sample);
    std::fprintf(out, "<path class=\"ecdf\" d=\"%s\" fill=\"none\" stroke=\"black\" "
                 "stroke-width=\"1.3\"/>\n", path_data(f, ecdf, false).c_str());
    draw_outside(out, f, p, runs);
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

namespace {

// The legend, one row under the plots (two when it does not fit): the band, F0, the sample and
// the mark of the order statistics outside. Returns the height it takes below `y`.
double draw_legend(std::FILE *out, const BandPicture &pic, double width, double y, bool runs) {
  bool sample = false;
  size_t outside = 0;
  for (const BandPanel &p : pic.panels) {
    sample = sample || !p.sample.empty();
    outside += outside_band(p).size();
  }
  const double right = width - 10;  // the last unit a text may reach
  double x = kLeftMargin, row = y;
  // Starts an item of `w` units on this row, or on the next when it would pass the edge.
  auto place = [&](double w) {
    if (x > kLeftMargin && x + w > right) {
      x = kLeftMargin;
      row += 22;
    }
    const double at = x;
    x += w + 18;
    return at;
  };
  std::fprintf(out, "<g font-size=\"12\">\n");
  const std::string band = fitted(pic.band_label, 12, right - kLeftMargin - 28);
  double at = place(28 + text_width(band, 12));
  std::fprintf(out, "<rect x=\"%g\" y=\"%g\" width=\"22\" height=\"11\" fill=\"#4a7fc1\" "
               "fill-opacity=\"0.2\" stroke=\"#2b5c9e\"/>\n", at, row - 10);
  text_at(out, at + 28, row, "", pic.band_label, 12, right - kLeftMargin - 28);
  at = place(28 + text_width("F\u2080", 12));
  std::fprintf(out, "<line x1=\"%g\" y1=\"%g\" x2=\"%g\" y2=\"%g\" stroke=\"#888\" "
               "stroke-dasharray=\"5 4\"/>\n<text x=\"%g\" y=\"%g\">F\u2080</text>\n",
               at, row - 4, at + 22, row - 4, at + 28, row);
  if (sample) {
    const std::string ecdf = pic.detrended ? "the sample" : "F\u2099 of the sample";
    at = place(28 + text_width(ecdf, 12));
    std::fprintf(out, "<line x1=\"%g\" y1=\"%g\" x2=\"%g\" y2=\"%g\" stroke=\"black\" "
                 "stroke-width=\"1.3\"/>\n<text x=\"%g\" y=\"%g\">%s</text>\n",
                 at, row - 4, at + 22, row - 4, at + 28, row, ecdf.c_str());
    const std::string text = pic.panels.size() == 1
                                 ? "outside the band: " + std::to_string(outside)
                                 : std::string("outside the band");
    at = place(22 + text_width(text, 12));
    if (runs) {
      std::fprintf(out, "<line x1=\"%g\" y1=\"%g\" x2=\"%g\" y2=\"%g\" stroke=\"#c0262d\" "
                   "stroke-opacity=\"0.85\" stroke-width=\"4\" stroke-linecap=\"round\"/>\n",
                   at + 2, row - 4, at + 16, row - 4);
    } else {
      std::fprintf(out, "<circle cx=\"%g\" cy=\"%g\" r=\"4\" fill=\"none\" stroke=\"#c0262d\" "
                   "stroke-width=\"1.8\"/>\n", at + 8, row - 4);
    }
    std::fprintf(out, "<text x=\"%g\" y=\"%g\">%s</text>\n", at + 22, row, text.c_str());
  }
  std::fprintf(out, "</g>\n");
  return row - y;
}

}  // namespace

void write_svg(const std::string &path, const BandPicture &pic) {
  const size_t count = pic.panels.size();
  const int cols = count == 1 ? 1 : 2, rows = count <= 2 ? 1 : 2;
  const double side = count == 1 ? 460 : 300;
  const double heading = count == 1 ? 0 : kHeading;
  const double width = kLeftMargin + cols * side + (cols - 1) * kGapX + kRightMargin;
  // A subtitle too long for one line breaks after its first ": " (the sample, then its
  // numbers); each line is then shortened if it must be.
  std::vector<std::string> subtitle{pic.subtitle};
  const size_t colon = pic.subtitle.find(": ");
  if (text_width(pic.subtitle, 13) > width - 20 && colon != std::string::npos) {
    subtitle = {pic.subtitle.substr(0, colon + 1), pic.subtitle.substr(colon + 2)};
  }
  const double top = kTop + (pic.form.empty() ? 0 : 20) + 18 * (subtitle.size() - 1.0);
  const double plots_bottom = top + rows * (heading + side) + (rows - 1) * kGapY;
  const double legend_y = plots_bottom + (count == 1 ? 72 : 64);

  // The panels share the vertical scale, so that their bands compare at a glance.
  double ymin = 0, ymax = 1;
  if (pic.detrended) {
    double reach = 0;
    for (const BandPanel &p : pic.panels) reach = std::max(reach, detrended_reach(p));
    ymax = 1.12 * reach;
    ymin = -ymax;
  }

  // The body first, to a memory stream: the legend's rows decide the height.
  char *body = nullptr;
  size_t body_size = 0;
  std::FILE *out = open_memstream(&body, &body_size);
  if (out == nullptr) throw DataError(path + ": cannot write: " + std::strerror(errno));
  const double line_width = width - 20;  // titles keep 10 units from each edge
  text_at(out, width / 2, 32, "text-anchor=\"middle\"", pic.title, 17, line_width);
  double line = 56;
  if (!pic.form.empty()) {
    text_at(out, width / 2, line - 2, "text-anchor=\"middle\"", pic.form, 14, line_width);
    line += 20;
  }
  for (const std::string &part : subtitle) {
    text_at(out, width / 2, line, "text-anchor=\"middle\" fill=\"#444\"", part, 13, line_width);
    line += 18;
  }
  bool runs_drawn = false;
  for (size_t k = 0; k < count; ++k) {
    const int c = static_cast<int>(k) % cols, r = static_cast<int>(k) / cols;
    const Frame f{kLeftMargin + c * (side + kGapX), top + heading + r * (heading + side + kGapY),
                  side, ymin, ymax, pic.detrended};
    draw_panel(out, f, pic.panels[k], static_cast<int>(k) + 1, pic.x_label, c == 0, runs_drawn);
  }
  const double extra = draw_legend(out, pic, width, legend_y, runs_drawn);
  std::fclose(out);
  const std::string text(body, body_size);
  std::free(body);
  const double height = legend_y + extra + kBottomMargin - (count == 1 ? 72 : 64);

  out = std::fopen(path.c_str(), "w");
  if (out == nullptr) throw DataError(path + ": cannot write: " + std::strerror(errno));
  std::fprintf(out,
               "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
               "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"%g\" height=\"%g\" "
               "viewBox=\"0 0 %g %g\" font-family=\"DejaVu Sans, Arial, sans-serif\">\n",
               width, height, width, height);
  std::fprintf(out, "<title>%s</title>\n", escape(pic.title).c_str());
  std::fprintf(out, "<rect width=\"%g\" height=\"%g\" fill=\"white\"/>\n", width, height);
  std::fwrite(text.data(), 1, text.size(), out);
  std::fprintf(out, "</svg>\n");
  const bool failed = std::ferror(out) != 0;
  if (std::fclose(out) != 0 || failed) throw DataError(path + ": write error");
}

}  // namespace app
