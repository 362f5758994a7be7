// ScriptedKeyboard: keys from a script, for tests.
#ifndef LXV_PLATFORM_SCRIPTED_KEYBOARD_H_
#define LXV_PLATFORM_SCRIPTED_KEYBOARD_H_

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "platform/keyboard.h"

namespace lxv {

// The script is a list of bursts: the keys of one burst are waiting
// together (KeyWaiting is true between them), as when several keys were
// typed ahead on a terminal. Keys are handed out as they stand, without
// mapping. When the script is used up, ReadKey returns false, as at the end
// of input.
class ScriptedKeyboard final : public Keyboard {
 public:
  // One burst per key.
  explicit ScriptedKeyboard(const std::string& keys, bool is_terminal = false);
  ScriptedKeyboard(std::vector<std::string> bursts, bool is_terminal);

  // Called before each key is handed out, with the number of keys handed
  // out so far; a test swaps disks or changes files here.
  void SetBeforeKey(std::function<void(size_t)> hook) {
    before_key_ = std::move(hook);
  }
  bool ReadKey(uint8_t* key) override;
  bool KeyWaiting() override;
  bool IsTerminal() const override { return is_terminal_; }
  // No signals reach a script; the end of the script is its only break.
  bool BreakRequested() override { return false; }
  void CatchStopSignals() override {}

  size_t KeysRead() const { return keys_read_; }
  // True when every key of the script was handed out.
  bool UsedUp() const { return burst_ >= bursts_.size(); }

 private:
  std::vector<std::string> bursts_;
  bool is_terminal_;
  size_t burst_ = 0;     // current burst
  size_t position_ = 0;  // next key in it
  size_t keys_read_ = 0;
  std::function<void(size_t)> before_key_;
};

}  // namespace lxv

#endif  // LXV_PLATFORM_SCRIPTED_KEYBOARD_H_
