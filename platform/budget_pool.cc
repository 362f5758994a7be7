// The budgeted pool of the tests.
#include "platform/budget_pool.h"

#include <new>

namespace lxv {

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
