// The floating-point modes inside a call (CallScope): the library's, whatever the host set, on
// the calling thread and on the threads a call starts (Linux gives a new thread its creator's
// modes), and the host's again when the outermost scope closes.
#include <gtest/gtest.h>

#include <cfenv>
#include <thread>

#include "internal.hpp"

namespace {

unsigned short X87Control() {
  unsigned short word;
  __asm__ volatile("fnstcw %0" : "=m"(word));
  return word;
}

void SetX87Control(unsigned short word) { __asm__ volatile("fldcw %0" : : "m"(word)); }

unsigned int SseControl() {
  unsigned int word;
  __asm__ volatile("stmxcsr %0" : "=m"(word));
  return word & 0xffc0u;
}

struct Modes {
  unsigned short x87;
  unsigned int sse;
};

// Host modes: upward rounding, and the x87 precision control at 53 bits with flush to zero.
class HostModes : public ::testing::TestWithParam<int> {
 protected:
  void SetUp() override {
    saved_ = Modes{X87Control(), SseControl()};
    if (GetParam() == 0) {
      std::fesetround(FE_UPWARD);
    } else {
      SetX87Control(static_cast<unsigned short>((saved_.x87 & ~0x0300u) | 0x0200u));
      unsigned int word;
      __asm__ volatile("stmxcsr %0" : "=m"(word));
      word |= 0x8000u;  // flush to zero
      __asm__ volatile("ldmxcsr %0" : : "m"(word));
    }
  }
  void TearDown() override {
    SetX87Control(saved_.x87);
    unsigned int word;
    __asm__ volatile("stmxcsr %0" : "=m"(word));
    word = (word & ~0xffc0u) | saved_.sse;
    __asm__ volatile("ldmxcsr %0" : : "m"(word));
  }
  Modes saved_{};
};

TEST_P(HostModes, CallAndItsThreadsRunInTheLibrarysModesAndTheHostsReturn) {
  const Modes host{X87Control(), SseControl()};
  ASSERT_TRUE(host.x87 != brelvik::CallScope::kX87Control ||
              host.sse != brelvik::CallScope::kSseControl);
  Modes inside{}, nested{}, worker{};
  {
    const brelvik::CallScope outer;
    inside = Modes{X87Control(), SseControl()};
    {
      const brelvik::CallScope inner;  // a routine that calls another one
    }
    nested = Modes{X87Control(), SseControl()};
    std::thread([&worker] { worker = Modes{X87Control(), SseControl()}; }).join();
  }
  EXPECT_EQ(inside.x87, brelvik::CallScope::kX87Control);
  EXPECT_EQ(inside.sse, brelvik::CallScope::kSseControl);
  EXPECT_EQ(nested.x87, brelvik::CallScope::kX87Control) << "an inner scope must not restore";
  EXPECT_EQ(nested.sse, brelvik::CallScope::kSseControl);
  EXPECT_EQ(worker.x87, brelvik::CallScope::kX87Control) << "a thread started in a call";
  EXPECT_EQ(worker.sse, brelvik::CallScope::kSseControl);
  EXPECT_EQ(X87Control(), host.x87);
  EXPECT_EQ(SseControl(), host.sse);
}

INSTANTIATE_TEST_SUITE_P(UpwardAndPrecision53, HostModes, ::testing::Values(0, 1));

// A host that unmasks an x87 exception the call raises (inexact, which almost every computation
// raises) gets its control word back without a pending trap: its next x87 instruction runs.
TEST(HostModesUnmasked, NoTrapLeftPendingForTheHost) {
  const unsigned short saved = X87Control();
  const unsigned short unmasked = static_cast<unsigned short>(saved & ~0x0020u);  // precision
  __asm__ volatile("fnclex");  // flags left by earlier tests would trap as soon as unmasked
  SetX87Control(unmasked);
  volatile long double x = 1;
  {
    const brelvik::CallScope scope;
    x = x / 3;  // inexact, masked inside the scope
  }
  EXPECT_EQ(X87Control(), unmasked);
  SetX87Control(saved);  // fldcw with the flag still pending would trap at the next x87 op
  volatile long double y = x * 2;
  EXPECT_GT(y, 0);
}

}  // namespace
