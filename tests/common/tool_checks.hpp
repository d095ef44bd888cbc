// What the tool's tests read back from the files the tool wrote, and the library's own answer to
// compare a picture with: shared by the tool's tests and the picture tests.
#ifndef BRELVIK_TESTS_TOOL_CHECKS_HPP
#define BRELVIK_TESTS_TOOL_CHECKS_HPP

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include <unistd.h>

#include "brelvik.h"

namespace brelvik_test {

// A test with a scratch folder of its own, named after the process and the test (prefix, pid,
// name), made before it and removed after it.
class ScratchFolderTest : public testing::Test {
 protected:
  explicit ScratchFolderTest(const char *prefix) : prefix_(prefix) {}
  void SetUp() override {
    dir_ = std::filesystem::temp_directory_path() /
           (prefix_ + std::to_string(getpid()) + "-" +
            testing::UnitTest::GetInstance()->current_test_info()->name());
    std::filesystem::create_directories(dir_);
  }
  void TearDown() override { std::filesystem::remove_all(dir_); }

  // Writes text, bytes as they are, to the file `name` of the folder; its path.
  std::filesystem::path file(const std::string &name, const std::string &text) const {
    std::ofstream(dir_ / name, std::ios::binary) << text;
    return dir_ / name;
  }

  std::filesystem::path dir_;

 private:
  std::string prefix_;
};

// The whole file, bytes as they are.
inline std::string slurp(const std::filesystem::path &path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

// The order statistics (from 1) that the form's band of level alpha rejects, computed here from
// the library: i with U_(i) outside [a_i, b_i] of brelvik_band at brelvik_quantile.
inline std::set<int> rejected(std::vector<double> u, double alpha, double s, int side, int first,
                              int last) {
  std::sort(u.begin(), u.end());
  const int n = static_cast<int>(u.size());
  const double lambda = static_cast<double>(brelvik_quantile(alpha, s, n, side, first, last));
  std::vector<double> lower(u.size()), upper(u.size());
  EXPECT_EQ(brelvik_band(lambda, s, n, side, first, last, lower.data(), upper.data()), 0);
  std::set<int> out;
  for (int i = 0; i < n; ++i) {
    if (u[i] < lower[i] || u[i] > upper[i]) out.insert(i + 1);
  }
  return out;
}

// The order statistics that a picture's text marks: circles (data-i) and thick runs of F_n
// (data-first ... data-last).
inline std::set<int> marked(const std::string &svg) {
  std::set<int> out;
  const std::regex circle("class=\"outside\" data-i=\"([0-9]+)\"");
  for (auto it = std::sregex_iterator(svg.begin(), svg.end(), circle); it != std::sregex_iterator(); ++it) {
    out.insert(std::stoi((*it)[1]));
  }
  const std::regex run("class=\"outside-run\" data-first=\"([0-9]+)\" data-last=\"([0-9]+)\"");
  for (auto it = std::sregex_iterator(svg.begin(), svg.end(), run); it != std::sregex_iterator(); ++it) {
    for (int i = std::stoi((*it)[1]); i <= std::stoi((*it)[2]); ++i) out.insert(i);
  }
  return out;
}

}  // namespace brelvik_test

#endif  // BRELVIK_TESTS_TOOL_CHECKS_HPP
