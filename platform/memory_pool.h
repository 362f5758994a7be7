// MemoryPool: where the installer's floppy copier takes its 4096-byte
// blocks. The program uses the host heap, which reports a largest free
// block far above any reserve; tests use a pool with a fixed number of
// bytes (BudgetPool, in the test-only library) to show how the copier
// behaves when memory runs short.
#ifndef LXV_PLATFORM_MEMORY_POOL_H_
#define LXV_PLATFORM_MEMORY_POOL_H_

#include <cstddef>
#include <cstdint>
#include <memory>

namespace lxv {

class MemoryPool {
 public:
  static constexpr size_t kBlockSize = 4096;

  MemoryPool() = default;
  MemoryPool(const MemoryPool&) = delete;
  MemoryPool& operator=(const MemoryPool&) = delete;
  virtual ~MemoryPool() = default;

  // Takes one block of kBlockSize bytes; nullptr when none can be had.
  virtual uint8_t* TakeBlock() = 0;
  // Gives back a block that TakeBlock handed out.
  virtual void GiveBack(uint8_t* block) = 0;
  // The size in bytes of the largest block that could be had now.
  virtual size_t LargestFreeBlock() const = 0;
};

// The host heap. Its largest free block is reported as SIZE_MAX: the host
// grows the heap on demand, and a failed allocation shows as nullptr.
std::unique_ptr<MemoryPool> NewHeapPool();

}  // namespace lxv

#endif  // LXV_PLATFORM_MEMORY_POOL_H_
