// Fuzz target: any bytes as what an editor sends to lxvdict's pipe, against
// a small main dictionary in memory (words added land in VORNE1.USR there).
// The pipe must end with exit code 0 and, after its version line, answer
// each line of text with exactly one empty line and each command with none.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

#include "dictionary/main_builder.h"
#include "lxvdict/lxvdict.h"
#include "platform/mem_env.h"
#include "platform/string_console.h"

namespace {

class BytesInput final : public lxv::TextInput {
 public:
  BytesInput(const uint8_t* data, size_t size) : data_(data), size_(size) {}
  lxv::Status Read(char* buffer, size_t n, size_t* got) override {
    *got = std::min(n, size_ - pos_);
    std::memcpy(buffer, data_ + pos_, *got);
    pos_ += *got;
    return lxv::Status::OK();
  }

 private:
  const uint8_t* data_;
  size_t size_;
  size_t pos_ = 0;
};

// The lines of the input that the protocol answers: all but the commands.
size_t TextLines(std::string_view input) {
  size_t count = 0;
  while (!input.empty()) {
    const size_t end = input.find('\n');
    std::string_view line = input.substr(0, end);
    input = end == std::string_view::npos ? std::string_view()
                                          : input.substr(end + 1);
    const bool command =
        !line.empty() && line[0] != '\0' &&
        (std::strchr("*&@#!%~+-", line[0]) != nullptr ||
         (line.size() >= 2 && line[0] == '$' && line[1] == '$'));
    if (!command) ++count;
  }
  return count;
}

const std::string& MainDictionary() {
  static const std::string* image = [] {
    lxv::BuiltMainDictionary built;
    lxv::Status s = lxv::BuildMainDictionary(
        {"THE", "TEN", "TEA", "WORLD", "WORD", "WOULD", "HELLO", "CAT", "ON",
         "WELL", "KNOWN", "CAF\x90", "NA\x8BVE", "DON'T", "ZEBRA"},
        lxv::kMaxMainNodes, &built);
    if (!s.ok()) std::abort();
    return new std::string(built.Bytes);
  }();
  return *image;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  lxv::MemEnv env;
  env.SetContents("VORNE.DCT", MainDictionary());
  BytesInput in(data, size);
  lxv::StringConsole out, err;
  lxv::ToolStreams io{&env, &in, &out, &err};
  if (lxv::RunLxvdict({"pipe", "-d", "VORNE.DCT"}, io) != 0) std::abort();
  const std::string& text = out.Text();
  const size_t banner = text.find('\n');
  if (banner == std::string::npos || text.rfind("@(#) ", 0) != 0) {
    std::abort();
  }
  size_t empty = 0;
  for (size_t i = banner + 1; i < text.size(); ++i) {
    if (text[i] == '\n' && text[i - 1] == '\n') ++empty;
  }
  if (!text.empty() && text.back() != '\n') std::abort();
  if (empty !=
      TextLines(std::string_view(reinterpret_cast<const char*>(data), size))) {
    std::abort();
  }
  return 0;
}
