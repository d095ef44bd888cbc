/*
 * Renders a table of numeric cells as aligned text, CSV or a JSON array of objects. Each output
 * path fetches one row at a time through row(), which either computes it or copies a stored one,
 * then turns its cells into strings through cell_text(). One cell buffer is reused from row to
 * row, so row() has to run before the cells are read.
 */
#include "table.hpp"

#include <algorithm>
#include <cmath>

#include "options.hpp"

namespace app {

Format parse_format(const std::string &name) {
  if (name == "text") return Format::kText;
  if (name == "csv") return Format::kCsv;
  if (name == "json") return Format::kJson;
  throw UsageError("--format '" + name + "' is not one of text, csv, json");
}

// JSON has no literal for NaN or infinity, hence null. Text gets 6 significant digits; CSV and
// JSON get 17, enough to read the same double back: 0.1 becomes 0.10000000000000001.
std::string format_number(double x, Format format) {
  if (format == Format::kJson && !std::isfinite(x)) return "null";
  char text[40];
  std::snprintf(text, sizeof text, format == Format::kText ? "%.6g" : "%.17g", x);
  return text;
}

namespace {

std::string cell_text(const Cell &cell, Format format) {
  return cell.integer ? std::to_string(cell.i) : format_number(cell.x, format);
}

}  // namespace

// On entry `cells` may still hold the previous row. The printers index it by column, so a row
// needs at least as many cells as there are columns.
void Table::row(size_t i, std::vector<Cell> &cells) const {
  if (maker_) {
    maker_(i, cells);
  } else {
    cells = rows_[i];
  }
}

void Table::print_json_rows(std::FILE *out, const std::string &indent) const {
  std::fputs("[", out);
  std::vector<Cell> cells;
  for (size_t r = 0; r < count_; ++r) {
    row(r, cells);
    std::fprintf(out, "%s\n%s  {", r == 0 ? "" : ",", indent.c_str());
    for (size_t c = 0; c < columns_.size(); ++c) {
      std::fprintf(out, "%s\"%s\": %s", c == 0 ? "" : ", ", columns_[c].key.c_str(),
                   cell_text(cells[c], Format::kJson).c_str());
    }
    std::fputs("}", out);
  }
  // No newline follows the bracket, so the array can be embedded at `indent`; zero rows give "[]".
  std::fprintf(out, "%s]", count_ == 0 ? "" : ("\n" + indent).c_str());
}

void Table::print(std::FILE *out, Format format) const {
  if (format == Format::kJson) {
    print_json_rows(out, "");
    std::fputs("\n", out);
    return;
  }
  std::vector<Cell> cells;
  if (format == Format::kCsv) {
    for (size_t c = 0; c < columns_.size(); ++c) {
      std::fprintf(out, "%s%s", c == 0 ? "" : ",", columns_[c].key.c_str());
    }
    std::fputs("\n", out);
    for (size_t r = 0; r < count_; ++r) {
      row(r, cells);
      for (size_t c = 0; c < columns_.size(); ++c) {
        std::fprintf(out, "%s%s", c == 0 ? "" : ",", cell_text(cells[c], format).c_str());
      }
      std::fputs("\n", out);
    }
    return;
  }
  // Text: every column right-aligned to its widest entry, two spaces apart. The widths come
  // from a first pass over the rows; the second formats them again and prints them.
  std::vector<size_t> width(columns_.size());
  for (size_t c = 0; c < columns_.size(); ++c) width[c] = columns_[c].label.size();
  for (size_t r = 0; r < count_; ++r) {
    // With maker_ set, this pass and the printing one each call it, so it must yield the same
    // cells both times or the columns lose their alignment.
    row(r, cells);
    for (size_t c = 0; c < columns_.size(); ++c) {
      width[c] = std::max(width[c], cell_text(cells[c], format).size());
    }
  }
  auto line = [&](auto text_of) {
    for (size_t c = 0; c < columns_.size(); ++c) {
      std::fprintf(out, "%s%*s", c == 0 ? "" : "  ", static_cast<int>(width[c]),
                   text_of(c).c_str());
    }
    std::fputs("\n", out);
  };
  line([&](size_t c) { return columns_[c].label; });
  for (size_t r = 0; r < count_; ++r) {
    row(r, cells);
    line([&](size_t c) { return cell_text(cells[c], format); });
  }
}

}  // namespace app
