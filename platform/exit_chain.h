// ExitChain: the exit steps of a program's libraries. Each library registers
// its step when it starts; the steps run once, the last registered first,
// when RunAll is called or the chain is destroyed, so they run on every way
// out of main. A step that runs out of memory (std::bad_alloc) is given up
// and the steps before it still run: a program that ends for lack of
// memory unwinds through the chain's destruction, where nothing may throw.
#ifndef LXV_PLATFORM_EXIT_CHAIN_H_
#define LXV_PLATFORM_EXIT_CHAIN_H_

#include <functional>
#include <new>
#include <string>
#include <vector>

namespace lxv {

class ExitChain {
 public:
  ExitChain() = default;
  ExitChain(const ExitChain&) = delete;
  ExitChain& operator=(const ExitChain&) = delete;
  ~ExitChain() { RunAll(); }

  void Register(std::function<void()> step) {
    steps_.push_back(std::move(step));
  }
  // Runs every step not yet run, newest first.
  void RunAll() {
    while (!steps_.empty()) {
      std::function<void()> step = std::move(steps_.back());
      steps_.pop_back();
      try {
        step();
      } catch (const std::bad_alloc&) {
      }
    }
  }

 private:
  std::vector<std::function<void()>> steps_;
};

}  // namespace lxv

#endif  // LXV_PLATFORM_EXIT_CHAIN_H_
