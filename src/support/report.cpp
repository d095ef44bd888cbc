// The one sink for every message the library writes: the diagnostics about bad input
// ("brelvik: <routine>: <text>"), the allocators' fixed texts, "Not enough memory to handle
// n=%d" and the fatal report. Each message is one whole line, formed in a local buffer and
// written with one call, so that lines from concurrent calls do not mix and a message never
// runs into the next one.
//
// Each thread keeps the last message written for it, so that a host can show the library's
// own text in its error (brelvik_last_message), and every line of its latest call (a batch's
// line per refused item: brelvik_messages), and may turn the writing to stderr off for
// itself (brelvik_quiet). The outermost exported call of a thread clears the last message at
// its entry (CallScope): after a call, the message is the last line that call wrote, or ""
// when it wrote none, never a line left from an earlier call. The message and the quiet switch
// are the only state that outlives a call (the depth of the calls is 0 again at the end).
//
// A thread may divert its own lines into a MessageCapture while one lives (the innermost, when
// they nest): a routine that works on other threads for its caller captures there what each
// piece of work reports, and has the calling thread write it afterwards (report_line), so that
// the lines reach the caller's last message and obey the caller's quiet switch. The pointer to
// the capture is thread-local and set and reset by the capture's scope, so it never outlives
// the call that made it.
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include <pthread.h>

#include "internal.hpp"
#include "support/interrupt.hpp"

