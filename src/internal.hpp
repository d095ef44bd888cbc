// Shared by the library's own files: the export macro, the precision helper, the error sink and
// the non-fatal forms of the root finders that the statistics routines drive.
#ifndef BRELVIK_INTERNAL_HPP
#define BRELVIK_INTERNAL_HPP

#include "brelvik.h"

// Every result depends on the exact rounding of each operation, which fast-math gives up.
#if defined(__FAST_MATH__)
#error "brelvik must not be compiled with -ffast-math (or -Ofast): its results would change"
#endif

#include <cmath>
#include <limits>

#define BRELVIK_HIDDEN __attribute__((visibility("hidden")))

#if defined(BRELVIK_HOST_OUTPUT)
// A host that compiles the library's sources into itself and must not write to stderr or end
// the process (an R package) defines BRELVIK_HOST_OUTPUT and these two: the message sink writes
// each whole line (without its line end) with brelvik_host_write, and nrerror hands its text to
// brelvik_host_fatal, which must not return. The shared library is built without them.
extern "C" void brelvik_host_write(const char *line);
extern "C" [[noreturn]] void brelvik_host_fatal(const char *text);
#endif

namespace brelvik {

// Rounds an extended value to the nearest double and widens it back: every step that the
// algorithms take in double precision goes through here.
inline long double via_double(long double v) { return static_cast<long double>(static_cast<double>(v)); }

inline constexpr long double kNaN = std::numeric_limits<long double>::quiet_NaN();

// Opened first by every exported routine (except the two message routines). The outermost
// call of a thread clears the thread's last message, so that after a call it holds what that
// call wrote, and sets the floating-point modes that every result is defined for: the x87
// precision control at 64 bits, round to nearest on the x87 unit and in SSE, gradual underflow
// (no flush to zero, no denormals read as zero) and every exception masked. The host's modes
// are put back when the scope closes, on every path out. Nested calls (the library's routines
// call each other) leave both alone.
class BRELVIK_HIDDEN CallScope {
 public:
  CallScope();
  ~CallScope();
  CallScope(const CallScope &) = delete;
  CallScope &operator=(const CallScope &) = delete;

  // The x87 control word and the MXCSR that the library computes under.
  static constexpr unsigned short kX87Control = 0x037f;  // 64-bit precision, nearest, masked
  static constexpr unsigned int kSseControl = 0x1f80;    // nearest, masked, no FTZ nor DAZ

 private:
  unsigned short host_x87_ = kX87Control;  // the host's control word, when it was changed
  unsigned int host_sse_ = kSseControl;    // the host's MXCSR control bits, when changed
  bool outermost_ = false;
  bool changed_ = false;  // whether the host's modes differ from the library's
};

// Writes the line "brelvik: <routine>: <message>" through the sink: kept as the thread's last
// message, and written with its line end to stderr unless the thread is quiet.
BRELVIK_HIDDEN void report(const char *routine, const char *fmt, ...)
    __attribute__((format(printf, 2, 3)));

// report(), then NaN: for a routine whose result is a number, reporting and returning are one
// statement (return report_nan(...)), so a message can never fall through into a computation.
BRELVIK_HIDDEN long double report_nan(const char *routine, const char *fmt, ...)
    __attribute__((format(printf, 2, 3)));

// A fixed text of the library's design (the allocators' messages, "Not enough memory to handle
// n=%d"), formatted and sent through the sink as one whole line, without the routine prefix.
BRELVIK_HIDDEN void report_fixed(const char *fmt, ...) __attribute__((format(printf, 1, 2)));

// The fatal report of nrerror: its three lines, written to stderr even on a quiet thread (the
// process ends, and this is the only trace of why), with text kept as the last message.
BRELVIK_HIDDEN void report_fatal(const char *text);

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
