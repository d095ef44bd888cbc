// Writes the golden fixture: every row of golden_rows.hpp computed by the library it is linked
// with, one line per row, grouped under "[group]" lines. golden_test.cpp compares a build with it.
//
// Regenerate only from a build whose results are the reference (the fixture is the proof that a
// restructuring changed no result), and read the diff: every changed line is a changed result.
// From the top of the tree:
//
//   cmake --build build --target golden_generate
//   build/tests/golden_generate tests/interface/golden.txt
//
// The program's own arithmetic only builds inputs from exact constants, so its flags do not
// change the rows; the values all come from the library.
#include <cstdio>

#include "golden_rows.hpp"

namespace {

class Writer : public brelvik_golden::Sink {
 public:
  explicit Writer(FILE *out) : out_(out) {}
  void row(const std::string &key, const std::function<void(brelvik_golden::Values &)> &compute) override {
    brelvik_golden::Values values;
    counter_.lines_since_last();
    compute(values);
    const int lines = counter_.lines_since_last();
    std::fprintf(out_, "%s %s\n", key.c_str(), brelvik_golden::row_text(lines, values).c_str());
  }

 private:
  FILE *out_;
  brelvik_golden::MessageCounter counter_;
};

}  // namespace

int main(int argc, char **argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: %s FILE\n", argv[0]);
    return 2;
  }
  FILE *out = std::fopen(argv[1], "w");
  if (out == nullptr) {
    std::perror(argv[1]);
    return 1;
  }
  std::fprintf(out,
               "# brelvik golden results: written by tests/interface/golden_generate.cpp (see there\n"
               "# how to regenerate), compared by tests/interface/golden_test.cpp.\n"
               "# A line: key, message lines on stderr (- none, m one, mK K), the values: %%La for\n"
               "# extended reals, %%a for doubles, '.' for an output cell left untouched.\n");
  for (const brelvik_golden::Group &group : brelvik_golden::kGroups) {
    std::fprintf(out, "[%s]\n", group.name);
    Writer writer(out);
    group.rows(writer);
  }
  return std::fclose(out) == 0 ? 0 : 1;
}
