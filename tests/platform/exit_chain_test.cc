// Exit steps run once each, the last registered first.
#include "platform/exit_chain.h"

#include <gtest/gtest.h>

namespace lxv {
namespace {

TEST(ExitChainTest, NewestFirstAndOnce) {
  std::string order;
  {
    ExitChain chain;
    chain.Register([&] { order += "old;"; });
    chain.Register([&] { order += "dict;"; });
    chain.RunAll();
    chain.RunAll();
    EXPECT_EQ(order, "dict;old;");
  }
  EXPECT_EQ(order, "dict;old;");
}

TEST(ExitChainTest, DestructorRunsSteps) {
  std::string order;
  {
    ExitChain chain;
    chain.Register([&] { order += "a"; });
    chain.Register([&] { order += "b"; });
  }
  EXPECT_EQ(order, "ba");
}

}  // namespace
}  // namespace lxv
