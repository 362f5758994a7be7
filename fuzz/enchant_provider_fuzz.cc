// Fuzz target: the Enchant provider's entry points, called as Enchant calls
// them, with any bytes. The input is a list of calls, each a byte naming
// the entry point (check, suggest, add to the user dictionaries, add to the
// session, word character), a byte of length and that many bytes of word
// (or a character and a position). The dictionary "xx" is a small main
// dictionary in a temporary directory (on /dev/shm where there is one, so
// that the saves of the words added cost little, removed at the end), and
// the user's directory is emptied before each input.
//
// Every answer must be one that Enchant takes: check 0 or 1, at most 15
// suggestions, each non-empty valid UTF-8, a list ended by a null pointer,
// is_word_character 0 or 1; a word stored without an error is known at
// once; and the provider neither crashes, hangs nor ends the process.
#include <enchant-provider.h>
#include <glib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>

#include "dictionary/main_builder.h"

extern "C" EnchantProvider* init_enchant_provider(void);

namespace {

std::string g_error;  // the last error the provider gave

std::string& UserDirectory() {
  static std::string* directory = [] {
    const char* base = ::access("/dev/shm", W_OK) == 0 ? "/dev/shm" : "/tmp";
    std::string root = std::string(base) + "/lxv-provider-fuzz-XXXXXX";
    if (::mkdtemp(root.data()) == nullptr) std::abort();
    const std::string main_dir = root + "/system/lexivore/xx";
    for (const std::string& d :
         {root + "/system", root + "/system/lexivore", main_dir}) {
      if (::mkdir(d.c_str(), 0700) != 0) std::abort();
    }
    lxv::BuiltMainDictionary built;
    if (!lxv::BuildMainDictionary(
             {"THE", "TEN", "TEA", "WORLD", "WORD", "WOULD", "HELLO", "CAT",
              "ON", "WELL", "KNOWN", "CAF\x90", "NA\x8BVE", "DON'T", "ZEBRA"},
             lxv::kMaxMainNodes, &built)
             .ok()) {
      std::abort();
    }
    FILE* f = std::fopen((main_dir + "/VORNE.DCT").c_str(), "wb");
    if (f == nullptr ||
        std::fwrite(built.Bytes.data(), 1, built.Bytes.size(), f) !=
            built.Bytes.size() ||
        std::fclose(f) != 0) {
      std::abort();
    }
    static std::string* made = new std::string(root);
    std::atexit([] {
      std::error_code ignored;
      std::filesystem::remove_all(*made, ignored);
    });
    ::setenv("XDG_DATA_DIRS", (root + "/system").c_str(), 1);
    ::setenv("XDG_DATA_HOME", (root + "/data").c_str(), 1);
    return new std::string(root + "/data/lexivore/xx/");
  }();
  return *directory;
}

}  // namespace

extern "C" {
void enchant_dict_set_error(EnchantDict*, const char* const err) {
  g_error = err;
}
void enchant_provider_set_error(EnchantProvider*, const char* const err) {
  g_error = err;
}
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string& user = UserDirectory();
  for (char digit = '1'; digit <= '9'; ++digit) {
    ::unlink((user + "VORNE" + digit + ".USR").c_str());
  }
  EnchantProvider* provider = init_enchant_provider();
  EnchantDict* dict = provider->request_dict(provider, "xx");
  if (dict == nullptr) std::abort();
  int stores = 0;
  size_t pos = 0;
  while (pos + 2 <= size) {
    const uint8_t op = data[pos] % 5;
    size_t len = data[pos + 1];
    pos += 2;
    // A length of 255 stands for a long word: the rest repeated.
    std::string word(reinterpret_cast<const char*>(data + pos),
                     std::min(len, size - pos));
    pos += word.size();
    if (len == 255 && !word.empty()) {
      while (word.size() < 70000) word += word;
    }
    g_error.clear();
    switch (op) {
      case 0: {
        const int known = dict->check(dict, word.data(), word.size());
        if (known != 0 && known != 1) std::abort();
        break;
      }
      case 1: {
        size_t n = 99;
        char** list = dict->suggest(dict, word.data(), word.size(), &n);
        if (n > 15 || (n > 0) != (list != nullptr)) std::abort();
        for (size_t k = 0; k < n; ++k) {
          if (list[k] == nullptr || list[k][0] == '\0' ||
              !g_utf8_validate(list[k], -1, nullptr)) {
            std::abort();
          }
        }
        if (list != nullptr && list[n] != nullptr) std::abort();
        g_strfreev(list);
        break;
      }
      case 2:
        // Each store is saved at once: a few an input are enough.
        if (++stores > 3) break;
        dict->add_to_personal(dict, word.data(), word.size());
        if (g_error.empty() && !word.empty() &&
            dict->check(dict, word.data(), word.size()) != 0) {
          std::abort();
        }
        break;
      case 3:
        dict->add_to_session(dict, word.data(), word.size());
        break;
      case 4: {
        uint32_t c = 0;
        std::memcpy(&c, word.data(), std::min<size_t>(word.size(), 4));
        const int is = dict->is_word_character(dict, c, word.size() % 3);
        if (is != 0 && is != 1) std::abort();
        break;
      }
    }
  }
  provider->dispose_dict(provider, dict);
  provider->dispose(provider);
  return 0;
}
