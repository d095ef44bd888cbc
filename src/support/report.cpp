// The one sink for the library's diagnostics about bad input: a single line on stderr, formed
// in a local buffer and written with one call so that lines from concurrent calls do not mix.
//
// A thread may divert its own lines into a MessageCapture while one lives (the innermost, when
// they nest): the pointer to it is thread-local and set and reset by the capture's scope, so
// it never outlives the call that made it.
#include <cstdarg>
#include <cstdio>
#include <cstring>

#include "internal.hpp"

namespace brelvik {

namespace {

thread_local MessageCapture *capture = nullptr;

void deliver(const char *line) {
  if (capture != nullptr) {
    capture->keep(line);
    return;
  }
  std::fprintf(stderr, "%s\n", line);
}

void vreport(const char *routine, const char *fmt, va_list args) {
  char text[512];
  const int used = std::snprintf(text, sizeof text, "brelvik: %s: ", routine);
  if (used < 0) return;
  if (static_cast<size_t>(used) < sizeof text) {
    std::vsnprintf(text + used, sizeof text - static_cast<size_t>(used), fmt, args);
  }
  deliver(text);
}

}  // namespace

MessageCapture::MessageCapture() : outer_(capture) {
  text_[0] = '\0';
  capture = this;
}

MessageCapture::~MessageCapture() { capture = outer_; }

void MessageCapture::keep(const char *line) {
  std::strncpy(text_, line, kSize - 1);
  text_[kSize - 1] = '\0';
}

void report_line(const char *line) { deliver(line); }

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
