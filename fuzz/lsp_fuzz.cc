// Fuzz target: any bytes as what an editor sends to lxvdict's language
// server, against a small main dictionary in memory (words added land in
// VORNE1.USR there). An input that starts with "F" is taken as message
// bodies separated by zero bytes, each framed here, so that the message
// handler is reached past the framing. The server must end with exit code
// 0 or 1, write nothing but whole framed messages, each a JSON-RPC object,
// and never meet an internal error.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <nlohmann/json.hpp>
#include <string>
#include <string_view>

#include "dictionary/main_builder.h"
#include "fuzz/string_input.h"
#include "lxvdict/lxvdict.h"
#include "platform/mem_env.h"
#include "platform/string_console.h"

namespace {

const std::string& MainDictionary() {
  static const std::string* image = [] {
    lxv::BuiltMainDictionary built;
    lxv::Status s = lxv::BuildMainDictionary(
        {"THE",   "TEN",   "TEA",   "WORLD", "WORD",    "WOULD",    "HELLO",
         "CAT",   "ON",    "WELL",  "KNOWN", "CAF\x90", "NA\x8BVE", "DON'T",
         "ZEBRA", "PARSE", "REPLY", "LINK",  "CODE",    "ONE"},
        lxv::kMaxMainNodes, &built);
    if (!s.ok()) std::abort();
    return new std::string(built.Bytes);
  }();
  return *image;
}

std::string Input(const uint8_t* data, size_t size) {
  std::string_view in(reinterpret_cast<const char*>(data), size);
  if (in.empty() || in[0] != 'F') return std::string(in);
  std::string framed;
  in.remove_prefix(1);
  for (;;) {
    const size_t end = in.find('\0');
    const std::string_view body = in.substr(0, end);
    framed += "Content-Length: " + std::to_string(body.size()) + "\r\n\r\n";
    framed += body;
    if (end == std::string_view::npos) break;
    in.remove_prefix(end + 1);
  }
  return framed;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  lxv::MemEnv env;
  env.SetContents("VORNE.DCT", MainDictionary());
  lxv::fuzz::StringInput in(Input(data, size));
  lxv::StringConsole out, err;
  lxv::ToolStreams io{&env, &in, &out, &err};
  const int code = lxv::RunLxvdict({"lsp", "-d", "VORNE.DCT"}, io);
  if (code != 0 && code != 1) std::abort();
  // The server's own line for an exception it caught; the client's names
  // may say "internal error" too, but never at the start of a line.
  const std::string& errors = err.Text();
  const std::string_view caught = "lxvdict: internal error while handling";
  if (errors.rfind(caught, 0) == 0 ||
      errors.find("\n" + std::string(caught)) != std::string::npos) {
    std::abort();
  }
  std::string_view text = out.Text();
  const std::string_view field = "Content-Length: ";
  while (!text.empty()) {
    const size_t end = text.find("\r\n\r\n");
    if (text.substr(0, field.size()) != field || end == std::string::npos) {
      std::abort();
    }
    const size_t length = std::strtoul(text.data() + field.size(), nullptr, 10);
    if (end + 4 + length > text.size()) std::abort();
    const nlohmann::json message = nlohmann::json::parse(
        text.substr(end + 4, length), nullptr, /*allow_exceptions=*/false);
    if (!message.is_object() || message.value("jsonrpc", "") != "2.0") {
      std::abort();
    }
    text.remove_prefix(end + 4 + length);
  }
  return 0;
}
