// The fatal report: three lines on stderr, then exit(1) so that exit handlers run and streams
// are flushed. The root finders reach it when a host calls them directly; the library's own
// routines use the non-fatal forms and never come here. The text is also kept as the thread's
// last message, which a host's exit handler can still read.
#include <cstdlib>

#include "internal.hpp"

extern "C" void nrerror(const char *text) {
  brelvik::report_fatal(text != nullptr ? text : "");
#if defined(BRELVIK_HOST_OUTPUT)
  brelvik_host_fatal(text != nullptr ? text : "");  // a host that must not end: R raises an error
#else
  std::exit(1);
#endif
}
