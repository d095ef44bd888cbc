// The interrupt hook: a call on a thread whose hook fires stops with NaN and "interrupted",
// the hook is asked on the thread that set it only, and the next call gives its usual bits.
#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <cstring>
#include <thread>

#include "brelvik.h"
#include "numeric_checks.hpp"

namespace {

// Fires once it has been asked `after` times; counts the threads that asked.
struct Hook {
  int asked = 0;
  int after = 0;
  std::thread::id owner = std::this_thread::get_id();
  bool foreign = false;
};

int poll(void *ctx) {
  Hook &h = *static_cast<Hook *>(ctx);
  if (std::this_thread::get_id() != h.owner) h.foreign = true;
  return ++h.asked > h.after ? 1 : 0;
}

// A p-value that takes about a second on one thread: many polls before it ends.
constexpr long double kLambda = 2e-4L;
constexpr int kN = 40000;

TEST(InterruptHook, StopsALongPValueAndLeavesTheNextCallsBitsAlone) {
  brelvik_quiet(1);
  const long double before = brelvik_pvalue(0.05L, 1, 2000, BRELVIK_TWO_SIDED, 0, 0);
  Hook hook;
  hook.after = 2;
  brelvik_interrupt_hook(poll, &hook);
  const auto start = std::chrono::steady_clock::now();
  const long double stopped = brelvik_pvalue(kLambda, 1, kN, BRELVIK_TWO_SIDED, 0, 0);
  const double seconds =
      std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  EXPECT_TRUE(std::isnan(stopped));
  EXPECT_NE(std::strstr(brelvik_last_message(), "interrupted"), nullptr) << brelvik_last_message();
  EXPECT_FALSE(hook.foreign);
  EXPECT_EQ(hook.asked, 3);
  // Three polls 25 ms apart: the call ended long before the walk would have (a bound, not a
  // timing: the walk alone takes many times this).
  EXPECT_LT(seconds, 5.0);
  brelvik_interrupt_hook(nullptr, nullptr);
  const long double after = brelvik_pvalue(0.05L, 1, 2000, BRELVIK_TWO_SIDED, 0, 0);
  EXPECT_TRUE(brelvik_test::Identical(after, before));
  EXPECT_STREQ(brelvik_last_message(), "");
  brelvik_quiet(0);
}

TEST(InterruptHook, AHookThatNeverFiresChangesNoBits) {
  const long double plain = brelvik_pvalue(1e-3L, 2, 5000, BRELVIK_HIGH, 0, 0);
  Hook hook;
  hook.after = 1 << 30;
  brelvik_interrupt_hook(poll, &hook);
  const long double hooked = brelvik_pvalue(1e-3L, 2, 5000, BRELVIK_HIGH, 0, 0);
  brelvik_interrupt_hook(nullptr, nullptr);
  EXPECT_TRUE(brelvik_test::Identical(hooked, plain));
}

}  // namespace
