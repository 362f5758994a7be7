// Fuzz target: any bytes through the dictionary checker of lxvdict. The
// check must end and read nothing outside the image, and a file it finds
// sound as a user dictionary must be one the library accepts for writing.
// The first byte chooses the rules (odd: user rules); the rest is the file.
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "dictionary/dictionary.h"
#include "lxvdict/lxvdict.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0) return 0;
  const bool user_rules = (data[0] & 1) != 0;
  std::vector<uint8_t> image(data + 1, data + size);
  lxv::DictionaryCheck check = lxv::CheckDictionaryImage(image, user_rules);
  if (check.Sound() != (check.ProblemCount == 0)) std::abort();
  if (user_rules && check.Sound()) {
    if (!lxv::CheckUserDictionaryImage(image).ok()) std::abort();
  }
  return 0;
}
