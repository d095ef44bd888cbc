// The library's version as a string, formed from the header's BRELVIK_VERSION_* macros when the
// library is compiled, so that a host can compare the library it loaded with the header it was
// compiled against. The interface test checks the macros against the project's version.
#include "internal.hpp"

#define BRELVIK_STRINGIFY_(x) #x
#define BRELVIK_STRINGIFY(x) BRELVIK_STRINGIFY_(x)

extern "C" {

const char *brelvik_version(void) {
  const brelvik::CallScope scope;
  return BRELVIK_STRINGIFY(BRELVIK_VERSION_MAJOR) "." BRELVIK_STRINGIFY(
      BRELVIK_VERSION_MINOR) "." BRELVIK_STRINGIFY(BRELVIK_VERSION_PATCH);
}

}  // extern "C"
