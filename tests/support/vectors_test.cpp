// Work vectors and the fatal report: a failed allocation made real by capping the address space
// in a child process, with its exact message, the sizing of the blocks, the release rules, and
// the three lines and exit status of nrerror. Negative and zero counts, with their exact
// messages, are rows of the bad-input table (tests/reliability/bad_input_test.cpp).
#include <malloc.h>
#include <sys/resource.h>

#include <algorithm>
#include <climits>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "brelvik.h"
#include "numeric_checks.hpp"

namespace {

using brelvik_test::ExactText;
using brelvik_test::FatalReport;
using brelvik_test::StderrOf;

static_assert(sizeof(long double) == 16, "a work vector element takes 16 bytes");

// The three allocators behind one signature; get_vector2 gets an address that must not matter.
enum class Allocator { kVector, kVector2, kIvector };

void *Obtain(Allocator allocator, int n) {
  switch (allocator) {
    case Allocator::kVector:
      return get_vector(n);
    case Allocator::kVector2:
      return get_vector2(nullptr, n);
    case Allocator::kIvector:
      return get_ivector(n);
  }
  return nullptr;
}

struct Request {
  Allocator allocator;
  int n;
  const char *message;  // exactly what stderr receives
  const char *why;
};

void PrintTo(const Request &request, std::ostream *os) { *os << request.why; }

// A failed allocation is made certain by capping the address space of a death-test child at
// 1 GiB, whatever the machine's overcommit policy. The child exits 0 when the result is null, so
// the test also fails if a request were sized in 32-bit arithmetic: (2^28 + 1) * 16 and
// (2^30 + 1) * 4 wrap to 16 and 4 bytes there, which a capped heap still grants.
[[noreturn]] void RequestUnderCap(const Request &request) {
  rlimit cap{};
  if (getrlimit(RLIMIT_AS, &cap) != 0) std::_Exit(2);
  cap.rlim_max = std::min<rlim_t>(cap.rlim_max, rlim_t{1} << 30);  // never above a tighter cap
  cap.rlim_cur = cap.rlim_max;
  if (setrlimit(RLIMIT_AS, &cap) != 0) std::_Exit(2);
  std::exit(Obtain(request.allocator, request.n) == nullptr ? 0 : 3);
}

class FailedAllocation : public testing::TestWithParam<Request> {};

TEST_P(FailedAllocation, WritesItsMessageWithTheCountAndGivesNull) {
  EXPECT_EXIT(RequestUnderCap(GetParam()), testing::ExitedWithCode(0),
              ExactText(GetParam().message));
}

INSTANTIATE_TEST_SUITE_P(
    WorkVectors, FailedAllocation,
    testing::Values(
        Request{Allocator::kVector, INT_MAX, "Can't obtain 2147483647 long doubles.\n",
                "32 GiB of long doubles"},
        Request{Allocator::kVector, (1 << 28) + 1, "Can't obtain 268435457 long doubles.\n",
                "4 GiB + 16 bytes, 16 bytes if sized in 32 bits"},
        Request{Allocator::kVector2, INT_MAX, "Can't obtain 2147483647 long doubles.\n",
                "get_vector2 reports as get_vector does"},
        Request{Allocator::kIvector, INT_MAX, "Can't obtain 2147483647 ints.\n", "8 GiB of ints"},
        Request{Allocator::kIvector, (1 << 30) + 1, "Can't obtain 1073741825 ints.\n",
                "4 GiB + 4 bytes, 4 bytes if sized in 32 bits"}));

TEST(WorkVectors, BlocksHoldTheirCountAndAreReleasedWithFree) {
  constexpr int kCount = 1000;
  const std::string text = StderrOf([&] {
    long double *v = get_vector(kCount);
    ASSERT_NE(v, nullptr);
    EXPECT_GE(malloc_usable_size(v), kCount * sizeof(long double));
    EXPECT_EQ(reinterpret_cast<std::uintptr_t>(v) % alignof(long double), 0u);
    v[0] = 1.0L;
    v[kCount - 1] = LDBL_MAX;
    std::free(v);  // the statistics routines release their vectors with free itself

    int *iv = get_ivector(kCount);
    ASSERT_NE(iv, nullptr);
    EXPECT_GE(malloc_usable_size(iv), kCount * sizeof(int));
    iv[kCount - 1] = INT_MIN;
    free_ivector(iv, kCount);
  });
  EXPECT_EQ(text, "");
}

// In read-only storage: a write through get_vector2's first argument would fault.
const long double kReadOnly[3] = {1.5L, -2.5L, 0x1p-16445L};

TEST(WorkVectors, GetVector2HandsTheBlockToTheCallerAndNeverTouchesItsFirstArgument) {
  long double *v = get_vector2(const_cast<long double *>(kReadOnly), 64);
  ASSERT_NE(v, nullptr);
  EXPECT_GE(malloc_usable_size(v), 64 * sizeof(long double));
  v[63] = -0.0L;
  free_vector(v, 64);
  EXPECT_EQ(kReadOnly[0], 1.5L);
  EXPECT_EQ(kReadOnly[1], -2.5L);
  EXPECT_EQ(kReadOnly[2], 0x1p-16445L);

  // An address in the unmapped first page: reading it would fault as well.
  v = get_vector2(reinterpret_cast<void *>(std::uintptr_t{8}), 3);
  ASSERT_NE(v, nullptr);
  free_vector(v, 3);
}

// A zero count means that no block was obtained, so the release must not free the pointer it is
// given. Were v freed, the allocator would hand the same chunk out again for the next request of
// that size, and the final release would be a double free, which the C library aborts on.
TEST(WorkVectors, ZeroCountReleaseLeavesTheBlockAndNullIsHarmless) {
  long double *v = get_vector(4);
  ASSERT_NE(v, nullptr);
  free_vector(v, 0);
  v[3] = 2.0L;
  long double *w = get_vector(4);
  EXPECT_NE(w, v);
  free_vector(w, 4);
  free_vector(v, 4);

  int *iv = get_ivector(4);
  ASSERT_NE(iv, nullptr);
  free_ivector(iv, 0);
  iv[3] = 2;
  int *iw = get_ivector(4);
  EXPECT_NE(iw, iv);
  free_ivector(iw, 4);
  free_ivector(iv, 4);

  free_vector(nullptr, 5);
  free_vector(nullptr, 0);
  free_ivector(nullptr, 5);
  free_ivector(nullptr, 0);
}

TEST(FatalReportDeathTest, WritesThreeLinesAndExitsWithStatusOne) {
  EXPECT_EXIT(nrerror("Root must be bracketed in rtsafe"), testing::ExitedWithCode(1),
              ExactText(FatalReport("Root must be bracketed in rtsafe")));
}

// The caller's text is data, not a format: a directive in it is printed as it stands (taken as
// a format, %n would write through a stray pointer and %s read one).
TEST(FatalReportDeathTest, PrintsTheTextVerbatim) {
  EXPECT_EXIT(nrerror("100% sure: %s %d %n"), testing::ExitedWithCode(1),
              ExactText(FatalReport("100% sure: %s %d %n")));
}

void WriteExitMarker() { std::fputs("exit handler ran\n", stderr); }

// The report ends the process through exit(): with stderr fully buffered, the three lines only
// appear if the streams are flushed at exit, and the handler's line after them only if exit
// handlers run (neither happens with _exit or abort).
TEST(FatalReportDeathTest, EndsThroughExitSoHandlersRunAndStreamsAreFlushed) {
  EXPECT_EXIT(
      {
        std::setvbuf(stderr, nullptr, _IOFBF, 1 << 16);
        std::atexit(WriteExitMarker);
        nrerror("Maximum number of iterations exceeded in zbrent");
      },
      testing::ExitedWithCode(1),
      ExactText(FatalReport("Maximum number of iterations exceeded in zbrent") +
                "exit handler ran\n"));
}

}  // namespace
