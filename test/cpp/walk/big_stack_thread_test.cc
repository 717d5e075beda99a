/*
 * Checks that BigStackThread runs the given function on a thread whose stack, as measured from
 * inside that thread, is at least kStackSize.
 */
#include "walk/big_stack_thread.h"

#include <gtest/gtest.h>
#include <pthread.h>

namespace brindle::walk {
namespace {

TEST(BigStackThread, RunsWithTheRequestedStack) {
  size_t size = 0;
  bool ran = false;
  BigStackThread t;
  ASSERT_TRUE(t.start([&] {
    pthread_attr_t attr;
    ASSERT_EQ(pthread_getattr_np(pthread_self(), &attr), 0);
    pthread_attr_getstacksize(&attr, &size);
    pthread_attr_destroy(&attr);
    ran = true;
  }));
  // The lambda writes size and ran by reference, so they may be read only after the join.
  t.join();
  EXPECT_TRUE(ran);
  EXPECT_GE(size, BigStackThread::kStackSize);
}

}  // namespace
}  // namespace brindle::walk
