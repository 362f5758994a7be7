// Fuzz target: any bytes as what an editor sends to lxvdict's pipe, against
// a small main dictionary in memory (words added land in VORNE1.USR there,
// or in a personal word list), in plain text, TeX and HTML mode. The pipe
// must end with exit code 0, or 1 having named the words it did not store,
// and, after its version line, answer each line of text with exactly one
// empty line and each command with none, every other line an answer.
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

// One run of the pipe on the input with extra options; aborts where the
// protocol is broken.
void Check(const uint8_t* data, size_t size,
           const std::vector<std::string>& extra) {
  lxv::MemEnv env;
  env.SetContents("VORNE.DCT", MainDictionary());
  env.SetContents("words.txt", "zorkmid\nblorb/X\n");
  BytesInput in(data, size);
  lxv::StringConsole out, err;
  lxv::ToolStreams io{&env, &in, &out, &err};
  std::vector<std::string> args = {"pipe", "-d", "VORNE.DCT"};
  args.insert(args.end(), extra.begin(), extra.end());
  const int code = lxv::RunLxvdict(args, io);
  if (code != 0 &&
      (code != 1 ||
       err.Text().find(" not stored (said above): ") == std::string::npos)) {
    std::abort();
  }
  const std::string& text = out.Text();
  const size_t banner = text.find('\n');
  if (banner == std::string::npos || text.rfind("@(#) ", 0) != 0) {
    std::abort();
  }
  if (!text.empty() && text.back() != '\n') std::abort();
  size_t empty = 0;
  for (size_t i = banner + 1; i < text.size();) {
    const size_t end = text.find('\n', i);
    const std::string_view line(text.data() + i, end - i);
    if (line.empty()) {
      ++empty;
    } else if (line != "*" && line.rfind("& ", 0) != 0 &&
               line.rfind("# ", 0) != 0) {
      std::abort();
    }
    i = end + 1;
  }
  if (empty !=
      TextLines(std::string_view(reinterpret_cast<const char*>(data), size))) {
    std::abort();
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  Check(data, size, {});
  Check(data, size, {"-t"});
  Check(data, size, {"-H"});
  Check(data, size, {"-p", "words.txt"});
  return 0;
}
