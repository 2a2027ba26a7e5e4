#include <gtest/gtest.h>

#include <QTimer>
#include <chrono>
#include <thread>

#include "foundation/ProcessState.h"

namespace orv {
namespace {

// Closing is never undone: when the whole program runs, only the first test
// finds the application open (ctest runs each test in a process of its own).
#define SKIP_WHEN_CLOSED() \
  if (AppClosingFlag) GTEST_SKIP() << "the application already closed in this process"

TEST(Closing, StopsEveryRunningWait) {
  SKIP_WHEN_CLOSED();
  bool inner_result = true;
  QTimer::singleShot(5, [&] {
    QTimer::singleShot(10, [] { IsAppClosing(true); });
    inner_result = WaitProcessing(10000);
  });
  const auto start = std::chrono::steady_clock::now();
  EXPECT_FALSE(WaitProcessing(10000));
  EXPECT_FALSE(inner_result);
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(5));
  EXPECT_TRUE(IsAppClosing());
  EXPECT_TRUE(IsAppClosing(false));
  EXPECT_FALSE(WaitProcessing(10));
}

TEST(Closing, FlagSetDirectlyFromAnotherThreadEndsAWait) {
  SKIP_WHEN_CLOSED();
  std::thread closer([] {
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    AppClosingFlag = true;
  });
  EXPECT_FALSE(WaitProcessing(10000));
  closer.join();
}

}  // namespace
}  // namespace orv
