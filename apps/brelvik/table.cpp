/*
 * Renders a table of typed cells as text, csv or json on a C stream, and holds the number and
 * quoting rules of each format. The printers fetch one row at a time into a reused vector, from
 * the stored rows or from the row maker, so made rows never accumulate. Each cell then becomes a
 * string under the chosen format's rules. Json and csv need one pass over the rows, text needs
 * two.
 */
#include "table.hpp"

#include <algorithm>
#include <charconv>
#include <cmath>

#include "options.hpp"

namespace app {

Format parse_format(const std::string &name) {
  if (name == "text") return Format::kText;
  if (name == "csv") return Format::kCsv;
  if (name == "json") return Format::kJson;
  throw UsageError("--format '" + name + "' is not one of text, csv, json");
}

std::string shortest(double x) {
  if (std::isnan(x)) return "nan";
  if (std::isinf(x)) return x > 0 ? "inf" : "-inf";
  // to_chars without a precision gives the shortest form that parses back to x, choosing fixed
  // or scientific notation by length: 0.05, 1e-300, 123456.
  char text[64];
  // to_chars writes no terminating null, so the string is built from the range up to result.ptr.
  const auto result = std::to_chars(text, text + sizeof text, x);
  return std::string(text, result.ptr);
}

std::string format_number(double x, Format format) {
  // Tested before shortest(), which would give nan or inf, neither of them a json value.
  if (format == Format::kJson && !std::isfinite(x)) return "null";
  if (format != Format::kText) return shortest(x);
  char text[40];
  std::snprintf(text, sizeof text, "%.6g", x);
  return text;
}

std::string json_string(const std::string &text) {
  std::string out = "\"";
  // Read as unsigned so that UTF-8 bytes from 0x80 up pass through unchanged; as negative chars
  // they would fall below 0x20 and be escaped.
  for (unsigned char c : text) {
    if (c == '"' || c == '\\') {
      out += '\\';
      out += static_cast<char>(c);
    } else if (c < 0x20) {
      char escape[8];
      std::snprintf(escape, sizeof escape, "\\u%04x", c);
      out += escape;
    } else {
      out += static_cast<char>(c);
    }
  }
  return out + "\"";
}

std::string csv_field(const std::string &text) {
  if (text.find_first_of(",\"\r\n") == std::string::npos) return text;
  std::string out = "\"";
  for (char c : text) {
    if (c == '"') out += '"';
    out += c;
  }
  return out + "\"";
}

namespace {

std::string cell_text(const Cell &cell, Format format) {
  switch (cell.kind) {
    case Cell::Kind::kInteger:
      return std::to_string(cell.i);
    case Cell::Kind::kReal:
      return format_number(cell.x, format);
    case Cell::Kind::kText:
      if (format == Format::kJson) return json_string(cell.text);
      if (format == Format::kCsv) return csv_field(cell.text);
      return cell.text;
  }
  return "";
}

}  // namespace

// Row i replaces what `cells` held. A maker is handed the previous row's cells, and must leave at
// least one cell per column because the printers index them unchecked.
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
  // An empty table gives [] on one line. No line end follows the bracket, so the array can be
  // embedded in a larger json text.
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
  // A maker must give the same rows in both passes: %*s pads but never cuts, so a longer text the
  // second time would push its line out of alignment.
  for (size_t r = 0; r < count_; ++r) {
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
