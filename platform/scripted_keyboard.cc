// The keyboard of the tests.
#include "platform/scripted_keyboard.h"

namespace lxv {

ScriptedKeyboard::ScriptedKeyboard(const std::string& keys, bool is_terminal)
    : is_terminal_(is_terminal) {
  for (char c : keys) bursts_.push_back(std::string(1, c));
}

ScriptedKeyboard::ScriptedKeyboard(std::vector<std::string> bursts,
                                   bool is_terminal)
    : bursts_(std::move(bursts)), is_terminal_(is_terminal) {
  std::erase_if(bursts_, [](const std::string& b) { return b.empty(); });
}

bool ScriptedKeyboard::ReadKey(uint8_t* key) {
  if (UsedUp()) return false;
  if (before_key_) before_key_(keys_read_);
  *key = static_cast<uint8_t>(bursts_[burst_][position_]);
  ++keys_read_;
  if (++position_ == bursts_[burst_].size()) {
    ++burst_;
    position_ = 0;
  }
  return true;
}

bool ScriptedKeyboard::KeyWaiting() { return UsedUp() || position_ > 0; }

}  // namespace lxv
