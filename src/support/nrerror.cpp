// The fatal report: three lines on stderr, then exit(1) so that exit handlers run and streams
// are flushed. The root finders reach it when a host calls them directly; the library's own
// routines use the non-fatal forms and never come here.
#include <cstdio>
#include <cstdlib>

#include "internal.hpp"

extern "C" void nrerror(const char *text) {
  std::fprintf(stderr, "Numerical Recipes run-time error...\n");
  std::fprintf(stderr, "%s\n", text != nullptr ? text : "");
  std::fprintf(stderr, "...now exiting to system...\n");
  std::exit(1);
}
