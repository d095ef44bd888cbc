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

void Table::print_json_rows(std::FILE *out, const std::string &indent) const {
  std::fputs("[", out);
  for (size_t r = 0; r < rows_.size(); ++r) {
    std::fprintf(out, "%s\n%s  {", r == 0 ? "" : ",", indent.c_str());
    for (size_t c = 0; c < columns_.size(); ++c) {
      std::fprintf(out, "%s\"%s\": %s", c == 0 ? "" : ", ", columns_[c].key.c_str(),
                   cell_text(rows_[r][c], Format::kJson).c_str());
    }
    std::fputs("}", out);
  }
  std::fprintf(out, "%s]", rows_.empty() ? "" : ("\n" + indent).c_str());
}

void Table::print(std::FILE *out, Format format) const {
  if (format == Format::kJson) {
    print_json_rows(out, "");
    std::fputs("\n", out);
    return;
  }
  if (format == Format::kCsv) {
    for (size_t c = 0; c < columns_.size(); ++c) {
      std::fprintf(out, "%s%s", c == 0 ? "" : ",", columns_[c].key.c_str());
    }
    std::fputs("\n", out);
    for (const auto &row : rows_) {
      for (size_t c = 0; c < columns_.size(); ++c) {
        std::fprintf(out, "%s%s", c == 0 ? "" : ",", cell_text(row[c], format).c_str());
      }
      std::fputs("\n", out);
    }
    return;
  }
  // Text: every column right-aligned to its widest entry, two spaces apart.
  std::vector<size_t> width(columns_.size());
  for (size_t c = 0; c < columns_.size(); ++c) width[c] = columns_[c].label.size();
  std::vector<std::vector<std::string>> cells;
  for (const auto &row : rows_) {
    std::vector<std::string> texts;
    for (size_t c = 0; c < columns_.size(); ++c) {
      texts.push_back(cell_text(row[c], format));
      width[c] = std::max(width[c], texts.back().size());
    }
    cells.push_back(std::move(texts));
  }
  auto line = [&](auto text_of) {
    for (size_t c = 0; c < columns_.size(); ++c) {
      std::fprintf(out, "%s%*s", c == 0 ? "" : "  ", static_cast<int>(width[c]),
                   text_of(c).c_str());
    }
    std::fputs("\n", out);
  };
  line([&](size_t c) { return columns_[c].label; });
  for (const auto &texts : cells) line([&](size_t c) { return texts[c]; });
}

}  // namespace app
