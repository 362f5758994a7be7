// The heap pool of the programs.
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

}  // namespace lxv
