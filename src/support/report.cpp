// The one sink for the library's diagnostics about bad input: a single line on stderr, formed
// in a local buffer and written with one call so that lines from concurrent calls do not mix.
#include <cstdarg>
#include <cstdio>

#include "internal.hpp"

namespace brelvik {

void report(const char *routine, const char *fmt, ...) {
  char text[512];
  int used = std::snprintf(text, sizeof text, "brelvik: %s: ", routine);
  if (used < 0) return;
  if (static_cast<size_t>(used) < sizeof text) {
    va_list args;
    va_start(args, fmt);
    std::vsnprintf(text + used, sizeof text - static_cast<size_t>(used), fmt, args);
    va_end(args);
  }
  std::fprintf(stderr, "%s\n", text);
}

}  // namespace brelvik
