// BudgetPool: a MemoryPool of a fixed number of bytes, for tests that show
// how the floppy copier behaves when memory runs short.
#ifndef LXV_PLATFORM_BUDGET_POOL_H_
#define LXV_PLATFORM_BUDGET_POOL_H_

#include <cstddef>
#include <cstdint>
#include <set>

#include "platform/memory_pool.h"

namespace lxv {

// A pool of budget bytes: a block can be had while at least kBlockSize
// bytes are left, and the largest free block is what is left.
class BudgetPool final : public MemoryPool {
 public:
  explicit BudgetPool(size_t budget) : budget_(budget) {}
  ~BudgetPool() override;

  uint8_t* TakeBlock() override;
  void GiveBack(uint8_t* block) override;
  size_t LargestFreeBlock() const override {
    return budget_ - held_.size() * kBlockSize;
  }

  size_t BlocksHeld() const { return held_.size(); }
  // The most blocks held at one time.
  size_t MostBlocksHeld() const { return most_held_; }
  // Blocks given back that this pool never handed out (or twice).
  size_t BadGiveBacks() const { return bad_give_backs_; }

 private:
  size_t budget_;
  std::set<uint8_t*> held_;
  size_t most_held_ = 0;
  size_t bad_give_backs_ = 0;
};

}  // namespace lxv

#endif  // LXV_PLATFORM_BUDGET_POOL_H_
