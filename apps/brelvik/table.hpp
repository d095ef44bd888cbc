// Results as a table printed in one of three formats: text (aligned columns, 6 significant
// digits, for people), csv (a header line, 17 significant digits) and json (an array of
// objects, 17 significant digits, non-finite numbers as null).
#ifndef BRELVIK_APP_TABLE_HPP
#define BRELVIK_APP_TABLE_HPP

#include <cstdio>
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

// A cell: an integer or a real.
struct Cell {
  bool integer;
  long long i;
  double x;
  Cell(int v) : integer(true), i(v), x(0) {}  // NOLINT: cells are built from plain values
  Cell(double v) : integer(false), i(0), x(v) {}  // NOLINT
};

class Table {
 public:
  explicit Table(std::vector<Column> columns) : columns_(std::move(columns)) {}
  void add(std::vector<Cell> row) { rows_.push_back(std::move(row)); }
  // The whole table: text and csv with a header line, json as an array of objects.
  void print(std::FILE *out, Format format) const;
  // The json array alone, each object on a line of its own indented by `indent`.
  void print_json_rows(std::FILE *out, const std::string &indent) const;

 private:
  std::vector<Column> columns_;
  std::vector<std::vector<Cell>> rows_;
};

// A number as the format writes it: %.6g for text, %.17g for csv and json (json: null for NaN
// and infinities, which it cannot carry).
std::string format_number(double x, Format format);

}  // namespace app

#endif  // BRELVIK_APP_TABLE_HPP
