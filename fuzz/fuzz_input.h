// The input layout shared by the dictionary fuzz targets: a 2-byte
// little-endian length n, n bytes of a dictionary file (fewer when the input
// ends first), then words separated by line ends or zero bytes.
#ifndef LXV_FUZZ_FUZZ_INPUT_H_
#define LXV_FUZZ_FUZZ_INPUT_H_

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace lxv::fuzz {

struct FuzzInput {
  std::string File;
  std::vector<std::string> Words;
};

inline FuzzInput SplitInput(const uint8_t* data, size_t size) {
  FuzzInput in;
  if (size < 2) return in;
  size_t n = data[0] | (data[1] << 8);
  data += 2;
  size -= 2;
  if (n > size) n = size;
  in.File.assign(reinterpret_cast<const char*>(data), n);
  std::string word;
  for (size_t i = n; i <= size; ++i) {
    if (i == size || data[i] == '\n' || data[i] == '\0') {
      if (!word.empty()) in.Words.push_back(word);
      word.clear();
    } else {
      word.push_back(static_cast<char>(data[i]));
    }
  }
  return in;
}

}  // namespace lxv::fuzz

#endif  // LXV_FUZZ_FUZZ_INPUT_H_
