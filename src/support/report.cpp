// The one sink for the library's diagnostics about bad input: a single line on stderr, formed
// in a local buffer and written with one call so that lines from concurrent calls do not mix.
#include <cstdarg>
#include <cstdio>

#include "internal.hpp"

namespace brelvik {

namespace {
void vreport(const char *routine, const char *fmt, va_list args) {
  char text[512];
  const int used = std::snprintf(text, sizeof text, "brelvik: %s: ", routine);
  if (used < 0) return;
  if (static_cast<size_t>(used) < sizeof text) {
    std::vsnprintf(text + used, sizeof text - static_cast<size_t>(used), fmt, args);
  }
  std::fprintf(stderr, "%s\n", text);
}
}  // namespace

void report(const char *routine, const char *fmt, ...) {
  va_list args;
  va_start(args, fmt);
  vreport(routine, fmt, args);
  va_end(args);
}

long double report_nan(const char *routine, const char *fmt, ...) {
  va_list args;
  va_start(args, fmt);
  vreport(routine, fmt, args);
  va_end(args);
  return kNaN;
}

}  // namespace brelvik
