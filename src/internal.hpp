// Shared by the library's own files: the export macro, the precision helper, the error sink and
// the non-fatal forms of the root finders that the statistics routines drive.
#ifndef BRELVIK_INTERNAL_HPP
#define BRELVIK_INTERNAL_HPP

#include "brelvik.h"

#include <cmath>
#include <limits>

#define BRELVIK_HIDDEN __attribute__((visibility("hidden")))

namespace brelvik {

// Rounds an extended value to the nearest double and widens it back: every step that the
// algorithms take in double precision goes through here.
inline long double via_double(long double v) { return static_cast<long double>(static_cast<double>(v)); }

inline constexpr long double kNaN = std::numeric_limits<long double>::quiet_NaN();

// Writes "brelvik: <routine>: <message>\n" to stderr.
BRELVIK_HIDDEN void report(const char *routine, const char *fmt, ...)
    __attribute__((format(printf, 2, 3)));

// report(), then NaN: for a routine whose result is a number, reporting and returning are one
// statement (return report_nan(...)), so a message can never fall through into a computation.
BRELVIK_HIDDEN long double report_nan(const char *routine, const char *fmt, ...)
    __attribute__((format(printf, 2, 3)));

// While it lives, the calling thread's messages go into this object instead of the sink: a
// routine that works on other threads for its caller captures what each piece of work
// reports and has the calling thread write it afterwards, in the order of the work and not in
// the order the threads happened to finish. Captures nest; the innermost one receives.
class BRELVIK_HIDDEN MessageCapture {
 public:
  MessageCapture();
  ~MessageCapture();
  MessageCapture(const MessageCapture &) = delete;
  MessageCapture &operator=(const MessageCapture &) = delete;

  // The last line captured, "brelvik: <routine>: <text>" as report() formed it, or "".
  const char *text() const { return text_; }
  bool empty() const { return text_[0] == '\0'; }
  void clear() { text_[0] = '\0'; }
  // Keeps line (cut at kSize - 1 characters) as the last message captured.
  void keep(const char *line);

  // Longer messages are cut at this length; every text of the library is far shorter.
  static constexpr int kSize = 512;

 private:
  char text_[kSize];
  MessageCapture *outer_;
};

// Writes a line formed earlier (a captured message's text) through the sink, as report() would
// have written it.
BRELVIK_HIDDEN void report_line(const char *line);

// How a root search of the library's own ended.
enum class RootStatus {
  kConverged,     // the root finder returned a root
  kBelow,         // f(x1) and f(x2) both strictly negative: no root, f stays below 0
  kAbove,         // f(x1) and f(x2) both strictly positive: no root, f stays above 0
  kExhausted,     // 100 passes without convergence
};

// rtsafe and zbrent exactly as exported, except that they return instead of ending the process:
// an unbracketed root gives kBelow or kAbove (the result is then meaningless; zbrent's result is
// its sentinel -1.0), an exhausted search kExhausted with the result NaN.
BRELVIK_HIDDEN long double rtsafe_status(brelvik_fn f, brelvik_fn df, long double p1,
                                         long double p2, long double p3, int n, long double x1,
                                         long double x2, long double xacc, RootStatus *status);
BRELVIK_HIDDEN long double zbrent_status(brelvik_fn func, long double p1, long double p2,
                                         long double p3, int n, long double x1, long double x2,
                                         long double tol, RootStatus *status);

}  // namespace brelvik

#endif  // BRELVIK_INTERNAL_HPP
