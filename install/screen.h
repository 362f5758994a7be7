// Screen and key helpers shared by the installer's steps. Every write is
// flushed at once, so that the screen is up to date before each key read
// and while a file is being copied.
#ifndef LXV_INSTALL_SCREEN_H_
#define LXV_INSTALL_SCREEN_H_

#include <cstdint>
#include <string_view>

#include "install/install.h"

namespace lxv {

// Writes text without ending the line.
inline void Say(InstallContext* context, std::string_view text) {
  if (text.empty()) return;
  context->Screen->Write(text);
  context->Screen->Flush();
  context->LineOpen = true;
}

inline void EndLine(InstallContext* context) {
  context->Screen->Write("\n");
  context->Screen->Flush();
  context->LineOpen = false;
}

inline void SayLine(InstallContext* context, std::string_view text) {
  Say(context, text);
  EndLine(context);
}

// Reads one key and upper-cases it (only "a" to "z" change). False for
// the break key or the end of input.
inline bool ReadUpperKey(InstallContext* context, uint8_t* key) {
  context->Screen->Flush();
  if (!context->Keys->ReadKey(key)) return false;
  if (*key >= 'a' && *key <= 'z') *key = static_cast<uint8_t>(*key - 32);
  return true;
}

}  // namespace lxv

#endif  // LXV_INSTALL_SCREEN_H_