namespace brelvik {

namespace {

// Longer messages are cut at this length; every text of the library is far shorter.
constexpr size_t kMessageSize = 512;

thread_local char last_message[kMessageSize] = "";
thread_local bool quiet = false;
thread_local int call_depth = 0;
thread_local MessageCapture *capture = nullptr;
// Every line of the outermost call, each ended by '\n' (brelvik_messages), up to kLogSize: a
// block from malloc that the thread owns and that a thread key frees when the thread ends. (A
// thread_local with a destructor would have to register it, which takes storage, the first
// time a thread touched it, and the C library ends the process when there is none: a worker
// started under memory pressure must not be able to end its host.)
struct CallLines {
  char *text;
  size_t size, capacity;
};
thread_local CallLines call_lines = {nullptr, 0, 0};
constexpr size_t kLogSize = size_t{1} << 20;

// The key whose destructor frees a thread's block; false when the system gave none.
bool lines_key(pthread_key_t *key) {
  static pthread_key_t made;
  static const bool usable = pthread_key_create(&made, std::free) == 0;
  *key = made;
  return usable;
}

// Appends line and its line end to the thread's lines, if there is room and storage for them.
void log_line(const char *line, size_t length) {
  CallLines &lines = call_lines;
  const size_t needed = lines.size + length + 2;
  if (needed > kLogSize) return;
  if (needed > lines.capacity) {
    pthread_key_t key;
    if (!lines_key(&key)) return;
    const size_t capacity = needed > 2 * lines.capacity ? (needed > 1024 ? needed : 1024)
                                                        : 2 * lines.capacity;
    char *grown = static_cast<char *>(std::realloc(lines.text, capacity));
    if (grown == nullptr) return;  // the line stays out of the log, not out of the sink
    if (pthread_setspecific(key, grown) != 0) {
      std::free(grown);
      lines = {nullptr, 0, 0};
      return;
    }
    lines.text = grown;
    lines.capacity = capacity;
  }
  std::memcpy(lines.text + lines.size, line, length);
  lines.size += length;
  lines.text[lines.size++] = '\n';
  lines.text[lines.size] = '\0';
}

// Writes one whole line: to stderr, or where a host that compiles the library into itself
// sends its console output (BRELVIK_HOST_OUTPUT: the R package writes to R's console).
void write_line(const char *line) {
#if defined(BRELVIK_HOST_OUTPUT)
  brelvik_host_write(line);
#else
  std::fprintf(stderr, "%s\n", line);
#endif
}

// Keeps the line as the thread's last message and, unless the thread is quiet, writes it with
// its line end in one call.
void emit(const char *line) {
  if (capture != nullptr) {
    capture->keep(line);
    return;
  }
  std::strncpy(last_message, line, kMessageSize - 1);
  last_message[kMessageSize - 1] = '\0';
  log_line(last_message, std::strlen(last_message));
  if (!quiet) write_line(last_message);
}

void vformat_line(char *text, size_t size, const char *prefix, const char *fmt, va_list args) {
  int used = std::snprintf(text, size, "%s", prefix);
  if (used < 0) used = 0;
  if (static_cast<size_t>(used) < size) {
    std::vsnprintf(text + used, size - static_cast<size_t>(used), fmt, args);
  }
  // A line end inside a message would start a line that does not name the routine.
  for (char *c = text; *c != '\0'; ++c) {
    if (*c == '\n') *c = ' ';
  }
}

void vreport(const char *routine, const char *fmt, va_list args) {
  char prefix[96];
  std::snprintf(prefix, sizeof prefix, "brelvik: %s: ", routine);
  char text[kMessageSize];
  vformat_line(text, sizeof text, prefix, fmt, args);
  emit(text);
}

}  // namespace

namespace {

// The MXCSR's control bits: the exception masks (bits 7 ... 12), the rounding mode (13, 14),
// flush to zero (15) and denormals are zero (6). The other bits are the sticky flags.
constexpr unsigned int kSseControlBits = 0xffc0;
// The x87 control word's exception masks (bits 0 ... 5).
constexpr unsigned short kX87Masks = 0x003f;

unsigned short x87_control() {
  unsigned short word;
  __asm__ volatile("fnstcw %0" : "=m"(word));
  return word;
}

void set_x87_control(unsigned short word) { __asm__ volatile("fldcw %0" : : "m"(word) : "memory"); }

unsigned int sse_status() {
  unsigned int word;
  __asm__ volatile("stmxcsr %0" : "=m"(word));
  return word;
}

void set_sse_status(unsigned int word) { __asm__ volatile("ldmxcsr %0" : : "m"(word) : "memory"); }

}  // namespace

// Two reads and two compares when the host runs in the library's modes (the usual case); the
// control words are written only when they differ. The sticky flags are the host's to read
// after the call, as after any computation: only the control bits are put back. An x87
// exception that the host unmasks and the call raised would trap at the host's next x87
// instruction, so in that case the x87 flags are cleared before its control word returns.
CallScope::CallScope() {
  if (call_depth++ != 0) return;
  outermost_ = true;
  last_message[0] = '\0';
  call_lines.size = 0;
  if (call_lines.text != nullptr) call_lines.text[0] = '\0';
  interrupt_reset();
  const unsigned short x87 = x87_control();
  const unsigned int sse = sse_status() & kSseControlBits;
  if (x87 != kX87Control || sse != kSseControl) {
    changed_ = true;
    host_x87_ = x87;
    host_sse_ = sse;
    set_x87_control(kX87Control);
    set_sse_status((sse_status() & ~kSseControlBits) | kSseControl);
  }
}

CallScope::~CallScope() {
  --call_depth;
  if (!outermost_ || !changed_) return;
  if ((host_x87_ & kX87Masks) != kX87Masks) __asm__ volatile("fnclex" : : : "memory");
  set_x87_control(host_x87_);
  set_sse_status((sse_status() & ~kSseControlBits) | host_sse_);
}

MessageCapture::MessageCapture() : outer_(capture) {
  text_[0] = '\0';
  capture = this;
}

MessageCapture::~MessageCapture() { capture = outer_; }

void MessageCapture::keep(const char *line) {
  std::strncpy(text_, line, kSize - 1);
  text_[kSize - 1] = '\0';
}

void report_line(const char *line) { emit(line); }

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

void report_fixed(const char *fmt, ...) {
  char text[kMessageSize];
  va_list args;
  va_start(args, fmt);
  vformat_line(text, sizeof text, "", fmt, args);
  va_end(args);
  emit(text);
}

void report_fatal(const char *text) {
  std::strncpy(last_message, text, kMessageSize - 1);
  last_message[kMessageSize - 1] = '\0';
  char report[kMessageSize + 64];
  std::snprintf(report, sizeof report,
                "Numerical Recipes run-time error...\n%s\n...now exiting to system...", text);
  write_line(report);
}

}  // namespace brelvik

extern "C" {

// No CallScope here: reading the message must not clear it.
const char *brelvik_last_message(void) { return brelvik::last_message; }

const char *brelvik_messages(void) {
  return brelvik::call_lines.text != nullptr ? brelvik::call_lines.text : "";
}

void brelvik_quiet(int on) { brelvik::quiet = on != 0; }

}  // extern "C"
