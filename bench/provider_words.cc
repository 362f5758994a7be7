// Times the words of a list through the lexivore provider's own entry
// points, called as Enchant calls them but without the work Enchant's
// broker does for every word besides (its session and personal word list):
// what the provider itself costs.
//
//   provider_words MODULE LANGUAGE check|suggest WORDLIST
//
// Prints as bench/enchant_words does: the seconds the words took, then one
// line per word, 1 known, 0 unknown, or the suggestions separated by ", ".
// This program is Enchant's error functions for the module (exported, so
// that the module binds to them), and so does not link libenchant.
#include <dlfcn.h>
#include <enchant-provider.h>

#include <chrono>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <string>
#include <vector>

extern "C" {
__attribute__((visibility("default"))) void enchant_dict_set_error(
    EnchantDict*, const char* const) {}
__attribute__((visibility("default"))) void enchant_provider_set_error(
    EnchantProvider*, const char* const) {}
}

int main(int argc, char** argv) {
  if (argc != 5 || (std::strcmp(argv[3], "check") != 0 &&
                    std::strcmp(argv[3], "suggest") != 0)) {
    std::fprintf(stderr,
                 "usage: provider_words MODULE LANGUAGE check|suggest "
                 "WORDLIST\n");
    return 2;
  }
  const bool check = std::strcmp(argv[3], "check") == 0;
  std::vector<std::string> words;
  std::ifstream list(argv[4]);
  for (std::string line; std::getline(list, line);) {
    if (!line.empty()) words.push_back(line);
  }
  void* module = dlopen(argv[1], RTLD_NOW | RTLD_LOCAL);
  if (module == nullptr) {
    std::fprintf(stderr, "provider_words: %s\n", dlerror());
    return 1;
  }
  auto init = reinterpret_cast<EnchantProvider* (*)()>(
      dlsym(module, "init_enchant_provider"));
  EnchantProvider* provider = init();
  EnchantDict* dict = provider->request_dict(provider, argv[2]);
  if (dict == nullptr) {
    std::fprintf(stderr, "provider_words: no dictionary %s\n", argv[2]);
    return 1;
  }
  std::vector<std::string> answers(words.size());
  const auto start = std::chrono::steady_clock::now();
  for (size_t k = 0; k < words.size(); ++k) {
    const std::string& w = words[k];
    if (check) {
      const bool known = dict->check(dict, w.data(), w.size()) == 0;
      answers[k].assign(1, known ? '1' : '0');
      continue;
    }
    size_t n = 0;
    char** suggestions = dict->suggest(dict, w.data(), w.size(), &n);
    for (size_t s = 0; s < n; ++s) {
      if (s > 0) answers[k] += ", ";
      answers[k] += suggestions[s];
    }
    g_strfreev(suggestions);
  }
  const std::chrono::duration<double> took =
      std::chrono::steady_clock::now() - start;
  std::printf("%.6f\n", took.count());
  for (const std::string& a : answers) std::printf("%s\n", a.c_str());
  provider->dispose_dict(provider, dict);
  provider->dispose(provider);
  return 0;
}
