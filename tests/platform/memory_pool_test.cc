// The memory pools of the platform: the heap's, and the test double with a
// fixed budget.
#include "platform/memory_pool.h"

#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "platform/budget_pool.h"

namespace lxv {
namespace {

TEST(MemoryPoolTest, BudgetPoolHandsOutWhatItsBudgetHolds) {
  BudgetPool pool(12000);
  EXPECT_EQ(pool.LargestFreeBlock(), 12000u);
  uint8_t* first = pool.TakeBlock();
  ASSERT_NE(first, nullptr);
  first[0] = first[4095] = 1;  // a whole block of memory
  EXPECT_EQ(pool.LargestFreeBlock(), 12000u - 4096);
  uint8_t* second = pool.TakeBlock();
  ASSERT_NE(second, nullptr);
  EXPECT_EQ(pool.LargestFreeBlock(), 12000u - 8192);
  EXPECT_EQ(pool.TakeBlock(), nullptr);  // 3808 bytes left
  pool.GiveBack(first);
  pool.GiveBack(second);
  EXPECT_EQ(pool.LargestFreeBlock(), 12000u);
  EXPECT_EQ(pool.BlocksHeld(), 0u);
  EXPECT_EQ(pool.MostBlocksHeld(), 2u);
  pool.GiveBack(second);  // never held now
  EXPECT_EQ(pool.BadGiveBacks(), 1u);
}

TEST(MemoryPoolTest, HeapPoolReportsRoomFarAboveTheReserve) {
  std::unique_ptr<MemoryPool> pool = NewHeapPool();
  EXPECT_GT(pool->LargestFreeBlock(), 1000000u);
  std::vector<uint8_t*> blocks;
  for (int i = 0; i < 50; ++i) {
    blocks.push_back(pool->TakeBlock());
    ASSERT_NE(blocks.back(), nullptr);
    blocks.back()[MemoryPool::kBlockSize - 1] = 0;
  }
  for (uint8_t* block : blocks) pool->GiveBack(block);
}

}  // namespace
}  // namespace lxv
