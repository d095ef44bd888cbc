// A picture of simultaneous bands on the scale of the hypothesised distribution F0: in each
// panel the band as the region between the two step functions that bound the empirical
// distribution function (the sample lies inside when a_i <= U_(i) <= b_i for every i, that is
// F_n(x) <= #{i : a_i <= x}/n and F_n(x) >= #{i : b_i <= x}/n), the sample's empirical
// distribution function, and the order statistics outside the band marked. The P-P view plots
// F_n against F0 with the diagonal; the detrended view plots, per order statistic i, the
// distance (i - 1/2)/n - v of the sample's U_(i) and of the bounds a_i, b_i as steps over
// [(i - 1)/n, i/n]: the band's distance from the diagonal, which keeps the tails readable at
// large n. Up to four panels (values of s) share the picture as small multiples. Every text is
// measured (DejaVu Sans advances) and shortened with an ellipsis where it would pass the
// picture's edge; the legend wraps onto a second row.
#ifndef BRELVIK_APP_SVG_HPP
#define BRELVIK_APP_SVG_HPP

#include <string>
#include <vector>

namespace app {

struct BandPanel {
  std::vector<double> lower;   // a_1 ... a_n (0 where the form has no constraint)
  std::vector<double> upper;   // b_1 ... b_n (1 where the form has no constraint)
  std::vector<double> sample;  // U_(1) <= ... <= U_(n), or empty
  std::string heading;         // above the panel when there are several
};

struct BandPicture {
  std::vector<BandPanel> panels;  // 1 to 4
  std::string title;
  std::string form;      // a line under the title for a one-sided or restricted form, or empty
  std::string subtitle;
  std::string x_label;  // "F0(x), Normal(0, 1)"
  std::string band_label;  // the legend's name of the band, "95% band"
  bool detrended = false;
};

// The order statistics i (from 1) of the panel's sample outside [a_i, b_i]: the ones the band
// rejects.
std::vector<int> outside_band(const BandPanel &panel);

// Writes the picture as an SVG file; DataError when the file cannot be written.
void write_svg(const std::string &path, const BandPicture &picture);

}  // namespace app

#endif  // BRELVIK_APP_SVG_HPP
