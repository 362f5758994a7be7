// MemoryPool: where the installer's floppy copier takes its 4096-byte
// blocks. The program uses the host heap, which reports a largest free
// block far above any reserve; tests use a BudgetPool with a fixed number
// of bytes to show how the copier behaves when memory runs short.
#ifndef LXV_PLATFORM_MEMORY_POOL_H_
#define LXV_PLATFORM_MEMORY_POOL_H_

#include <cstddef>
#include <cstdint>
#include <memory>
#include <set>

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

#endif  // LXV_PLATFORM_MEMORY_POOL_H_
