// Results as a table printed in one of three formats: text (aligned columns, 6 significant
// digits, for people), csv (a header line) and json (an array of objects, non-finite numbers as
// null). csv and json write each double as the shortest decimal that reads back to the same
// double (std::to_chars), so 0.05 prints as 0.05 and every value round-trips exactly.
#ifndef BRELVIK_APP_TABLE_HPP
#define BRELVIK_APP_TABLE_HPP

#include <cstdio>
#include <functional>
#include <string>
#include <vector>

namespace app {

enum class Format { kText, kCsv, kJson };

// "text", "csv" or "json"; UsageError otherwise.
Format parse_format(const std::string &name);

struct Column {
  std::string key;    // csv header and json field
  std::string label;  // text header
};

// A cell: an integer, a real or a text (quoted in csv when it needs it, a string in json).
struct Cell {
  enum class Kind { kInteger, kReal, kText } kind;
  long long i = 0;
  double x = 0;
  std::string text;
  Cell(int v) : kind(Kind::kInteger), i(v) {}  // NOLINT: cells are built from plain values
  Cell(long long v) : kind(Kind::kInteger), i(v) {}  // NOLINT
  Cell(double v) : kind(Kind::kReal), x(v) {}  // NOLINT
  Cell(std::string v) : kind(Kind::kText), text(std::move(v)) {}  // NOLINT
  Cell(const char *v) : kind(Kind::kText), text(v) {}  // NOLINT
};

class Table {
 public:
  // Fills `cells` (one per column) with row i.
  using RowMaker = std::function<void(size_t i, std::vector<Cell> &cells)>;

  // A table of the rows added to it.
  explicit Table(std::vector<Column> columns) : columns_(std::move(columns)) {}
  // A table of `count` rows made on demand, none of them kept: for the n rows of a band, which
  // at n = 10^8 would take gigabytes as cells and texts. Text output makes them twice, once for
  // the column widths.
  Table(std::vector<Column> columns, size_t count, RowMaker rows)
      : columns_(std::move(columns)), count_(count), maker_(std::move(rows)) {}

  void add(std::vector<Cell> row) {
    rows_.push_back(std::move(row));
    count_ = rows_.size();
  }
  // The whole table: text and csv with a header line, json as an array of objects.
  void print(std::FILE *out, Format format) const;
  // The json array alone, each object on a line of its own indented by `indent`.
  void print_json_rows(std::FILE *out, const std::string &indent) const;

 private:
  void row(size_t i, std::vector<Cell> &cells) const;

  std::vector<Column> columns_;
  std::vector<std::vector<Cell>> rows_;
  size_t count_ = 0;
  RowMaker maker_;
};

// A number as the format writes it: %.6g for text, the shortest round-trip decimal for csv and
// json (json: null for NaN and infinities, which it cannot carry; csv: nan, inf, -inf).
std::string format_number(double x, Format format);

// The shortest decimal that reads back (strtod) to exactly x: "0.05", "1e-300", "inf", "nan".
std::string shortest(double x);

// A text as a json string literal, quotes and escapes included.
std::string json_string(const std::string &text);

// A text as a csv field: quoted (with "" for ") when it holds a comma, a quote or a line end.
std::string csv_field(const std::string &text);

}  // namespace app

#endif  // BRELVIK_APP_TABLE_HPP
