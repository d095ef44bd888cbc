// The command-line tool, run as a separate process: its numbers against the library's, its exit
// statuses and messages, and the well-formedness of its json and svg output.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "brelvik.h"

namespace {

namespace fs = std::filesystem;

struct Outcome {
  int status;
  std::string out, err;
};

std::string slurp(const fs::path &path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

class Tool : public testing::Test {
 protected:
  void SetUp() override {
    dir_ = fs::temp_directory_path() /
           ("brelvik-tool-" + std::to_string(getpid()) + "-" +
            testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::create_directories(dir_);
  }
  void TearDown() override { fs::remove_all(dir_); }

  fs::path file(const std::string &name, const std::string &text) const {
    std::ofstream(dir_ / name, std::ios::binary) << text;
    return dir_ / name;
  }

  // Runs a shell command in the scratch folder, standard input from `input`.
  Outcome shell(const std::string &command, const std::string &input = "") const {
    const fs::path in = file("stdin.txt", input), out = dir_ / "stdout.txt", err = dir_ / "stderr.txt";
    const std::string line = "cd '" + dir_.string() + "' && " + command + " <'" + in.string() +
                             "' >'" + out.string() + "' 2>'" + err.string() + "'";
    const int raw = std::system(line.c_str());
    return {WIFEXITED(raw) ? WEXITSTATUS(raw) : -1, slurp(out), slurp(err)};
  }

  // Runs the tool with `args` (shell words).
  Outcome run(const std::string &args, const std::string &input = "") const {
    return shell("'" BRELVIK_TOOL_PATH "' " + args, input);
  }

  // Whether a python3 program accepts the arguments (exit 0); true where python3 is absent.
  static bool python_accepts(const std::string &code, const std::vector<std::string> &args) {
    if (std::system("python3 -c pass >/dev/null 2>&1") != 0) return true;
    std::string command = "python3 -c \"" + code + "\"";
    for (const std::string &a : args) command += " '" + a + "'";
    return std::system(command.c_str()) == 0;
  }

  fs::path dir_;
};

// Splits csv output into rows of fields, the header included.
std::vector<std::vector<std::string>> csv(const std::string &text) {
  std::vector<std::vector<std::string>> rows;
  std::istringstream lines(text);
  std::string line;
  while (std::getline(lines, line)) {
    std::vector<std::string> fields;
    std::istringstream cells(line);
    std::string cell;
    while (std::getline(cells, cell, ',')) fields.push_back(cell);
    rows.push_back(fields);
  }
  return rows;
}

double number(const std::string &text) { return std::strtod(text.c_str(), nullptr); }

// ---------------------------------------------------------------------------------------------
// Numbers: csv carries the library's doubles exactly (17 significant digits round-trip).
// ---------------------------------------------------------------------------------------------

// pvalue is Pval_tail's value, pvalue_cov Pval's (1 - coverage); where both are accurate they
// differ by Pval's absolute error, about 1e-15.
constexpr double kCoverageError = 1e-14;

TEST_F(Tool, PvalRowsAreTheLibrarysValues) {
  const Outcome r = run("pval --s 1,2,-1 --n 8,20 --format csv 0.3 0.2 1.2");
  ASSERT_EQ(r.status, 0) << r.err;
  const auto rows = csv(r.out);
  ASSERT_EQ(rows.size(), 19u);
  EXPECT_EQ(rows[0], (std::vector<std::string>{"s", "n", "lambda", "pvalue", "pvalue_cov"}));
  size_t k = 1;
  for (double s : {1.0, 2.0, -1.0}) {
    for (int n : {8, 20}) {
      for (double lambda : {0.3, 0.2, 1.2}) {
        double tail, coverage;
        Pval_tail_wrapper(&lambda, &s, &n, &tail);
        Pval_wrapper(&lambda, &s, &n, &coverage);
        EXPECT_EQ(number(rows[k][0]), s);
        EXPECT_EQ(number(rows[k][1]), n);
        EXPECT_EQ(number(rows[k][2]), lambda);
        EXPECT_EQ(number(rows[k][3]), tail) << rows[k][3];
        EXPECT_EQ(number(rows[k][4]), coverage) << rows[k][4];
        EXPECT_NEAR(tail, coverage, kCoverageError)
            << "s=" << s << " n=" << n << " lambda=" << lambda;
        ++k;
      }
    }
  }
  // Reference values of the distribution, computed independently of this build.
  EXPECT_NEAR(number(rows[1][3]), 0.379131, 5e-7);  // s = 1, n = 8, lambda = 0.3
  EXPECT_NEAR(number(rows[5][3]), 0.119997, 5e-7);  // s = 1, n = 20, lambda = 0.2
}

TEST_F(Tool, QuantilesAreTheLibrarysAndPositionalLevelsCount) {
  const Outcome r = run("quant --s 0.5 --n 12 --alpha 0.05 0.01 --format csv");
  ASSERT_EQ(r.status, 0) << r.err;
  const auto rows = csv(r.out);
  ASSERT_EQ(rows.size(), 3u);
  EXPECT_EQ(rows[0], (std::vector<std::string>{"s", "n", "alpha", "quantile"}));
  const double s = 0.5;
  const int n = 12;
  for (size_t k = 1; k <= 2; ++k) {
    const double alpha = k == 1 ? 0.05 : 0.01;
    double expected;
    Quant_wrapper(&alpha, &s, &n, &expected);
    EXPECT_EQ(number(rows[k][2]), alpha);
    EXPECT_EQ(number(rows[k][3]), expected);
  }
  EXPECT_TRUE(r.err.empty()) << "no progress when stderr is not a terminal: " << r.err;
}

TEST_F(Tool, BandsAreTheLibrarysAndTheirMirror) {
  const double lambda = 0.4, s = 1.5;
  const int n = 9;
  std::vector<double> b(n + 1);
  Bands_wrapper(&lambda, &s, &n, b.data());
  const Outcome r = run("bands --s 1.5 --n 9 --lambda 0.4 --format csv");
  ASSERT_EQ(r.status, 0) << r.err;
  const auto rows = csv(r.out);
  ASSERT_EQ(rows.size(), 10u);
  EXPECT_EQ(rows[0], (std::vector<std::string>{"i", "lower", "upper"}));
  for (int i = 1; i <= n; ++i) {
    EXPECT_EQ(number(rows[i][0]), i);
    EXPECT_EQ(number(rows[i][1]), 1 - b[n + 1 - i]);
    EXPECT_EQ(number(rows[i][2]), b[i]);
  }
  // The band of a level is the band of its quantile.
  const Outcome level = run("bands --s 1.5 --n 9 --alpha 0.1 --format csv");
  ASSERT_EQ(level.status, 0) << level.err;
  const double alpha = 0.1;
  double q;
  Quant_wrapper(&alpha, &s, &n, &q);
  Bands_wrapper(&q, &s, &n, b.data());
  EXPECT_EQ(number(csv(level.out)[5][2]), b[5]);
}

// The p-value column against values computed another way, from ordinary sizes down to where
// 1 - coverage is noise. Whatever the size, the two columns differ by 1 - coverage's error.
struct SmallPvalue {
  double s;
  int n;
  const char *lambda;
  double expected, relative;
  const char *source;
};

void PrintTo(const SmallPvalue &c, std::ostream *os) {
  *os << "s=" << c.s << " n=" << c.n << " lambda=" << c.lambda;
}

class ToolPvalue : public Tool, public testing::WithParamInterface<SmallPvalue> {};

TEST_P(ToolPvalue, IsAccurateInBothFormats) {
  const SmallPvalue &c = GetParam();
  const std::string args = "pval --s " + std::to_string(c.s) + " --n " + std::to_string(c.n) + " ";
  const Outcome r = run(args + "--format csv " + c.lambda);
  ASSERT_EQ(r.status, 0) << r.err;
  const auto rows = csv(r.out);
  ASSERT_EQ(rows.size(), 2u) << r.out;
  const double pvalue = number(rows[1][3]), coverage = number(rows[1][4]);
  EXPECT_NEAR(pvalue, c.expected, c.relative * c.expected)
      << c.source << ": observed " << rows[1][3];
  EXPECT_NEAR(coverage, pvalue, kCoverageError) << rows[1][4];
  // Text shows six significant digits of it, however small.
  char shown[40];
  std::snprintf(shown, sizeof shown, " %.6g ", pvalue);
  const Outcome text = run(args + c.lambda);
  ASSERT_EQ(text.status, 0) << text.err;
  EXPECT_NE(text.out.find(shown), std::string::npos) << shown << " in\n" << text.out;
}

INSTANTIATE_TEST_SUITE_P(
    Table, ToolPvalue,
    testing::Values(
        SmallPvalue{1, 8, "0.3", 0.379131, 2e-6, "the distribution computed independently"},
        SmallPvalue{1, 20, "0.2", 0.119997, 5e-6, "the distribution computed independently"},
        SmallPvalue{2, 6, "0.5", 0.366398, 2e-6, "the distribution computed independently"},
        SmallPvalue{1, 50, "1", 3.0489027608608e-21, 1e-12,
                    "a 113-bit computation of the crossing probability"},
        // n = 1, s = 1: the band is (e^-lambda, 1 - e^-lambda], so P(S > lambda) = 2 e^-lambda.
        SmallPvalue{1, 1, "60", 2 * std::exp(-60.0), 1e-13, "2 e^-lambda"},
        SmallPvalue{1, 1, "700", 2 * std::exp(-700.0), 1e-13, "2 e^-lambda"}));

// A sample far from uniform: the test reports the p-value of its extended statistic by
// Pval_tail, in the table and in the picture, far below where 1 - coverage is noise.
TEST_F(Tool, TestReportsTheTailPvalueOfASmallPvalueSample) {
  std::vector<double> u;
  std::string text;
  for (int i = 0; i < 50; ++i) {
    u.push_back(0.65 + 0.35 * (i + 0.5) / 50);
    char line[40];
    std::snprintf(line, sizeof line, "%.17g\n", u.back());
    text += line;
  }
  file("data.txt", text);
  const Outcome r = run("test --format csv --svg test.svg data.txt");
  ASSERT_EQ(r.status, 0) << r.err;
  const auto rows = csv(r.out);
  ASSERT_EQ(rows.size(), 2u) << r.out;
  const long double stat = Stat(u.data(), 1, 50);
  const double tail = static_cast<double>(Pval_tail(stat, 1, 50));
  EXPECT_EQ(number(rows[1][3]), tail) << rows[1][3];
  EXPECT_EQ(number(rows[1][4]), static_cast<double>(Pval(stat, 1, 50))) << rows[1][4];
  EXPECT_GT(tail, 0);
  EXPECT_LT(tail, 1e-17);
  char shown[60];
  std::snprintf(shown, sizeof shown, "p-value %.6g", tail);
  EXPECT_NE(slurp(dir_ / "test.svg").find(shown), std::string::npos) << shown;
}

// The example file holds 20 values on the uniform scale.
std::vector<double> example_values() {
  std::ifstream in(BRELVIK_SAMPLE_PATH);
  std::vector<double> values;
  std::string line;
  while (std::getline(in, line)) {
    if (line.find('#') != std::string::npos) line.resize(line.find('#'));
    std::istringstream words(line);
    double v;
    while (words >> v) values.push_back(v);
  }
  return values;
}

TEST_F(Tool, TestOfTheExampleFileOneRowPerIndex) {
  const std::vector<double> u = example_values();
  ASSERT_EQ(u.size(), 20u);
  const Outcome r = run("test --s 0,0.5,1,2,-1 --format csv '" BRELVIK_SAMPLE_PATH "'");
  ASSERT_EQ(r.status, 0) << r.err;
  const auto rows = csv(r.out);
  ASSERT_EQ(rows.size(), 6u);
  EXPECT_EQ(rows[0], (std::vector<std::string>{"n", "s", "statistic", "pvalue", "pvalue_cov"}));
  const int n = 20;
  size_t k = 1;
  for (double s : {0.0, 0.5, 1.0, 2.0, -1.0}) {
    double stat, tail, coverage;
    Stat_wrapper(u.data(), &s, &n, &stat);
    Pval_tail_wrapper(&stat, &s, &n, &tail);
    Pval_wrapper(&stat, &s, &n, &coverage);
    EXPECT_EQ(number(rows[k][0]), 20);
    EXPECT_EQ(number(rows[k][1]), s);
    EXPECT_EQ(number(rows[k][2]), stat);
    // The tool hands the p-values the extended statistic, the wrappers its double: equal to
    // rounding.
    EXPECT_NEAR(number(rows[k][3]), tail, 1e-12);
    EXPECT_NEAR(number(rows[k][4]), coverage, 1e-12);
    ++k;
  }
}

// The hypothesised distribution takes the data to the uniform scale: data made from known
// uniform values by the inverse distribution function give the statistic of those values.
struct CdfCase {
  const char *cdf;
  std::vector<double> data;
  std::vector<double> uniform;
};

TEST_F(Tool, DistributionFunctionsTakeTheDataToTheUniformScale) {
  const std::vector<CdfCase> cases = {
      // x = 3 + 2 z with z the standard normal quantiles of 0.1, 0.25, 0.5, 0.9, 0.975.
      {"normal:3,2",
       {3 - 2 * 1.2815515655446004, 3 - 2 * 0.6744897501960817, 3, 3 + 2 * 1.2815515655446004,
        3 + 2 * 1.959963984540054},
       {0.1, 0.25, 0.5, 0.9, 0.975}},
      // x = -log(1 - u) / rate.
      {"exponential:4",
       {-std::log(1 - 0.05) / 4, -std::log(1 - 0.3) / 4, -std::log(1 - 0.62) / 4,
        -std::log(1 - 0.8) / 4},
       {0.05, 0.3, 0.62, 0.8}},
      {"uniform:-2,6", {-1.2, 0.4, 2.0, 5.6}, {0.1, 0.3, 0.5, 0.95}},
      // Ends more than DBL_MAX apart: B - A overflowed and every value went to 0 (statistic
      // inf, p-value 0). x = (2u - 1) 1e308.
      {"uniform:-1e308,1e308", {-0.8e308, -0.4e308, 0, 0.9e308}, {0.1, 0.3, 0.5, 0.95}},
      // x - MEAN overflows for the last two: x = -1e308 + 1e308 z at the standard normal
      // quantiles z of 0.25, 0.5, 0.9, 0.975 and 0.995.
      {"normal:-1e308,1e308",
       {(-0.6744897501960817 - 1) * 1e308, -1e308, (1.2815515655446004 - 1) * 1e308,
        (1.959963984540054 - 1) * 1e308, (2.5758293035489004 - 1) * 1e308},
       {0.25, 0.5, 0.9, 0.975, 0.995}},
  };
  for (const CdfCase &c : cases) {
    std::string text;
    for (double x : c.data) {
      char line[40];
      std::snprintf(line, sizeof line, "%.17g\n", x);
      text += line;
    }
    const Outcome r = run(std::string("test --s 1 --format csv --cdf ") + c.cdf, text);
    ASSERT_EQ(r.status, 0) << c.cdf << ": " << r.err;
    const double s = 1;
    const int n = static_cast<int>(c.uniform.size());
    double stat;
    Stat_wrapper(c.uniform.data(), &s, &n, &stat);
    EXPECT_NEAR(number(csv(r.out)[1][2]), stat, 1e-12 * stat) << c.cdf;
  }
}

TEST_F(Tool, ReadsStandardInputCommentsAndCrlf) {
  const std::string text = "# a comment line\r\n0.25 0.5   # two values\r\n\r\n\t0.75\r\n";
  const Outcome piped = run("test --format csv", text);
  const Outcome dash = run("test --format csv -", text);
  const Outcome named = run("test --format csv data.txt", "");
  file("data.txt", text);
  const Outcome from_file = run("test --format csv data.txt");
  ASSERT_EQ(piped.status, 0) << piped.err;
  EXPECT_EQ(dash.out, piped.out);
  EXPECT_EQ(from_file.out, piped.out);
  EXPECT_EQ(named.status, 1);  // the file did not exist yet
  const double u[] = {0.25, 0.5, 0.75}, s = 1;
  const int n = 3;
  double stat;
  Stat_wrapper(u, &s, &n, &stat);
  EXPECT_EQ(number(csv(piped.out)[1][2]), stat);
}

// ---------------------------------------------------------------------------------------------
// Formats
// ---------------------------------------------------------------------------------------------

TEST_F(Tool, JsonIsValidWithTheDocumentedFields) {
  const Outcome t = run("test --s 1,2 --format json '" BRELVIK_SAMPLE_PATH "'");
  ASSERT_EQ(t.status, 0) << t.err;
  const fs::path test_json = file("test.json", t.out);
  EXPECT_TRUE(python_accepts(
      "import json,sys; d=json.load(open(sys.argv[1])); "
      "assert [list(r) for r in d]==[['n','s','statistic','pvalue','pvalue_cov']]*2, d; "
      "assert d[0]['n']==20 and d[1]['s']==2",
      {test_json}));
  const Outcome b = run("bands --s 1 --n 4 --alpha 0.05 --format json");
  ASSERT_EQ(b.status, 0) << b.err;
  EXPECT_TRUE(python_accepts(
      "import json,sys; d=json.load(open(sys.argv[1])); "
      "assert d['n']==4 and d['alpha']==0.05 and len(d['rows'])==4, d; "
      "assert all(r['lower']<r['upper'] for r in d['rows'])",
      {file("bands.json", b.out)}));
  // A value the format cannot carry is null: a value of 0 makes the statistic infinite.
  const Outcome inf = run("test --format json", "0 0.5\n");
  ASSERT_EQ(inf.status, 0) << inf.err;
  EXPECT_NE(inf.out.find("\"statistic\": null, \"pvalue\": 0, \"pvalue_cov\": 0}"),
            std::string::npos)
      << inf.out;
  EXPECT_TRUE(python_accepts("import json,sys; json.load(open(sys.argv[1]))",
                             {file("inf.json", inf.out)}));
}

TEST_F(Tool, TextColumnsAreAligned) {
  const Outcome r = run("pval --s 1 --n 8,120 0.3 0.0001 12");
  ASSERT_EQ(r.status, 0) << r.err;
  std::istringstream lines(r.out);
  std::string line;
  std::vector<size_t> widths;
  while (std::getline(lines, line)) widths.push_back(line.size());
  ASSERT_EQ(widths.size(), 7u);
  for (size_t w : widths) EXPECT_EQ(w, widths[0]) << r.out;
  // Labels are right-aligned over their columns: every row has a digit where "p-value" ends
  // and a blank after it.
  const std::string header = r.out.substr(0, r.out.find('\n'));
  EXPECT_EQ(header.rfind("1-coverage") + 10, widths[0]) << header;  // A band's rows are made twice, once for the widths: aligned the same way.
  const Outcome band = run("bands --s 1 --n 30 --lambda 0.3");
  ASSERT_EQ(band.status, 0) << band.err;
  std::istringstream band_lines(band.out.substr(band.out.find('\n') + 1));  // after the title
  std::vector<size_t> band_widths;
  while (std::getline(band_lines, line)) band_widths.push_back(line.size());
  ASSERT_EQ(band_widths.size(), 31u);
  for (size_t w : band_widths) EXPECT_EQ(w, band_widths[0]) << band.out;

  const size_t end = header.find("p-value") + 7;
  std::istringstream rows(r.out);
  while (std::getline(rows, line)) {
    EXPECT_NE(line[end - 1], ' ') << line;
    EXPECT_EQ(line[end], ' ') << line;
  }
}

TEST_F(Tool, SvgIsWellFormedWithBandAndSample) {
  const Outcome t = run("test --svg test.svg '" BRELVIK_SAMPLE_PATH "'");
  ASSERT_EQ(t.status, 0) << t.err;
  const std::string check =
      "import sys, xml.etree.ElementTree as E; "
      "r=E.parse(sys.argv[1]).getroot(); ns='{http://www.w3.org/2000/svg}'; "
      "assert r.tag==ns+'svg', r.tag; "
      "paths=r.findall('.//'+ns+'path'); texts=' '.join(t.text or '' for t in r.iter(ns+'text')); "
      "assert len(paths)==int(sys.argv[2]), len(paths); "
      "assert all(w in texts for w in sys.argv[3].split('|')), texts";
  // Band region, its two edges and the sample's step function; title with s, n, alpha, lambda.
  EXPECT_TRUE(python_accepts(check, {dir_ / "test.svg", "4", "s = 1|n = 20|\u03b1 = 0.05|\u03bb = "}));
  const Outcome b = run("bands --s 2 --n 15 --lambda 0.5 --svg band.svg");
  ASSERT_EQ(b.status, 0) << b.err;
  EXPECT_TRUE(python_accepts(check, {dir_ / "band.svg", "3", "s = 2|n = 15|\u03bb = 0.5"}));
}

// ---------------------------------------------------------------------------------------------
// Help, version, progress
// ---------------------------------------------------------------------------------------------

TEST_F(Tool, HelpAndVersion) {
  for (const char *command : {"test", "pval", "quant", "bands"}) {
    const Outcome r = run(std::string(command) + " --help");
    EXPECT_EQ(r.status, 0) << command;
    EXPECT_EQ(r.out.rfind(std::string("Usage: brelvik ") + command, 0), 0u) << r.out;
    EXPECT_EQ(run(std::string("help ") + command).out, r.out);
  }
  // Each command states its cost against n.
  for (const char *command : {"test", "pval", "quant", "bands"}) {
    EXPECT_NE(run(std::string(command) + " --help").out.find("Cost: "), std::string::npos) << command;
  }
  // The commands that print p-values say which is which.
  for (const char *command : {"test", "pval"}) {
    const std::string help = run(std::string(command) + " --help").out;
    for (const char *words : {"field pvalue,", "field pvalue_cov", "1 - P(S <= lambda)"}) {
      EXPECT_NE(help.find(words), std::string::npos) << command << ": " << words;
    }
  }
  const Outcome main_help = run("--help");
  EXPECT_EQ(main_help.status, 0);
  for (const char *command : {"test", "pval", "quant", "bands"}) {
    EXPECT_NE(main_help.out.find(std::string("  ") + command + " "), std::string::npos);
  }
  const Outcome version = run("--version");
  EXPECT_EQ(version.status, 0);
  EXPECT_EQ(version.out, "brelvik " BRELVIK_VERSION "\n");
}

TEST_F(Tool, ProgressOnATerminalOnly) {
  if (std::system("script --version >/dev/null 2>&1") != 0) GTEST_SKIP() << "no script(1)";
  // script(1) gives the tool a terminal; its transcript has stdout and stderr together.
  const Outcome r = shell("script -qec \"'" BRELVIK_TOOL_PATH "' quant --s 2 --n 30 --alpha 0.05\" /dev/null");
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_NE(r.out.find("stage 1 of 6, sample size 2"), std::string::npos) << r.out;
  EXPECT_NE(r.out.find("stage 1 of 6, sample size 30"), std::string::npos) << r.out;
}

// Work that lasts longer than a second or two shows its line, named, with the seconds; quick work
// shows nothing. The input here arrives slowly: the reading is what takes the time.
TEST_F(Tool, ProgressOfSlowWorkAfterADelay) {
  if (std::system("script --version >/dev/null 2>&1") != 0) GTEST_SKIP() << "no script(1)";
  const Outcome slow = shell("script -qec \"sh -c '(echo 0.5; sleep 2.5; echo 0.7) | '\\''" BRELVIK_TOOL_PATH
                             "'\\'' test'\" /dev/null");
  EXPECT_EQ(slow.status, 0) << slow.err;
  EXPECT_NE(slow.out.find("\rbrelvik: reading <stdin> (1 s)"), std::string::npos) << slow.out;
  EXPECT_NE(slow.out.find("0.693147"), std::string::npos) << slow.out;  // K_1 of n = 2, then the row
  const Outcome quick = shell("script -qec \"'" BRELVIK_TOOL_PATH "' pval --s 1 --n 8 0.3\" /dev/null");
  EXPECT_EQ(quick.status, 0) << quick.err;
  EXPECT_EQ(quick.out.find("brelvik:"), std::string::npos) << quick.out;
}

// ---------------------------------------------------------------------------------------------
// Errors: usage mistakes exit 2 with a message and a hint, bad data exit 1 with its place.
// ---------------------------------------------------------------------------------------------

struct Failure {
  const char *args;
  const char *input;
  int status;
  const char *message;  // the first line of stderr contains it
};

void PrintTo(const Failure &f, std::ostream *os) { *os << f.args; }

class ToolFails : public Tool, public testing::WithParamInterface<Failure> {};

TEST_P(ToolFails, WithStatusAndMessage) {
  const Failure &f = GetParam();
  if (std::string(f.args).find("data.txt") != std::string::npos) file("data.txt", f.input);
  const Outcome r = run(f.args, f.input);
  EXPECT_EQ(r.status, f.status) << r.err;
  const std::string first = r.err.substr(0, r.err.find('\n'));
  EXPECT_NE(first.find(f.message), std::string::npos) << r.err;
  if (f.status == 2) {
    // One line of message, one of hint, nothing else.
    EXPECT_EQ(std::count(r.err.begin(), r.err.end(), '\n'), 2) << r.err;
    EXPECT_NE(r.err.find("Try 'brelvik"), std::string::npos) << r.err;
  } else {
    EXPECT_EQ(std::count(r.err.begin(), r.err.end(), '\n'), 1) << r.err;
  }
  EXPECT_TRUE(r.out.empty()) << r.out;
}

INSTANTIATE_TEST_SUITE_P(
    Table, ToolFails,
    testing::Values(
        Failure{"", "", 2, "brelvik: no command given"},
        Failure{"frobnicate", "", 2, "unknown command 'frobnicate'"},
        Failure{"pval --s 1 0.3", "", 2, "brelvik pval: --n is required"},
        Failure{"pval --n 5 0.3", "", 2, "--s is required"},
        Failure{"pval --s one --n 5 0.3", "", 2, "--s 'one' is not a number"},
        Failure{"pval --s 1 --n 5", "", 2, "give at least one LAMBDA"},
        Failure{"pval --s 1 --n 0 0.3", "", 2, "a sample size is at least 1"},
        Failure{"pval --s 1 --n 5x 0.3", "", 2, "--n '5x' is not an integer"},
        Failure{"pval --s 1 --n 5 0.3 inf", "", 2, "LAMBDA 'inf' is not finite"},
        Failure{"pval --s 1 --n 5 --format xml 0.3", "", 2, "--format 'xml'"},
        Failure{"pval --s 1 --n 5 --colour 0.3", "", 2, "unknown option '--colour'"},
        Failure{"pval --s", "", 2, "--s needs a value"},
        Failure{"quant --s 1 --n 5", "", 2, "--alpha is required"},
        Failure{"quant --s 1 --n 5 --alpha 1.5", "", 2, "--alpha 1.5 is not in (0, 1)"},
        Failure{"quant --s 0.5 --n 1 --alpha 0.05", "", 2, "needs n >= 2"},
        Failure{"bands --s 1 --n 5", "", 2, "give one of --lambda and --alpha"},
        Failure{"bands --s 1 --n 5 --lambda 0.3 --alpha 0.1", "", 2, "give one of"},
        Failure{"bands --s 1 --n 5 --lambda -0.3", "", 2, "--lambda -0.3 is negative"},
        Failure{"test --s 1,2 --svg x.svg data.txt", "0.5\n", 2, "--svg draws one band"},
        Failure{"test --alpha 0.1 data.txt", "0.5\n", 2, "--alpha sets the band of --svg"},
        Failure{"test --cdf normal:0,-1 data.txt", "0.5\n", 2, "needs SD > 0"},
        Failure{"test --cdf gamma:2 data.txt", "0.5\n", 2, "--cdf 'gamma:2' is not one of"},
        Failure{"test data.txt data.txt", "0.5\n", 2, "give at most one FILE"},
        Failure{"test missing.txt", "", 1, "missing.txt: cannot open: No such file"},
        Failure{"test .", "", 1, ".: is a directory"},
        Failure{"test data.txt", "0.1 0.2\n0.3\n0.4 abc 0.5\n", 1, "data.txt:3: 'abc' is not a number"},
        Failure{"test data.txt", "0.1\n0.2,0.3\n", 1, "data.txt:2: '0.2,0.3' is not a number"},
        Failure{"test data.txt", "0.1\nnan\n", 1, "data.txt:2: 'nan' is not a finite number"},
        Failure{"test data.txt", "0.5\n0.1\x01\n", 1, "data.txt:2: '0.1\\x01' is not a number"},
        // Below the smallest double strtod gives 0, which would make S infinite for s >= 1.
        Failure{"test data.txt", "0.5\n0.25 1e-400\n", 1,
                "data.txt:2: '1e-400' is below the double range: it would read as 0"},
        Failure{"pval --s 1 --n 5 1e-400", "", 2, "LAMBDA '1e-400' is below the double range"},
        Failure{"test --cdf normal:1e-400,1 data.txt", "0.5\n", 2,
                "--cdf parameter '1e-400' is below the double range"},
        Failure{"bands --s 1 --n 3 --lambda 0.2 --svg no/such/x.svg", "", 1,
                "no/such/x.svg: cannot write"},
        Failure{"test", "# nothing here\n\n", 1, "<stdin>: no numbers in the input"},
        Failure{"test --svg x.svg --s 0.5 data.txt", "0.5\n", 1, "data.txt: 1 value gives no band"}));

// Results the library could not compute are errors, whatever number a failed search left: the
// quantile search at |s| in the hundreds, where PofS_n gives NaN, used to hand over its last
// abscissa (quant --s 299 printed inf and exited 0). Exit status 1, the library's messages and
// the tool's own last line; nothing on standard output.
struct NoResult {
  const char *args;
  const char *input;  // standard input
  int lines;          // on stderr
  const char *last;   // the last line of stderr
};

void PrintTo(const NoResult &r, std::ostream *os) { *os << r.args; }

class ToolNoResult : public Tool, public testing::WithParamInterface<NoResult> {};

TEST_P(ToolNoResult, ExitsOneWithTheMessages) {
  const NoResult &c = GetParam();
  const Outcome r = run(c.args, c.input);
  EXPECT_EQ(r.status, 1) << r.out << r.err;
  EXPECT_EQ(std::count(r.err.begin(), r.err.end(), '\n'), c.lines) << r.err;
  const size_t start = r.err.rfind('\n', r.err.size() >= 2 ? r.err.size() - 2 : 0);
  EXPECT_EQ(r.err.substr(start == std::string::npos ? 0 : start + 1), std::string(c.last) + "\n")
      << r.err;
  EXPECT_TRUE(r.out.empty()) << r.out;
}

INSTANTIATE_TEST_SUITE_P(
    Table, ToolNoResult,
    testing::Values(
        NoResult{"quant --s 299 --n 10 --alpha 0.05", "", 3,
                 "brelvik: no quantile for alpha=0.050000000000000003, s=299, n=10"},
        NoResult{"quant --s 195 --n 10 --alpha 0.05", "", 3,
                 "brelvik: no quantile for alpha=0.050000000000000003, s=195, n=10"},
        NoResult{"quant --s 999 --n 2 --alpha 0.05", "", 3,
                 "brelvik: no quantile for alpha=0.050000000000000003, s=999, n=2"},
        NoResult{"quant --s -999 --n 10 --alpha 0.05", "", 3,
                 "brelvik: no quantile for alpha=0.050000000000000003, s=-999, n=10"},
        // The start value of size N_start(s) - 1 is 0 log 0 = NaN once 1 - alpha rounds to 1.
        NoResult{"quant --s 0 --n 2 --alpha 1e-25", "", 2,
                 "brelvik: no quantile for alpha=1e-25, s=0, n=2"},
        NoResult{"bands --s 299 --n 10 --alpha 0.05", "", 3,
                 "brelvik: no quantile for alpha=0.050000000000000003, s=299, n=10"},
        NoResult{"test --s 299 --svg band.svg", "0.2\n0.5\n0.7\n", 3,
                 "brelvik: no quantile for alpha=0.050000000000000003, s=299, n=3"},
        NoResult{"pval --s 299 --n 10 1e300", "", 2,
                 "brelvik: no pvalue for lambda=1.0000000000000001e+300, s=299, n=10"}));

TEST_F(Tool, ValuesOutsideTheSupportAreComputedWithAWarning) {
  const Outcome r = run("test --format csv --cdf exponential:1", "0.5\n-1\n2\n-3\n");
  EXPECT_EQ(r.status, 0);
  EXPECT_NE(r.err.find("<stdin>:2: warning: -1 lies outside the support of exponential:1"),
            std::string::npos) << r.err;
  EXPECT_NE(r.err.find("2 values lie outside"), std::string::npos) << r.err;
  EXPECT_EQ(csv(r.out)[1][2], "inf");  // F(-1) = 0: K_1(1/4, 0) is infinite
}

// ---------------------------------------------------------------------------------------------
// Memory pressure: a read that fails is an error naming its place, never a shorter sample. The
// address space of the tool is capped by the shell (ulimit -v, in KiB). The AddressSanitizer
// build cannot run under such a cap and leaves these tests out by name.
// ---------------------------------------------------------------------------------------------

class ToolOutOfMemory : public Tool {
 protected:
  // "0.5, 0.7, then 0.1, 200 MB of letters and 0.9 on line 3, then 0.3": written in 1 MB
  // pieces, a fraction of a second.
  void write_huge_line() const {
    std::ofstream out(dir_ / "data.txt", std::ios::binary);
    out << "0.5\n0.7\n0.1 ";
    const std::string letters(1000000, 'x');
    for (int i = 0; i < 200; ++i) out.write(letters.data(), static_cast<std::streamsize>(letters.size()));
    out << " 0.9\n0.3\n";
  }
  Outcome run_capped(int kib, const std::string &args) const {
    return shell("ulimit -v " + std::to_string(kib) + " && '" BRELVIK_TOOL_PATH "' " + args);
  }
};

// Under 600 MB the line was read but copied twice more, into a string stream and into the
// token; the failed copy of the token ended the line as if it had been read, and the tool
// reported n = 4 with exit 0. Read in place, the line fits, and its letters are what they are.
TEST_F(ToolOutOfMemory, HugeTokenIsReadInPlaceAndRefused) {
  write_huge_line();
  const Outcome r = run_capped(600000, "test data.txt");
  EXPECT_EQ(r.status, 1) << r.out;
  EXPECT_EQ(r.err, "data.txt:3: '" + std::string(40, 'x') + "...' is not a number\n");
  EXPECT_TRUE(r.out.empty()) << r.out;
}

// Under 250 MB the line itself cannot be held (its buffer doubles to 268 MB while the old one
// of 134 MB is copied): an error at line 3, after the two values of lines 1 and 2.
TEST_F(ToolOutOfMemory, LineBeyondTheMemoryIsAnError) {
  write_huge_line();
  const Outcome r = run_capped(250000, "test data.txt");
  EXPECT_EQ(r.status, 1) << r.out;
  EXPECT_EQ(r.err, "data.txt:3: not enough memory to read on (2 values so far)\n");
  EXPECT_TRUE(r.out.empty()) << r.out;
}

// Three million values under 100 MB: the vector of values cannot grow past a few million
// entries. The message names the line whose value could not be kept, every line before it
// having given its value.
TEST_F(ToolOutOfMemory, ValuesBeyondTheMemoryAreAnError) {
  std::string text;
  for (int i = 0; i < 3000000; ++i) text += "0.5\n";
  file("data.txt", text);
  const Outcome r = run_capped(100000, "test data.txt");
  EXPECT_EQ(r.status, 1) << r.out;
  long line = 0, values = 0;
  ASSERT_EQ(std::sscanf(r.err.c_str(), "data.txt:%ld: not enough memory to read on (%ld values so far)",
                        &line, &values), 2) << r.err;
  EXPECT_EQ(line, values + 1) << r.err;
  EXPECT_LT(line, 3000000) << r.err;
  EXPECT_EQ(std::count(r.err.begin(), r.err.end(), '\n'), 1) << r.err;
  EXPECT_TRUE(r.out.empty()) << r.out;
}

}  // namespace
