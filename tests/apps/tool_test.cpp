// The command-line tool, run as a separate process: its numbers against the library's in every
// format, its exit statuses and messages, its reading of tables, groups and several files, and
// the well-formedness and content of its json and svg output.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <charconv>
#include <cmath>
#include <map>
#include <regex>
#include <set>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "brelvik.h"
#include "tool_checks.hpp"

namespace {

namespace fs = std::filesystem;

struct Outcome {
  int status;
  std::string out, err;
};

using brelvik_test::slurp;

class Tool : public brelvik_test::ScratchFolderTest {
 protected:
  Tool() : ScratchFolderTest("brelvik-tool-") {}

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

// pvalue is brelvik_pvalue's P(S >= lambda) (for the two-sided form Pval_tail's value, bit for
// bit), pvalue_cov (--verbose) Pval's 1 - coverage; where both are accurate they differ by
// Pval's absolute error, about 1e-15.
constexpr double kCoverageError = 1e-14;

TEST_F(Tool, PvalRowsAreTheLibrarysValues) {
  const Outcome r = run("pval --verbose --s 1,2,-1 --n 8,20 --format csv 0.3 0.2 1.2");
  ASSERT_EQ(r.status, 0) << r.err;
  const auto rows = csv(r.out);
  ASSERT_EQ(rows.size(), 19u);
  EXPECT_EQ(rows[0], (std::vector<std::string>{"s", "n", "lambda", "pvalue", "pvalue_cov"}));
  // Without --verbose the 1 - coverage column is not there.
  EXPECT_EQ(csv(run("pval --s 1 --n 8 --format csv 0.3").out)[0],
            (std::vector<std::string>{"s", "n", "lambda", "pvalue"}));
  size_t k = 1;
  for (double s : {1.0, 2.0, -1.0}) {
    for (int n : {8, 20}) {
      for (double lambda : {0.3, 0.2, 1.2}) {
        double tail, coverage;
        Pval_tail_wrapper(&lambda, &s, &n, &tail);
        Pval_wrapper(&lambda, &s, &n, &coverage);
        EXPECT_EQ(tail, static_cast<double>(brelvik_pvalue(lambda, s, n, 0, 0, 0)));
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

// The default quantile is the form's, brelvik_quantile; --schedule gives Quant's.
TEST_F(Tool, QuantilesAreTheLibrarysAndPositionalLevelsCount) {
  const Outcome r = run("quant --s 0.5 --n 12 --alpha 0.05 0.01 --format csv");
  const Outcome q = run("quant --schedule --s 0.5 --n 12 --alpha 0.05 0.01 --format csv");
  const Outcome high = run("quant --alternative greater --range 2:0.5n --s 0.5 --n 12 --alpha 0.05 0.01 --format csv");
  ASSERT_EQ(r.status, 0) << r.err;
  ASSERT_EQ(q.status, 0) << q.err;
  ASSERT_EQ(high.status, 0) << high.err;
  const auto rows = csv(r.out), schedule = csv(q.out), form = csv(high.out);
  ASSERT_EQ(rows.size(), 3u);
  ASSERT_EQ(schedule.size(), 3u);
  ASSERT_EQ(form.size(), 3u);
  EXPECT_EQ(rows[0], (std::vector<std::string>{"s", "n", "alpha", "quantile"}));
  const double s = 0.5;
  const int n = 12;
  for (size_t k = 1; k <= 2; ++k) {
    const double alpha = k == 1 ? 0.05 : 0.01;
    double expected;
    Quant_wrapper(&alpha, &s, &n, &expected);
    EXPECT_EQ(number(rows[k][2]), alpha);
    EXPECT_EQ(number(rows[k][3]), static_cast<double>(brelvik_quantile(alpha, s, n, 0, 0, 0)));
    EXPECT_EQ(number(schedule[k][3]), expected);
    EXPECT_EQ(number(form[k][3]), static_cast<double>(brelvik_quantile(alpha, s, n, 1, 2, 6)));
    // The two searches solve the same equation to their tolerances.
    EXPECT_NEAR(number(rows[k][3]), expected, 1e-6 * expected);
  }
  EXPECT_TRUE(r.err.empty()) << "no progress when stderr is not a terminal: " << r.err;
}

// The tool computes the default quantile with brelvik_quantile_monitored, to show the solve's
// evaluations; its csv field must still be brelvik_quantile's double, written as to_chars'
// shortest round-trip decimal, character for character, for every form.
struct QuantCase {
  const char *form_args;  // --alternative / --range as given to the tool
  double s;
  int n;
  double alpha;
  int side, first, last;  // the same form as the library takes it
};

void PrintTo(const QuantCase &c, std::ostream *os) {
  *os << "s=" << c.s << " n=" << c.n << " alpha=" << c.alpha << " " << c.form_args;
}

class ToolQuantile : public Tool, public testing::WithParamInterface<QuantCase> {};

TEST_P(ToolQuantile, CsvFieldIsBrelvikQuantileInShortestForm) {
  const QuantCase &c = GetParam();
  char args[200];
  std::snprintf(args, sizeof args, "quant %s --s %.17g --n %d --alpha %.17g --format csv",
                c.form_args, c.s, c.n, c.alpha);
  const Outcome r = run(args);
  ASSERT_EQ(r.status, 0) << r.err;
  const auto rows = csv(r.out);
  ASSERT_EQ(rows.size(), 2u) << r.out;
  ASSERT_EQ(rows[1].size(), 4u) << r.out;
  const double expected =
      static_cast<double>(brelvik_quantile(c.alpha, c.s, c.n, c.side, c.first, c.last));
  ASSERT_TRUE(std::isfinite(expected));
  char shortest[40];
  *std::to_chars(shortest, shortest + 39, expected).ptr = '\0';
  EXPECT_EQ(rows[1][3], shortest);
}

INSTANTIATE_TEST_SUITE_P(
    Forms, ToolQuantile,
    testing::Values(
        QuantCase{"", 1, 10, 0.05, BRELVIK_TWO_SIDED, 0, 0},
        QuantCase{"", 2, 320, 0.05, BRELVIK_TWO_SIDED, 0, 0},  // with a start at n/8 = 40
        QuantCase{"", -1, 25, 0.01, BRELVIK_TWO_SIDED, 0, 0},
        QuantCase{"", 0.5, 12, 0.2, BRELVIK_TWO_SIDED, 0, 0},
        QuantCase{"--alternative greater", 1, 10, 0.05, BRELVIK_HIGH, 0, 0},
        QuantCase{"--alternative less --range 2:0.5n", 0.5, 12, 0.01, BRELVIK_LOW, 2, 6},
        QuantCase{"--range 3:8", 1.5, 16, 0.1, BRELVIK_TWO_SIDED, 3, 8}));

// The band is brelvik_band's: b_i as Bands writes it, a_i to its own relative accuracy (so
// within rounding of the mirror 1 - b_(n+1-i)). csv carries s, n and lambda on every row, and
// alpha only for the band of a level.
TEST_F(Tool, BandsAreTheLibrarysAndTheirMirror) {
  const double lambda = 0.4, s = 1.5;
  const int n = 9;
  std::vector<double> b(n + 1), lower(n), upper(n);
  Bands_wrapper(&lambda, &s, &n, b.data());
  ASSERT_EQ(brelvik_band(lambda, s, n, 0, 0, 0, lower.data(), upper.data()), 0);
  const Outcome r = run("bands --s 1.5 --n 9 --lambda 0.4 --format csv");
  ASSERT_EQ(r.status, 0) << r.err;
  const auto rows = csv(r.out);
  ASSERT_EQ(rows.size(), 10u);
  EXPECT_EQ(rows[0], (std::vector<std::string>{"s", "n", "lambda", "i", "lower", "upper"}));
  for (int i = 1; i <= n; ++i) {
    EXPECT_EQ(rows[i][0], "1.5");
    EXPECT_EQ(rows[i][1], "9");
    EXPECT_EQ(rows[i][2], "0.4");
    EXPECT_EQ(number(rows[i][3]), i);
    EXPECT_EQ(number(rows[i][4]), lower[i - 1]);
    EXPECT_NEAR(number(rows[i][4]), 1 - b[n + 1 - i], 1e-15);
    EXPECT_EQ(number(rows[i][5]), b[i]);
  }
  // The band of a level is the band of its quantile.
  const Outcome level = run("bands --s 1.5 --n 9 --alpha 0.1 --format csv");
  ASSERT_EQ(level.status, 0) << level.err;
  const double q = static_cast<double>(brelvik_quantile(0.1, s, n, 0, 0, 0));
  ASSERT_EQ(brelvik_band(q, s, n, 0, 0, 0, lower.data(), upper.data()), 0);
  const auto level_rows = csv(level.out);
  EXPECT_EQ(level_rows[0], (std::vector<std::string>{"s", "n", "alpha", "lambda", "i", "lower", "upper"}));
  EXPECT_EQ(level_rows[5][2], "0.1");
  EXPECT_EQ(number(level_rows[5][3]), q);
  EXPECT_EQ(number(level_rows[5][6]), upper[4]);
  // A one-sided band: the bounds that do not enter are 0 and 1.
  const Outcome high = run("bands --s 1.5 --n 9 --lambda 0.4 --alternative greater --format csv");
  ASSERT_EQ(high.status, 0) << high.err;
  ASSERT_EQ(brelvik_band(lambda, s, n, 1, 0, 0, lower.data(), upper.data()), 0);
  for (int i = 1; i <= n; ++i) {
    EXPECT_EQ(number(csv(high.out)[i][4]), lower[i - 1]);
    EXPECT_EQ(csv(high.out)[i][5], "1");
  }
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
  const Outcome r = run(args + "--verbose --format csv " + c.lambda);
  ASSERT_EQ(r.status, 0) << r.err;
  const auto rows = csv(r.out);
  ASSERT_EQ(rows.size(), 2u) << r.out;
  const double pvalue = number(rows[1][3]), coverage = number(rows[1][4]);
  EXPECT_NEAR(pvalue, c.expected, c.relative * c.expected)
      << c.source << ": observed " << rows[1][3];
  EXPECT_NEAR(coverage, pvalue, kCoverageError) << rows[1][4];
  // Text shows six significant digits of it, however small.
  char shown[40];
  std::snprintf(shown, sizeof shown, " %.6g\n", pvalue);  // the last column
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

// A sample far from uniform: the test reports the p-value of its extended statistic (Pval_tail's
// to 1e-15), in the table and in the picture, far below where 1 - coverage is noise.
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
  const Outcome r = run("test --verbose --format csv --svg test.svg data.txt");
  ASSERT_EQ(r.status, 0) << r.err;
  const auto rows = csv(r.out);
  ASSERT_EQ(rows.size(), 2u) << r.out;
  // The p-value is that of the statistic printed: the extended value rounded to double, the
  // tail probability that Pval_tail gives to 1e-15.
  const double stat = static_cast<double>(Stat(u.data(), 1, 50));
  const double tail = static_cast<double>(Pval_tail(stat, 1, 50));
  EXPECT_LE(std::fabs(number(rows[1][3]) - tail), 1e-15 * tail) << rows[1][3];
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
  EXPECT_EQ(rows[0], (std::vector<std::string>{"n", "s", "statistic", "pvalue", "i", "x", "side"}));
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
    // The tool hands the p-values the statistic as printed, a double, as the wrappers do.
    EXPECT_EQ(number(rows[k][3]), tail);
    EXPECT_NEAR(number(rows[k][3]), coverage, kCoverageError);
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
      "assert [list(r) for r in d]==[['n','s','statistic','pvalue','i','x','side']]*2, d; "
      "assert d[0]['n']==20 and d[1]['s']==2",
      {test_json}));
  const Outcome b = run("bands --s 1 --n 4 --alpha 0.05 --format json");
  ASSERT_EQ(b.status, 0) << b.err;
  EXPECT_TRUE(python_accepts(
      "import json,sys; d=json.load(open(sys.argv[1])); "
      "assert list(d)==['s','n','alpha','lambda','rows'] and d['n']==4 and d['alpha']==0.05, d; "
      "assert len(d['rows'])==4, d; "
      "assert all(r['lower']<r['upper'] for r in d['rows'])",
      {file("bands.json", b.out)}));
  // The band of a lambda has no alpha field, rather than a null one.
  const Outcome bl = run("bands --s 1 --n 4 --lambda 0.5 --format json");
  ASSERT_EQ(bl.status, 0) << bl.err;
  EXPECT_TRUE(python_accepts(
      "import json,sys; d=json.load(open(sys.argv[1])); "
      "assert list(d)==['s','n','lambda','rows'] and d['lambda']==0.5, d",
      {file("bands_lambda.json", bl.out)}));
  // A value the format cannot carry is null: a value of 0 makes the statistic infinite.
  const Outcome inf = run("test --verbose --format json", "0 0.5\n");
  ASSERT_EQ(inf.status, 0) << inf.err;
  EXPECT_NE(inf.out.find("\"statistic\": null, \"pvalue\": 0, \"pvalue_cov\": 0,"),
            std::string::npos)
      << inf.out;
  EXPECT_TRUE(python_accepts("import json,sys; json.load(open(sys.argv[1]))",
                             {file("inf.json", inf.out)}));
}

TEST_F(Tool, TextColumnsAreAligned) {
  const Outcome r = run("pval --verbose --s 1 --n 8,120 0.3 0.0001 12");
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
  EXPECT_EQ(header.rfind("pvalue_cov") + 10, widths[0]) << header;  // A band's rows are made twice, once for the widths: aligned the same way.
  const Outcome band = run("bands --s 1 --n 30 --lambda 0.3");
  ASSERT_EQ(band.status, 0) << band.err;
  std::istringstream band_lines(band.out.substr(band.out.find('\n') + 1));  // after the title
  std::vector<size_t> band_widths;
  while (std::getline(band_lines, line)) band_widths.push_back(line.size());
  ASSERT_EQ(band_widths.size(), 31u);
  for (size_t w : band_widths) EXPECT_EQ(w, band_widths[0]) << band.out;

  const size_t end = header.find("pvalue") + 6;
  std::istringstream rows(r.out);
  while (std::getline(rows, line)) {
    EXPECT_NE(line[end - 1], ' ') << line;
    EXPECT_EQ(line[end], ' ') << line;
  }
}

// The order statistics the picture marks in panel `panel`.
std::set<int> marked(const std::string &svg, int panel) {
  const std::string start = "data-panel=\"" + std::to_string(panel) + "\"";
  const size_t from = svg.find(start);
  const size_t to = svg.find("data-panel=\"" + std::to_string(panel + 1) + "\"");
  return brelvik_test::marked(svg.substr(from, to == std::string::npos ? std::string::npos : to - from));
}

// Well-formed XML with an svg root, square plot areas, and the texts a reader needs.
const char *const kSvgCheck =
    "import sys, xml.etree.ElementTree as E; "
    "r=E.parse(sys.argv[1]).getroot(); ns='{http://www.w3.org/2000/svg}'; "
    "assert r.tag==ns+'svg', r.tag; "
    "clips=[c.find(ns+'rect') for c in r.iter(ns+'clipPath')]; "
    "assert len(clips)==int(sys.argv[2]), len(clips); "
    "assert all(c.get('width')==c.get('height') for c in clips), 'plot area not square'; "
    "texts=' '.join(t.text or '' for t in r.iter(ns+'text')); "
    "assert all(w in texts for w in sys.argv[3].split('|')), texts";

// Samples on the uniform scale: n values at (i - 0.5)/n bent by u -> u^power (power 1: a sample
// as even as can be; below 1, too many small values).
std::string bent_sample(int n, double power, std::vector<double> &u) {
  std::string text;
  u.clear();
  for (int i = 0; i < n; ++i) {
    u.push_back(std::pow((i + 0.5) / n, power));
    text += std::to_string(u.back()) + "\n";
    u.back() = std::strtod(std::to_string(u.back()).c_str(), nullptr);
  }
  return text;
}

struct PictureCase {
  const char *options;
  int n;
  double power;
  std::vector<double> ss;
  int side, first, last;  // the library's form for the check
  const char *words;      // texts the picture holds, '|' between them
};

void PrintTo(const PictureCase &c, std::ostream *os) { *os << c.options << " n=" << c.n; }

class ToolPicture : public Tool, public testing::WithParamInterface<PictureCase> {};

TEST_P(ToolPicture, MarksExactlyWhatTheBandRejects) {
  const PictureCase &c = GetParam();
  std::vector<double> u;
  file("data.txt", bent_sample(c.n, c.power, u));
  const Outcome r = run(std::string("test --svg pic.svg --format csv ") + c.options + " data.txt");
  ASSERT_EQ(r.status, 0) << r.err;
  const std::string svg = slurp(dir_ / "pic.svg");
  EXPECT_TRUE(python_accepts(kSvgCheck, {dir_ / "pic.svg", std::to_string(c.ss.size()), c.words}));
  const auto rows = csv(r.out);
  ASSERT_EQ(rows.size(), c.ss.size() + 1);
  for (size_t k = 0; k < c.ss.size(); ++k) {
    const std::set<int> expected = brelvik_test::rejected(u, 0.05, c.ss[k], c.side, c.first, c.last);
    EXPECT_EQ(marked(svg, static_cast<int>(k) + 1), expected) << "s = " << c.ss[k];
    // A sample outside the band is one the test rejects: its p-value is below the level.
    EXPECT_EQ(!expected.empty(), number(rows[k + 1][3]) <= 0.05) << rows[k + 1][3];
  }
}

INSTANTIATE_TEST_SUITE_P(
    Table, ToolPicture,
    testing::Values(
        PictureCase{"", 20, 1, {1}, 0, 0, 0,
                    "95% simultaneous band, power divergence, s = 1|n = 20|statistic|p-value|Uniform(0, 1)"},
        // Few points outside: circles.
        PictureCase{"--s 2", 20, 0.55, {2}, 0, 0, 0, "s = 2|outside the band: "},
        // Many: runs of F_n, at n = 200 and in the detrended view.
        PictureCase{"--s 1", 200, 0.8, {1}, 0, 0, 0, "outside the band: "},
        PictureCase{"--view detrended", 200, 0.8, {1}, 0, 0, 0, "(i \u2212 \u00bd)/n \u2212 F\u2080"},
        // A one-sided test of the smallest half, and small multiples.
        PictureCase{"--alternative greater --range 1:0.5n", 200, 0.8, {1}, 1, 1, 100,
                    "one-sided, greater|order statistics 1 to 100"},
        PictureCase{"--s 0,0.5,1,2 --alpha 0.05", 60, 0.7, {0, 0.5, 1, 2}, 0, 0, 0,
                    "95% simultaneous bands|s = 0.5|s = 2"},
        PictureCase{"--s 0.5,-1 --alternative less", 60, 1.4, {0.5, -1}, -1, 0, 0, "one-sided, less"}));

TEST_F(Tool, SvgOfABandAndTheNameOfTheDistribution) {
  const Outcome b = run("bands --s 2 --n 15 --lambda 0.5 --svg band.svg");
  ASSERT_EQ(b.status, 0) << b.err;
  EXPECT_TRUE(python_accepts(kSvgCheck, {dir_ / "band.svg", "1", "s = 2|n = 15|\u03bb = 0.5"}));
  const Outcome t = run("test --cdf normal:10,2 --svg t.svg", "9.1\n10.3\n12\n7.7\n10.8\n");
  ASSERT_EQ(t.status, 0) << t.err;
  EXPECT_TRUE(python_accepts(kSvgCheck, {dir_ / "t.svg", "1", "Normal(10, 2\u00b2)|F\u2080(x)"}));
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
    for (const char *words : {"field pvalue)", "field pvalue_cov", "1 - P(S <= lambda)", "--verbose",
                              "--alternative", "--range", "--threads"}) {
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
  const Outcome r = shell("script -qec \"'" BRELVIK_TOOL_PATH "' quant --schedule --s 2 --n 30 --alpha 0.05\" /dev/null");
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_NE(r.out.find("stage 1 of 6, sample size 2"), std::string::npos) << r.out;
  EXPECT_NE(r.out.find("stage 1 of 6, sample size 30"), std::string::npos) << r.out;
}

struct Evaluation {
  int number, size;
  long double lambda;
};

void RecordEvaluation(void *ctx, int evaluation, int size, long double lambda) {
  static_cast<std::vector<Evaluation> *>(ctx)->push_back({evaluation, size, lambda});
}

// The default quantile shows each p-value evaluation of the direct solve as the library reports
// it: every evaluation the library makes for these arguments, at the start size n/8 and at n,
// appears on the terminal with its number, size and trial lambda.
TEST_F(Tool, ProgressShowsTheDirectSolvesEvaluations) {
  if (std::system("script --version >/dev/null 2>&1") != 0) GTEST_SKIP() << "no script(1)";
  const double alpha = 0.05, s = 2;
  const int n = 320;
  std::vector<Evaluation> seen;
  const long double q = brelvik_quantile_monitored(alpha, s, n, BRELVIK_TWO_SIDED, 0, 0,
                                                   RecordEvaluation, &seen);
  ASSERT_TRUE(std::isfinite(q));
  ASSERT_FALSE(seen.empty());
  EXPECT_TRUE(std::any_of(seen.begin(), seen.end(), [](const Evaluation &e) { return e.size == 40; }));
  EXPECT_EQ(seen.back().size, n);
  const Outcome r = shell("script -qec \"'" BRELVIK_TOOL_PATH "' quant --s 2 --n 320 --alpha 0.05\" /dev/null");
  EXPECT_EQ(r.status, 0) << r.err;
  for (const Evaluation &e : seen) {
    char line[160];
    std::snprintf(line, sizeof line,
                  "\rbrelvik: quantile for s=2, n=320, alpha=0.05: evaluation %d, sample size %d, "
                  "lambda %.12Lg",
                  e.number, e.size, e.lambda);
    EXPECT_NE(r.out.find(line), std::string::npos) << line << "\n" << r.out;
  }
  char past[64];
  std::snprintf(past, sizeof past, "evaluation %zu,", seen.size() + 1);
  EXPECT_EQ(r.out.find(past), std::string::npos) << "no evaluation beyond the library's: " << r.out;
  // The line is cleared before the result is printed.
  char value[40];
  std::snprintf(value, sizeof value, "%.6g", static_cast<double>(q));
  EXPECT_NE(r.out.find(std::string("\r\033[K")), std::string::npos) << r.out;
  EXPECT_NE(r.out.find(value), std::string::npos) << value << "\n" << r.out;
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
        Failure{"quant --schedule --s 0.5 --n 1 --alpha 0.05", "", 2, "needs n >= 2"},
        Failure{"quant --schedule --alternative less --s 1 --n 5 --alpha 0.05", "", 2,
                "--schedule is Quant's search"},
        Failure{"bands --s 1 --n 5", "", 2, "give one of --lambda and --alpha"},
        Failure{"bands --s 1 --n 5 --lambda 0.3 --alpha 0.1", "", 2, "give one of"},
        Failure{"bands --s 1 --n 5 --lambda -0.3", "", 2, "--lambda -0.3 is negative"},
        Failure{"test --s 1,2,3,4,5 --svg x.svg data.txt", "0.5\n", 2, "--svg draws at most four values of --s"},
        Failure{"test --view detrended data.txt", "0.5\n", 2, "--view sets the picture of --svg"},
        Failure{"test --svg x.svg --view qq data.txt", "0.5\n", 2, "--view 'qq' is not one of pp, detrended"},
        Failure{"test --title T data.txt", "0.5\n", 2, "--title names the picture of --svg"},
        Failure{"test --cdf normal:0,-1 data.txt", "0.5\n", 2, "needs SD > 0"},
        Failure{"test --cdf gamma:2 data.txt", "0.5\n", 2, "--cdf 'gamma:2' is not one of"},
        Failure{"test - -", "0.5\n", 2, "standard input (-) given twice"},
        Failure{"test missing.txt", "", 1, "missing.txt: cannot open: No such file"},
        Failure{"test .", "", 1, ".: is a directory"},
        Failure{"test data.txt", "0.1 0.2\n0.3\n0.4 abc 0.5\n", 1, "data.txt:3: 'abc' is not a number"},
        Failure{"test data.txt", "0.1\n0.2,0.3\n", 1, "data.txt:2: '0.2,0.3' is not a number"},
        Failure{"test data.txt", "0.1\nnan\n", 1, "data.txt:2: missing value 'nan': give --skip-missing"},
        Failure{"test data.txt", "0.1\ninf\n", 1, "data.txt:2: 'inf' is not a finite number"},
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
        Failure{"test --svg x.svg --s 0.5 data.txt", "0.5\n", 1, "data.txt: 1 value gives no band"},
        // The data are not on the scale of the default F0: normal values need --cdf.
        Failure{"test data.txt", "0.3\n-1.2\n0.8\n1.7\n", 1,
                "data.txt:2: -1.2 lies outside [0, 1], the support of Uniform(0, 1): name the "
                "distribution of the data with --cdf"},
        Failure{"test --cdf exponential:2 data.txt", "0.3\n-0.1\n", 1,
                "data.txt:2: -0.1 lies outside [0, inf), the support of Exponential(2)"},
        Failure{"test data.txt", "0.1\nNA\n0.3\n", 1,
                "data.txt:2: missing value 'NA': give --skip-missing to leave missing values out"},
        Failure{"test data.txt", "x\n\n# only a header\n", 1, "data.txt: no numbers"},
        Failure{"test --column x data.txt", "a,x\n1,0.1\n2,\n", 1, "data.txt:3: missing value ''"},
        Failure{"test --column x data.txt", "a,x\n1,0.1\n2,0.3,4\n", 1, "data.txt:3: 3 fields, the header has 2"},
        Failure{"test --column 2 data.txt", "a,x\n1,0.1\n2,abc\n", 1, "data.txt:3: 'abc' is not a number"},
        Failure{"test data.txt", "a,b,x\n1,2,0.1\n", 1,
                "data.txt:1: 3 columns (a, b, x): choose one with --column"},
        Failure{"test --column y data.txt", "a,x\n1,0.1\n", 1, "data.txt:1: no column 'y' (columns: a, x)"},
        Failure{"test --column 3 data.txt", "a\tx\n1\t0.1\n", 1, "no column '3' (columns: a, x)"},
        Failure{"test --by g data.txt", "a,x\n1,0.1\n", 1, "no column 'g' for --by (columns: a, x)"},
        Failure{"test --by x --column x data.txt", "a,x\n1,0.1\n", 1, "--column and --by name the same column"},
        Failure{"test data.txt --column", "a,x\n1,0.1\n", 2, "--column needs a value"},
        // A group whose values are all missing, and a group too small for the range.
        Failure{"test --by g --skip-missing data.txt", "g,x\na,0.1\nb,NA\na,0.5\nb,NA\n", 1,
                "data.txt: group 'b' has no values (2 missing skipped)"},
        Failure{"test --by g --range 1:3 data.txt", "g,x\na,0.1\nb,0.2\na,0.5\na,0.7\n", 1,
                "data.txt, group 'b': --range 1:3 needs n >= 3, the sample has 1"},
        Failure{"test --by g data.txt", "g,x\na,0.1\nNA,0.2\n", 1, "data.txt:3: missing group 'NA'"},
        Failure{"test --range 1-5 data.txt", "0.5\n", 2, "--range '1-5' is not FIRST:LAST"},
        Failure{"test --range 5:2 data.txt", "0.5\n", 2, "--range '5:2': FIRST is above LAST"},
        Failure{"test --range 0:2 data.txt", "0.5\n", 2, "--range '0:2': order statistics are numbered from 1"},
        Failure{"test --range 1:1.5n data.txt", "0.5\n", 2, "the fraction in '1.5n' is not in (0, 1]"},
        Failure{"test --range 1:x data.txt", "0.5\n", 2, "'x' is not a number, n, or a fraction"},
        Failure{"test --range 2:5 data.txt", "0.5\n0.6\n0.7\n", 1,
                "data.txt: --range 2:5 needs n >= 5, the sample has 3"},
        Failure{"test --range 0.9n:0.2n data.txt", "0.1\n0.5\n0.6\n0.7\n0.8\n", 1,
                "data.txt: --range 0.9n:0.2n is empty for n = 5 (4:1)"},
        Failure{"pval --s 1 --n 3 --range 1:5 0.3", "", 1, "--n 3: --range 1:5 needs n >= 5"},
        Failure{"test --alternative higher data.txt", "0.5\n", 2,
                "--alternative 'higher' is not one of two-sided, greater, less"},
        Failure{"test --threads -1 data.txt", "0.5\n", 2, "--threads -1 is negative"},
        Failure{"test --skip-missing=1 data.txt", "0.5\n", 2, "--skip-missing takes no value"}));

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
        NoResult{"quant --schedule --s 299 --n 10 --alpha 0.05", "", 3,
                 "brelvik: no quantile for alpha=0.05, s=299, n=10"},
        NoResult{"quant --s 299 --n 10 --alpha 0.05", "", 2,
                 "brelvik: no quantile for alpha=0.05, s=299, n=10"},
        NoResult{"quant --schedule --s 195 --n 10 --alpha 0.05", "", 3,
                 "brelvik: no quantile for alpha=0.05, s=195, n=10"},
        NoResult{"quant --schedule --s 999 --n 2 --alpha 0.05", "", 3,
                 "brelvik: no quantile for alpha=0.05, s=999, n=2"},
        NoResult{"quant --schedule --s -999 --n 10 --alpha 0.05", "", 3,
                 "brelvik: no quantile for alpha=0.05, s=-999, n=10"},
        // The start value of size N_start(s) - 1 is 0 log 0 = NaN once 1 - alpha rounds to 1.
        NoResult{"quant --schedule --s 0 --n 2 --alpha 1e-25", "", 2,
                 "brelvik: no quantile for alpha=1e-25, s=0, n=2"},
        // S = 0 for every sample: no lambda > 0 has P(S >= lambda) = alpha.
        NoResult{"quant --s 0.5 --n 1 --alpha 0.05", "", 2,
                 "brelvik: no quantile for alpha=0.05, s=0.5, n=1"},
        NoResult{"bands --s 299 --n 10 --alpha 0.05", "", 2,
                 "brelvik: no quantile for alpha=0.05, s=299, n=10"},
        NoResult{"test --s 299 --svg band.svg", "0.2\n0.5\n0.7\n", 2,
                 "brelvik: no quantile for alpha=0.05, s=299, n=3"},
        NoResult{"pval --s 299 --n 10 1e300", "", 2,
                 "brelvik: no pvalue for lambda=1e+300, s=299, n=10"}));

// With --clip, values outside the support map to 0 or 1 as F0 gives them, with a warning.
TEST_F(Tool, ValuesOutsideTheSupportAreClippedWithAWarning) {
  const Outcome r = run("test --clip --format csv --cdf exponential:1", "0.5\n-1\n2\n-3\n");
  EXPECT_EQ(r.status, 0);
  EXPECT_NE(r.err.find("<stdin>:2: warning: -1 lies outside the support of Exponential(1)"),
            std::string::npos) << r.err;
  EXPECT_NE(r.err.find("2 values lie outside"), std::string::npos) << r.err;
  EXPECT_EQ(csv(r.out)[1][2], "inf");  // F(-1) = 0: K_1(1/4, 0) is infinite
}


// ---------------------------------------------------------------------------------------------
// Numbers: csv and json carry the shortest decimal that reads back to the library's double.
// ---------------------------------------------------------------------------------------------

// Every number of the output reads back to the expected double, and is as short as can be:
// to_chars' shortest form, which no decimal of fewer digits rounds to.
TEST_F(Tool, CsvAndJsonCarryTheShortestRoundTripDecimal) {
  const Outcome c = run("pval --s 1,0.3 --n 7,40 --format csv 0.05 0.1 0.3");
  const Outcome j = run("pval --s 1,0.3 --n 7,40 --format json 0.05 0.1 0.3");
  const Outcome t = run("pval --s 1,0.3 --n 7,40 0.05 0.1 0.3");
  ASSERT_EQ(c.status, 0) << c.err;
  ASSERT_EQ(j.status, 0) << j.err;
  const auto rows = csv(c.out);
  ASSERT_EQ(rows.size(), 13u);
  std::istringstream text_lines(t.out);
  std::string line;
  std::getline(text_lines, line);  // the header
  size_t k = 1;
  for (double s : {1.0, 0.3}) {
    for (int n : {7, 40}) {
      for (double lambda : {0.05, 0.1, 0.3}) {
        const double p = static_cast<double>(brelvik_pvalue(lambda, s, n, 0, 0, 0));
        char shortest[40];
        *std::to_chars(shortest, shortest + 39, p).ptr = '\0';
        EXPECT_EQ(rows[k][3], shortest);
        EXPECT_EQ(number(rows[k][3]), p);
        // No decimal of fewer significant digits reads back to p.
        char fewer[40];
        for (int d = 1; d <= 17; ++d) {
          std::snprintf(fewer, sizeof fewer, "%.*g", d, p);
          if (std::strtod(fewer, nullptr) == p) {
            std::string mantissa = std::string(shortest).substr(0, std::string(shortest).find('e'));
            mantissa.erase(std::remove(mantissa.begin(), mantissa.end(), '.'), mantissa.end());
            mantissa.erase(0, mantissa.find_first_not_of("0-"));
            while (!mantissa.empty() && mantissa.back() == '0') mantissa.pop_back();
            EXPECT_EQ(static_cast<int>(mantissa.size()), d) << shortest;
            break;
          }
        }
        EXPECT_EQ(rows[k][2], lambda == 0.05 ? "0.05" : lambda == 0.1 ? "0.1" : "0.3");
        // json has the same text, text the 6-digit rounding.
        EXPECT_NE(j.out.find(std::string("\"pvalue\": ") + shortest + "}"), std::string::npos) << shortest;
        ASSERT_TRUE(std::getline(text_lines, line));
        char six[40];
        std::snprintf(six, sizeof six, " %.6g", p);
        EXPECT_EQ(line.substr(line.size() - std::strlen(six)), six) << line;
        ++k;
      }
    }
  }
}

// ---------------------------------------------------------------------------------------------
// The forms of the test, the decision at a level, the place of the supremum.
// ---------------------------------------------------------------------------------------------

struct FormCase {
  const char *options;
  double s;
  int side, first, last;  // the library's form for n = 40
};

void PrintTo(const FormCase &c, std::ostream *os) { *os << c.options << " s=" << c.s; }

class ToolForm : public Tool, public testing::WithParamInterface<FormCase> {};

// The row is the library's in every field: the statistic and its place by brelvik_statistic,
// the p-value by brelvik_pvalue of the statistic printed, the critical value by
// brelvik_quantile, and the decision by p-value <= alpha, which is the statistic at or above
// the critical value (where they are not within the quantile's accuracy of each other).
TEST_P(ToolForm, RowIsTheLibrarysAndTheDecisionAgrees) {
  const FormCase &c = GetParam();
  std::vector<double> u;
  std::string text;
  // 40 values with an excess of small ones among the smallest, data on the scale of
  // Normal(5, 2): x = 5 + 2 z, the tool maps them back.
  for (int i = 0; i < 40; ++i) {
    const double v = std::pow((i + 0.5) / 40, i < 20 ? 1.6 : 0.95);
    u.push_back(v);
    char line[40];
    std::snprintf(line, sizeof line, "%.17g\n", v);
    text += line;
  }
  file("data.txt", text);
  for (double alpha : {0.2, 0.05, 0.01}) {
    char level[20];
    std::snprintf(level, sizeof level, "%g", alpha);
    for (const char *format : {"csv", "json"}) {
      const Outcome r = run(std::string("test --format ") + format + " --alpha " + level + " --s " +
                            std::to_string(c.s) + " " + c.options + " data.txt");
      ASSERT_EQ(r.status, 0) << r.err;
      std::map<std::string, std::string> field;
      if (std::string(format) == "csv") {
        const auto rows = csv(r.out);
        ASSERT_EQ(rows.size(), 2u) << r.out;
        EXPECT_EQ(rows[0], (std::vector<std::string>{"n", "s", "statistic", "pvalue", "alpha",
                                                     "critical", "decision", "i", "x", "side"}));
        for (size_t k = 0; k < rows[0].size(); ++k) field[rows[0][k]] = rows[1][k];
      } else {
        const std::regex pair("\"([a-z]+)\": (\"[a-z]+\"|[^,}]+)");
        for (auto it = std::sregex_iterator(r.out.begin(), r.out.end(), pair); it != std::sregex_iterator(); ++it) {
          std::string v = (*it)[2];
          if (v[0] == '"') v = v.substr(1, v.size() - 2);
          field[(*it)[1]] = v;
        }
      }
      int where = 0;
      const double stat = static_cast<double>(brelvik_statistic(u.data(), 40, c.s, c.side, c.first, c.last, &where));
      const double p = static_cast<double>(brelvik_pvalue(stat, c.s, 40, c.side, c.first, c.last));
      const double q = static_cast<double>(brelvik_quantile(alpha, c.s, 40, c.side, c.first, c.last));
      EXPECT_EQ(number(field["statistic"]), stat) << format;
      EXPECT_EQ(number(field["pvalue"]), p) << format;
      EXPECT_EQ(number(field["critical"]), q) << format;
      EXPECT_EQ(field["alpha"], level);
      EXPECT_EQ(field["decision"], p <= alpha ? "reject" : "accept");
      if (std::fabs(stat - q) > 1e-9 * q) {
        EXPECT_EQ(p <= alpha, stat >= q) << stat << " " << q;
      }
      // The supremum: its order statistic, value and side.
      EXPECT_EQ(number(field["i"]), std::abs(where));
      std::vector<double> sorted = u;
      std::sort(sorted.begin(), sorted.end());
      if (where != 0) {
        EXPECT_EQ(number(field["x"]), sorted[std::abs(where) - 1]);
      }
      EXPECT_EQ(field["side"], where > 0 ? "high" : where < 0 ? "low" : "none");
    }
  }
}

INSTANTIATE_TEST_SUITE_P(
    Table, ToolForm,
    testing::Values(FormCase{"", 1, 0, 0, 0}, FormCase{"", 2, 0, 0, 0},
                    FormCase{"--alternative greater", 1, 1, 0, 0},
                    FormCase{"--alternative less", 1, -1, 0, 0},
                    FormCase{"--alternative greater --range 1:0.5n", 1, 1, 1, 20},
                    FormCase{"--alternative greater --range :0.5n", 0.5, 1, 1, 20},
                    FormCase{"--range 3:n", -1, 0, 3, 40},
                    FormCase{"--alternative less --range 0.25n:30", 2, -1, 10, 30}));

// A sample with no evidence at all: a statistic of 0 has p-value 1 (it was 0 and so
// "significant"); with ties the warning counts them.
TEST_F(Tool, NoEvidenceIsPvalueOneAndTiesAreCounted) {
  const Outcome r = run("test --s 0.5 --format csv", "0.5\n");
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(csv(r.out)[1][2], "0");
  EXPECT_EQ(csv(r.out)[1][3], "1");
  EXPECT_EQ(csv(r.out)[1][6], "none");
  const Outcome ties = run("test --format csv", "0.2\n0.5\n0.2\n0.7\n0.5\n0.2\n");
  ASSERT_EQ(ties.status, 0) << ties.err;
  EXPECT_EQ(ties.err, "<stdin>: warning: 3 tied values: the p-value assumes a continuous "
                      "distribution, without ties, and is approximate\n");
  EXPECT_TRUE(run("test --format csv", "0.2\n0.5\n0.7\n").err.empty());
}

// ---------------------------------------------------------------------------------------------
// Tables, groups and several files.
// ---------------------------------------------------------------------------------------------

// The same values read as bare numbers, as a csv column among others (with quoted fields), as
// a tsv and as columns split by blanks, chosen by name or number: the same row.
TEST_F(Tool, TablesGiveTheValuesOfTheirColumn) {
  const Outcome bare = run("test --format csv", "0.12\n0.5\n0.33\n0.91\n0.7\n");
  ASSERT_EQ(bare.status, 0) << bare.err;
  const std::string csv_text =
      "id,\"label, quoted\",p\n1,\"a, b\",0.12\n2,x,0.5\n# a comment\n3,\"say \"\"hi\"\"\",0.33\n"
      "4,y,0.91\n5,z,0.7\n";
  for (const auto &[name, content, column] : std::vector<std::tuple<std::string, std::string, std::string>>{
           {"a.csv", csv_text, "p"},
           {"b.csv", csv_text, "3"},
           {"c.tsv", "id\tp\n1\t0.12\n2\t0.5\n3\t 0.33\n4\t0.91\n5\t0.7\n", "p"},
           {"d.txt", "id  p\n1 0.12\n2 0.5\n3 0.33\n4 0.91\n5 0.7\n", "p"},
           {"e.csv", "p\r\n0.12\r\n0.5\r\n0.33\r\n0.91\r\n0.7\r\n", ""}}) {
    file(name, content);
    const Outcome r = run("test --format csv " + (column.empty() ? "" : "--column " + column + " ") + name);
    ASSERT_EQ(r.status, 0) << name << ": " << r.err;
    EXPECT_EQ(r.out, bare.out) << name;
  }
  // Missing values left out and counted.
  file("m.csv", "id,p\n1,0.12\n2,NA\n3,0.5\n4,\n5,0.33\n6,nan\n7,0.91\n8,0.7\n");
  const Outcome skipped = run("test --format csv --skip-missing --column p m.csv");
  ASSERT_EQ(skipped.status, 0) << skipped.err;
  const auto rows = csv(skipped.out);
  EXPECT_EQ(rows[0].back(), "skipped");
  EXPECT_EQ(rows[1].back(), "3");
  EXPECT_EQ(std::vector<std::string>(rows[1].begin(), rows[1].end() - 1), csv(bare.out)[1]);
}

// --alpha alone decides from the p-value and leaves a costly critical value out: at n = 5000
// the search would cost (5000/3000)^1.3 = 1.9 searches at n = 3000, above the threshold of
// one, so the field is null (json) while the decision is the p-value's; --critical computes it
// (brelvik_quantile's value) and the decision does not change; --critical needs --alpha.
TEST_F(Tool, CriticalValueOnlyWhenAskedForOrCheap) {
  std::string text;
  std::vector<double> u;
  for (int i = 0; i < 5000; ++i) {
    u.push_back(std::pow((i + 0.5) / 5000, 1.02));
    char line[40];
    std::snprintf(line, sizeof line, "%.17g\n", u.back());
    text += line;
  }
  file("data.txt", text);
  const Outcome alone = run("test --format json --alpha 0.05 data.txt");
  const Outcome asked = run("test --format json --alpha 0.05 --critical data.txt");
  ASSERT_EQ(alone.status, 0) << alone.err;
  ASSERT_EQ(asked.status, 0) << asked.err;
  int where = 0;
  const double stat = static_cast<double>(brelvik_statistic(u.data(), 5000, 1, 0, 0, 0, &where));
  const double p = static_cast<double>(brelvik_pvalue(stat, 1, 5000, 0, 0, 0));
  const std::string decision = p <= 0.05 ? "\"reject\"" : "\"accept\"";
  EXPECT_NE(alone.out.find("\"critical\": null, \"decision\": " + decision), std::string::npos)
      << alone.out;
  std::smatch found;
  std::regex_search(asked.out, found,
                    std::regex("\"critical\": ([0-9.e+-]+), \"decision\": (\"[a-z]+\")"));
  ASSERT_EQ(found.size(), 3u) << asked.out;
  EXPECT_EQ(number(found[1]), static_cast<double>(brelvik_quantile(0.05, 1, 5000, 0, 0, 0)));
  EXPECT_EQ(found[2], decision);
  const Outcome without = run("test --critical data.txt");
  EXPECT_EQ(without.status, 2);
  EXPECT_NE(without.err.find("--critical gives the critical value at the level of --alpha"),
            std::string::npos) << without.err;
}

// A critical value beyond the double range (s = 3, alpha = 1e-300: about 2.2e599 at n = 3) is
// named with its level. Asked for, it fails the command; computed only because it is cheap, it
// is left out with a warning, and the decision is the p-value's.
TEST_F(Tool, CriticalValueBeyondTheDoubleRangeNamesItsLevel) {
  file("data.txt", "0.1\n0.5\n0.7\n");
  const Outcome cheap = run("test --s 3 --alpha 1e-300 data.txt");
  const Outcome asked = run("test --s 3 --alpha 1e-300 --critical data.txt");
  const std::string named = "the critical value of level alpha = 1e-300 (n = 3, s = 3) is";
  ASSERT_EQ(cheap.status, 0) << cheap.err;
  EXPECT_NE(cheap.err.find(named), std::string::npos) << cheap.err;
  EXPECT_NE(cheap.out.find("nan    accept"), std::string::npos) << cheap.out;
  EXPECT_EQ(asked.status, 1);
  EXPECT_NE(asked.err.find(named), std::string::npos) << asked.err;
  EXPECT_EQ(asked.out, "");
}

// A thread that the system refuses never ends the tool: limited to two threads (each stack
// 1 GB of a 3 GB address space) or to a 3 GB address space while asking for 1500 threads, the
// test of 300 groups of 5 to 44 values (40 sizes, each with its critical value) gives the
// rows of --threads 1 with a smaller team, or exit 1 with a message; never an abort (134, or a
// signal). The tool's own thread pool once let the system's refusal unwind past its joinable
// threads.
struct ThreadLimit {
  const char *limits;  // shell ulimit commands
  const char *threads;
  const char *name;
};

class ToolThreadLimit : public Tool, public testing::WithParamInterface<ThreadLimit> {};

TEST_P(ToolThreadLimit, GivesTheRowsOrExitsOneWithAMessage) {
  std::string table = "g,v\n";
  unsigned state = 12345;
  for (int g = 0; g < 300; ++g) {
    for (int i = 0; i < 5 + g % 40; ++i) {
      state = state * 1103515245u + 12345u;
      table += std::to_string(g) + "," + std::to_string((state >> 8) / 16777216.0) + "\n";
    }
  }
  file("groups.csv", table);
  const std::string args = "test --by g --column v --alpha 0.05 --format csv groups.csv";
  const Outcome alone = run(args + " --threads 1");
  ASSERT_EQ(alone.status, 0) << alone.err;
  const Outcome limited = shell(std::string(GetParam().limits) + "; exec '" BRELVIK_TOOL_PATH "' " +
                                args + " --threads " + GetParam().threads);
  ASSERT_TRUE(limited.status == 0 || limited.status == 1) << limited.status << ": " << limited.err;
  if (limited.status == 0) {
    EXPECT_EQ(limited.out, alone.out);
  } else {
    EXPECT_EQ(limited.err.rfind("brelvik", 0), 0u) << limited.err;
  }
}

INSTANTIATE_TEST_SUITE_P(
    Table, ToolThreadLimit,
    testing::Values(ThreadLimit{"ulimit -s 1000000 && ulimit -v 3000000", "8", "two_threads"},
                    ThreadLimit{"ulimit -v 3000000", "1500", "address_space"}),
    [](const testing::TestParamInfo<ThreadLimit> &info) { return info.param.name; });

// Group mode against each group alone: one row per group (and index) in the order of each
// group's first row, each equal to the row of that group's values run on their own, whatever
// the number of threads; several files give their rows in the order given.
TEST_F(Tool, GroupsAreEachGroupAloneInInputOrder) {
  std::map<std::string, std::string> alone;
  std::string table = "site,value,note\n";
  const std::vector<std::string> order{"north", "east", "south, far"};
  for (int i = 0; i < 90; ++i) {
    const std::string &g = order[(i * 7 + i / 5) % 3];
    const double v = std::fmod(0.1234567 * (i + 1) * (1 + (g == "east")), 1.0);
    char value[40];
    std::snprintf(value, sizeof value, "%.17g", v);
    table += "\"" + g + "\"," + value + ",n" + std::to_string(i) + "\n";
    alone[g] += std::string(value) + "\n";
  }
  file("groups.csv", table);
  const std::string common = "--format csv --s 0.5,1 --alpha 0.05 --verbose";
  const Outcome one = run("test " + common + " --by site --column value --threads 1 groups.csv");
  const Outcome many = run("test " + common + " --by site --column value --threads 3 groups.csv");
  ASSERT_EQ(one.status, 0) << one.err;
  EXPECT_EQ(many.out, one.out);
  const auto rows = csv(one.out);
  ASSERT_EQ(rows.size(), 7u) << one.out;
  EXPECT_EQ(rows[0][0], "group");
  std::vector<std::string> expected_order;  // of first rows
  {
    std::istringstream lines(table);
    std::string line;
    std::getline(lines, line);
    while (std::getline(lines, line)) {
      const std::string g = line.substr(1, line.find('"', 1) - 1);
      if (std::find(expected_order.begin(), expected_order.end(), g) == expected_order.end()) expected_order.push_back(g);
    }
  }
  std::vector<std::string> paths;
  for (size_t k = 0; k < expected_order.size(); ++k) {
    const std::string &g = expected_order[k];
    const std::string row_group = rows[1 + 2 * k][0];
    EXPECT_EQ(row_group, g.find(',') == std::string::npos ? g : "\"" + g.substr(0, g.find(',')))
        << "group order";
    const std::string path = "g" + std::to_string(k) + ".txt";
    file(path, alone[g]);
    paths.push_back(path);
    const auto by_itself = csv(run("test " + common + " " + path).out);
    ASSERT_EQ(by_itself.size(), 3u);
    for (int j = 0; j < 2; ++j) {
      // The group's row is the lone run's with the group in front (a name with a comma is
      // quoted and splits in two here).
      const auto &row = rows[1 + 2 * k + j];
      EXPECT_EQ(std::vector<std::string>(row.end() - by_itself[1 + j].size(), row.end()), by_itself[1 + j]) << g;
    }
  }
  // Several files: a file column, the files in the order given.
  const Outcome files = run("test " + common + " --threads 2 " + paths[2] + " " + paths[0] + " " + paths[1]);
  ASSERT_EQ(files.status, 0) << files.err;
  const auto file_rows = csv(files.out);
  ASSERT_EQ(file_rows.size(), 7u);
  EXPECT_EQ(file_rows[0][0], "file");
  for (size_t k = 0; k < 3; ++k) {
    const size_t source = k == 0 ? 2 : k - 1;
    EXPECT_EQ(file_rows[1 + 2 * k][0], paths[source]);
    const auto lone = csv(run("test " + common + " " + paths[source]).out);
    EXPECT_EQ(std::vector<std::string>(file_rows[1 + 2 * k].begin() + 1, file_rows[1 + 2 * k].end()), lone[1]);
  }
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
