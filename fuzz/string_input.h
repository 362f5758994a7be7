// Standard input for the targets that run lxvdict: the bytes given, then
// the end of the input.
#ifndef LXV_FUZZ_STRING_INPUT_H_
#define LXV_FUZZ_STRING_INPUT_H_

#include <algorithm>
#include <cstring>
#include <string>

#include "lxvdict/lxvdict.h"

namespace lxv::fuzz {

class StringInput final : public TextInput {
 public:
  explicit StringInput(std::string bytes) : bytes_(std::move(bytes)) {}
  Status Read(char* buffer, size_t n, size_t* got) override {
    *got = std::min(n, bytes_.size() - pos_);
    std::memcpy(buffer, bytes_.data() + pos_, *got);
    pos_ += *got;
    return Status::OK();
  }

 private:
  std::string bytes_;
  size_t pos_ = 0;
};

}  // namespace lxv::fuzz

#endif  // LXV_FUZZ_STRING_INPUT_H_
