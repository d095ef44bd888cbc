/* Links the brelvik of the including project's build and calls it: the version it reports is
 * the header's, and a p-value is the one the library gives everywhere (s = 1, n = 8,
 * lambda = 0.3: 0.379131..., as in the README). Exits 0 when both hold. */
#include <math.h>
#include <stdio.h>
#include <string.h>

#include "brelvik.h"

#define STRINGIFY_(x) #x
#define STRINGIFY(x) STRINGIFY_(x)

int main(void) {
  const char *header = STRINGIFY(BRELVIK_VERSION_MAJOR) "." STRINGIFY(
      BRELVIK_VERSION_MINOR) "." STRINGIFY(BRELVIK_VERSION_PATCH);
  if (strcmp(brelvik_version(), header) != 0) {
    fprintf(stderr, "consumer: library version %s, header version %s\n", brelvik_version(),
            header);
    return 1;
  }
  const long double p = Pval(0.3L, 1.0, 8);
  if (!(fabsl(p - 0.379131L) < 5e-7L)) {
    fprintf(stderr, "consumer: Pval(0.3, 1, 8) = %.21Lg\n", p);
    return 1;
  }
  return 0;
}
