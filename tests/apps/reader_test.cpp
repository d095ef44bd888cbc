// The tool's reader of sample files, run in the test's process: what it takes for a header and
// what it refuses at the first line, the byte-order mark, quotes left open, and files that
// change while they are read (truncated, appended to, rewritten in place), which must be an
// error and never a smaller sample.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "options.hpp"
#include "tool_checks.hpp"
#include "sample.hpp"

namespace {

namespace fs = std::filesystem;

class Reader : public brelvik_test::ScratchFolderTest {
 protected:
  Reader() : ScratchFolderTest("brelvik-reader-") {}

  // Writes the file and dates it a day back, so that a write during the reading moves its
  // modification time however coarse the file system's clock.
  std::string file(const std::string &name, const std::string &text) const {
    const fs::path path = dir_ / name;
    std::ofstream(path, std::ios::binary) << text;
    struct timespec times[2];
    clock_gettime(CLOCK_REALTIME, &times[0]);
    times[0].tv_sec -= 86400;
    times[1] = times[0];
    EXPECT_EQ(utimensat(AT_FDCWD, path.c_str(), times, 0), 0);
    return path.string();
  }
};

// The message of the DataError that reading gives, or "" when the reading succeeds (the values
// then in `values`).
std::string read_error(const std::string &path, const app::ReadOptions &options,
                       std::vector<double> &values, const app::ReadObserver &observer = {}) {
  values.clear();
  try {
    for (const app::Sample &s : app::read_samples(path, options, observer)) {
      for (const app::Value &v : s.values) values.push_back(v.x);
    }
  } catch (const app::DataError &e) {
    return e.what();
  }
  return "";
}

struct FirstLineCase {
  const char *text;
  const char *column;           // --column, or ""
  std::vector<double> values;   // what is read, when it is read
  const char *error;            // the message after "FILE:", or "" when it is read
  const char *why;
};

void PrintTo(const FirstLineCase &c, std::ostream *os) { *os << c.why; }

class FirstLine : public Reader, public testing::WithParamInterface<FirstLineCase> {};

TEST_P(FirstLine, IsAHeaderDataOrAnError) {
  const FirstLineCase &c = GetParam();
  const std::string path = file("data.txt", c.text);
  std::vector<double> values;
  const std::string error = read_error(path, {c.column, "", false}, values);
  if (*c.error == '\0') {
    EXPECT_EQ(error, "");
    EXPECT_EQ(values, c.values);
  } else {
    EXPECT_EQ(error.rfind(path + ":" + c.error, 0), 0u) << error;
  }
}

INSTANTIATE_TEST_SUITE_P(
    Table, FirstLine,
    testing::Values(
        // The byte-order mark of "UTF-8 with BOM": before it was skipped, the first value
        // (not a number with the mark in front) became a header and n dropped by one.
        FirstLineCase{"\xef\xbb\xbf" "0.1\n0.5\n0.7\n", "", {0.1, 0.5, 0.7}, "", "BOM, bare numbers"},
        FirstLineCase{"\xef\xbb\xbfx,y\n1,0.2\n2,0.4\n", "x", {1, 2}, "", "BOM before a csv header"},
        FirstLineCase{"\xff\xfe" "0", "", {}, "1: UTF-16 text", "UTF-16 refused, said so"},
        // A one-column file whose first value has a typing slip: an error at line 1, not a
        // header that drops it.
        FirstLineCase{"0.5e\n0.1\n0.3\n", "", {}, "1: '0.5e' is neither a number nor a column name",
                      "exponent without digits"},
        FirstLineCase{"O.5\n0.1\n0.3\n", "", {}, "1: 'O.5' is neither", "letter O for a zero"},
        FirstLineCase{"l.25\n0.1\n", "", {}, "1: 'l.25' is neither", "letter l for a one"},
        FirstLineCase{"0.1O\n0.1\n", "", {}, "1: '0.1O' is neither", "O at the end"},
        FirstLineCase{"1.2.3\n0.1\n", "", {}, "1: '1.2.3' is neither", "two points"},
        FirstLineCase{"-x\n0.1\n", "", {}, "1: '-x' is neither", "a sign before a letter"},
        FirstLineCase{"\n# notes\n0.5e\n0.1\n", "", {}, "3: '0.5e' is neither",
                      "the first line that holds something"},
        FirstLineCase{"1,0.5e\n2,0.3\n", "2", {}, "1: '0.5e' is neither", "csv line of numbers, one slipped"},
        FirstLineCase{"0.1 0.2 O.3\n", "", {}, "1: 'O.3' is neither", "bare numbers, one slipped"},
        // Names stay names.
        FirstLineCase{"x\n0.1\n0.3\n", "", {0.1, 0.3}, "", "a plain name"},
        FirstLineCase{"O\n0.1\n", "", {0.1}, "", "the letter O alone: no digit, a name"},
        FirstLineCase{"Olive\n0.1\n", "", {0.1}, "", "a name that starts with O"},
        FirstLineCase{"e5\n0.2\n", "", {0.2}, "", "a letter, then digits"},
        FirstLineCase{"_v2\n0.2\n", "", {0.2}, "", "underscore"},
        FirstLineCase{"\xce\xbb\n0.2\n", "", {0.2}, "", "a UTF-8 name (lambda)"},
        FirstLineCase{"\"0.5\"\n0.2\n", "", {0.2}, "", "quoted: a name whatever it holds"},
        FirstLineCase{"\"x\"\n0.1\n0.4\n", "x", {0.1, 0.4}, "", "one quoted name, as R's write.csv"},
        FirstLineCase{"id,3-month\n1,0.2\n", "3-month", {0.2}, "", "one name makes a header"},
        FirstLineCase{"x # the values\n0.1\n", "", {0.1}, "", "a name with a comment after it"},
        // Numbers stay data.
        FirstLineCase{"0.1 0.2 # two values\n0.3\n", "", {0.1, 0.2, 0.3}, "", "comment after numbers"},
        FirstLineCase{"1,0.2\n2,0.4\n", "2", {0.2, 0.4}, "", "headerless csv"},
        // A slip after the first line is a value that is not a number, at its line.
        FirstLineCase{"0.1\n0.5e\n", "", {}, "2: '0.5e' is not a number", "a later slip"}));

struct QuoteCase {
  const char *text;
  const char *error;  // after "FILE:", or "" when read
  const char *why;
};

void PrintTo(const QuoteCase &c, std::ostream *os) { *os << c.why; }

class Quote : public Reader, public testing::WithParamInterface<QuoteCase> {};

TEST_P(Quote, LeftOpenIsAnErrorAtItsLine) {
  const QuoteCase &c = GetParam();
  const std::string path = file("data.csv", c.text);
  std::vector<double> values;
  const std::string error = read_error(path, {"x", "g", false}, values);
  if (*c.error == '\0') {
    EXPECT_EQ(error, "");
    EXPECT_EQ(values.size(), 3u);
  } else {
    EXPECT_EQ(error.rfind(path + ":" + c.error, 0), 0u) << error;
  }
}

INSTANTIATE_TEST_SUITE_P(
    Table, Quote,
    testing::Values(
        QuoteCase{"g,x\na,0.1\n\"b,0.3\nc,0.4\n", "3: unterminated quote: the field opened by '\"' at column 1",
                  "a group left open"},
        QuoteCase{"g,x\na,0.1\nb,\"0.3\nc,0.4\n", "3: unterminated quote: the field opened by '\"' at column 3",
                  "a value left open"},
        QuoteCase{"\"g,x\na,0.1\n", "1: unterminated quote", "in the header"},
        QuoteCase{"g,x\n\"a \"\"x\"\"\",0.1\n\"b\",0.3\n\"c, d\",0.4\n", "", "closed quotes, an inner \"\""},
        QuoteCase{"g,x\n\"a\"\"\",0.1\nb,0.3\nc,0.4\n", "", "a doubled quote just before the closing one"},
        QuoteCase{"g,x\n\"a\"\"\nb,0.3\n", "2: unterminated quote", "a doubled quote is no closing one"}));

// A file of `lines` values, one a line, each 9 bytes.
std::string values_text(int lines) {
  std::string text;
  for (int i = 0; i < lines; ++i) {
    char value[16];
    std::snprintf(value, sizeof value, "%.6f\n", (i + 0.5) / lines);
    text += value;
  }
  return text;
}

// What another process does to the file while the reader is at line 65536 (the first time the
// observer hears from it), and what the reader must say.
struct ChangeCase {
  void (*change)(const std::string &path);
  const char *error;  // after "FILE: ", or "" for no change
  const char *why;
};

void PrintTo(const ChangeCase &c, std::ostream *os) { *os << c.why; }

class Change : public Reader, public testing::WithParamInterface<ChangeCase> {};

constexpr int kLines = 300000;  // 2.7 MB: the reader is far from the end at line 65536

TEST_P(Change, WhileReadingIsAnError) {
  const ChangeCase &c = GetParam();
  const std::string path = file("big.txt", values_text(kLines));
  std::vector<double> values;
  bool changed = false;
  const std::string error = read_error(path, {}, values, [&](int, size_t) {
    if (!changed && c.change != nullptr) c.change(path);
    changed = true;
  });
  ASSERT_TRUE(changed);
  if (*c.error == '\0') {
    EXPECT_EQ(error, "");
    EXPECT_EQ(values.size(), static_cast<size_t>(kLines));
  } else {
    EXPECT_EQ(error.rfind(path + ": " + c.error, 0), 0u) << error;
  }
}

INSTANTIATE_TEST_SUITE_P(
    Table, Change,
    testing::Values(
        ChangeCase{nullptr, "", "left alone: every value"},
        // `truncate -s 1000000` under a run of the tool once gave exit 0 with a third of the
        // sample. Cut below what was read, and above it.
        ChangeCase{[](const std::string &p) { ASSERT_EQ(truncate(p.c_str(), 100000), 0); },
                   "changed while it was read: it held 2700000 bytes when opened and 100000 at the end",
                   "truncated below the point reached"},
        ChangeCase{[](const std::string &p) { ASSERT_EQ(truncate(p.c_str(), 1000000), 0); },
                   "changed while it was read: it held 2700000 bytes when opened and 1000000",
                   "truncated ahead of the reader"},
        ChangeCase{[](const std::string &p) { std::ofstream(p, std::ios::app) << "0.5\n"; },
                   "changed while it was read: it held 2700000 bytes when opened and 2700004",
                   "appended to"},
        ChangeCase{[](const std::string &p) {
                     std::fstream f(p, std::ios::in | std::ios::out | std::ios::binary);
                     f.seekp(2000000);
                     f << "0.999999";
                   },
                   "changed while it was read: it was written to during the reading",
                   "rewritten in place, same size"},
        // Truncated and refilled to the same size: the bytes differ though size and count agree.
        ChangeCase{[](const std::string &p) {
                     ASSERT_EQ(truncate(p.c_str(), 0), 0);
                     std::ofstream(p, std::ios::binary) << values_text(kLines);
                   },
                   "changed while it was read: it was written to", "replaced in place"}));

// Reading standard input or a pipe has no size to check against: it reads to the end as sent.
TEST_F(Reader, APipeIsReadToItsEnd) {
  const fs::path fifo = dir_ / "fifo";
  ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
  const pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    std::ofstream(fifo) << "0.1\n0.6\n0.3\n";
    _exit(0);
  }
  std::vector<double> values;
  EXPECT_EQ(read_error(fifo.string(), {}, values), "");
  EXPECT_EQ(values, (std::vector<double>{0.1, 0.6, 0.3}));
  int status = 0;
  waitpid(child, &status, 0);
}

TEST_F(Reader, OpeningErrorsNameTheFile) {
  std::vector<double> values;
  EXPECT_EQ(read_error((dir_ / "absent.txt").string(), {}, values),
            (dir_ / "absent.txt").string() + ": cannot open: No such file or directory");
  EXPECT_EQ(read_error(dir_.string(), {}, values), dir_.string() + ": is a directory");
}

}  // namespace
