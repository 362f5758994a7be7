// Fuzz target: any bytes as a file of another spelling checker's words,
// imported with `lxvdict import -` into user dictionaries in memory beside a
// small main dictionary. The run must end with exit code 0 or 10; every
// user dictionary must be well formed by the independent reader, and hold
// as many words as the closing line says were imported; the words must
// come back the same through export and import into an empty directory,
// as a plain list and as a LibreOffice user dictionary.
#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "dictionary/main_builder.h"
#include "fuzz/string_input.h"
#include "lxvdict/lxvdict.h"
#include "platform/mem_env.h"
#include "platform/string_console.h"
#include "tests/support/format_reader.h"

namespace {

const std::string& MainDictionary() {
  static const std::string* image = [] {
    lxv::BuiltMainDictionary built;
    lxv::Status s = lxv::BuildMainDictionary(
        {"THE", "TEN", "CAT", "ON", "WELL", "CAF\x90", "DON'T", "ZEBRA"},
        lxv::kMaxMainNodes, &built);
    if (!s.ok()) std::abort();
    return new std::string(built.Bytes);
  }();
  return *image;
}

struct Run {
  int ExitCode = -1;
  std::string Output;
};

Run Lxvdict(lxv::MemEnv* env, const std::vector<std::string>& args,
            std::string input) {
  lxv::fuzz::StringInput in(std::move(input));
  lxv::StringConsole out, err;
  lxv::ToolStreams io{env, &in, &out, &err};
  Run r;
  r.ExitCode = lxv::RunLxvdict(args, io);
  r.Output = out.Text();
  return r;
}

// The words of every VORNE<n>.USR, each file's "A" left out; aborts when
// one is not well formed.
std::vector<std::string> UserWords(const lxv::MemEnv& env) {
  std::vector<std::string> all;
  for (int n = 1; n <= 9; ++n) {
    std::string bytes;
    if (!env.GetContents("VORNE" + std::to_string(n) + ".USR", &bytes)) {
      continue;
    }
    std::vector<std::string> words;
    if (!lxv::testing::ReadUserWords(bytes, &words).empty()) std::abort();
    for (const std::string& w : words) {
      if (w != "A") all.push_back(w);
    }
  }
  std::sort(all.begin(), all.end());
  return all;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  lxv::MemEnv env;
  env.SetContents("VORNE.DCT", MainDictionary());
  const Run imported =
      Lxvdict(&env, {"import", "-d", "VORNE.DCT", "-"},
              std::string(reinterpret_cast<const char*>(data), size));
  if (imported.ExitCode != 0 && imported.ExitCode != 10) std::abort();
  const std::vector<std::string> words = UserWords(env);
  // "standard input: FORMAT, N words imported, ..." when the file was read.
  const size_t comma = imported.Output.find(", ");
  if (imported.Output.rfind("standard input: ", 0) == 0) {
    if (comma == std::string::npos ||
        std::strtoull(imported.Output.c_str() + comma + 2, nullptr, 10) !=
            words.size()) {
      std::abort();
    }
  } else if (!words.empty()) {
    std::abort();
  }

  for (const char* format : {"plain", "libreoffice"}) {
    lxv::MemEnv fresh;
    fresh.SetContents("VORNE.DCT", MainDictionary());
    if (!words.empty()) {
      const Run exported =
          Lxvdict(&env, {"export", "--to", format, "VORNE1.USR"}, "");
      if (exported.ExitCode != 0) std::abort();
      const Run again =
          Lxvdict(&fresh, {"import", "-d", "VORNE.DCT", "-"}, exported.Output);
      if (again.ExitCode != 0) std::abort();
    }
    if (UserWords(fresh) != words) std::abort();
  }
  return 0;
}
