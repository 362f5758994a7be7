// The heap pool and the budgeted pool of the tests.
#include "platform/memory_pool.h"

#include <cstdint>
#include <limits>
#include <new>

namespace lxv {
namespace {

class HeapPool final : public MemoryPool {
 public:
  uint8_t* TakeBlock() override {
    return new (std::nothrow) uint8_t[kBlockSize];
  }
  void GiveBack(uint8_t* block) override { delete[] block; }
  size_t LargestFreeBlock() const override {
    return std::numeric_limits<size_t>::max();
  }
};

}  // namespace

std::unique_ptr<MemoryPool> NewHeapPool() {
  return std::make_unique<HeapPool>();
}

BudgetPool::~BudgetPool() {
  for (uint8_t* block : held_) delete[] block;
}

uint8_t* BudgetPool::TakeBlock() {
  if (LargestFreeBlock() < kBlockSize) return nullptr;
  uint8_t* block = new (std::nothrow) uint8_t[kBlockSize];
  if (block == nullptr) return nullptr;
  held_.insert(block);
  if (held_.size() > most_held_) most_held_ = held_.size();
  return block;
}

void BudgetPool::GiveBack(uint8_t* block) {
  if (held_.erase(block) == 0) {
    ++bad_give_backs_;
    return;
  }
  delete[] block;
}

}  // namespace lxv
