#include "kernel/faults.h"
#include "net/rtnl_lock.h"

#include <orvik/rtnetlink.h>
#include <orvik/rwsem.h>

#include <gtest/gtest.h>

namespace host {
namespace {

class RtnlLockTest : public ::testing::Test {
 protected:
  void SetUp() override { clear_kernel_faults(); }
};

TEST_F(RtnlLockTest, SemaphoreThenLockReleasedInReverseIsClean) {
  down_write(&pernet_ops_rwsem);
  rtnl_lock();
  EXPECT_TRUE(rtnl_held());
  EXPECT_TRUE(pernet_ops_held());
  rtnl_unlock();
  up_write(&pernet_ops_rwsem);
  EXPECT_FALSE(rtnl_held());
  EXPECT_TRUE(kernel_faults().empty());
}

TEST_F(RtnlLockTest, BreachesAreReported) {
  struct breach {
    const char* what;
    void (*run)();
    const char* report;
  } cases[] = {
      {"semaphore under the lock",
       [] {
         rtnl_lock();
         down_write(&pernet_ops_rwsem);
         up_write(&pernet_ops_rwsem);
         rtnl_unlock();
       },
       "pernet_ops_rwsem taken while holding rtnl_mutex"},
      {"semaphore released first",
       [] {
         down_write(&pernet_ops_rwsem);
         rtnl_lock();
         up_write(&pernet_ops_rwsem);
         rtnl_unlock();
       },
       "pernet_ops_rwsem released before rtnl_mutex"},
      {"unlock without lock", [] { rtnl_unlock(); }, "rtnl_mutex released but not held"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    clear_kernel_faults();
    c.run();
    auto v = kernel_faults();
    ASSERT_EQ(v.size(), 1u);
    EXPECT_NE(v[0].find(c.report), std::string::npos) << v[0];
    EXPECT_FALSE(rtnl_held());
    EXPECT_FALSE(pernet_ops_held());
  }
}

}  // namespace
}  // namespace host
