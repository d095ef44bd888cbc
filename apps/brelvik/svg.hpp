// A picture of a band on the uniform scale: the two step functions that bound the empirical
// distribution function, F_n(x) <= #{i : a_i < x}/n and F_n(x) >= #{i : b_i <= x}/n, and the
// sample's empirical distribution function inside when there is a sample.
#ifndef BRELVIK_APP_SVG_HPP
#define BRELVIK_APP_SVG_HPP

#include <string>
#include <vector>

namespace app {

struct BandPicture {
  std::vector<double> lower;   // a_1 ... a_n
  std::vector<double> upper;   // b_1 ... b_n
  std::vector<double> sample;  // U_(1) <= ... <= U_(n), or empty
  std::string title;
  std::string subtitle;
  std::string x_label;
};

// Writes the picture as an SVG file; DataError when the file cannot be written.
void write_svg(const std::string &path, const BandPicture &picture);

}  // namespace app

#endif  // BRELVIK_APP_SVG_HPP
