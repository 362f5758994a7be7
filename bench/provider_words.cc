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
#include <string>
#include <vector>

#include "bench/word_timing.h"

extern "C" {
__attribute__((visibility("default"))) void enchant_dict_set_error(
    EnchantDict*, const char* const) {}
__attribute__((visibility("default"))) void enchant_provider_set_error(
    EnchantProvider*, const char* const) {}
}

int main(int argc, char** argv) {
  lxv::bench::WordRun run;
  if (!lxv::bench::ParseWordRun(
          argc, argv, "provider_words MODULE LANGUAGE check|suggest WORDLIST",
          &run))
    return 2;
  const std::vector<std::string>& words = run.Words;
  const bool check = run.Check;
  void* module = dlopen(run.Target.c_str(), RTLD_NOW | RTLD_LOCAL);
  if (module == nullptr) {
    std::fprintf(stderr, "provider_words: %s\n", dlerror());
    return 1;
  }
  auto init = reinterpret_cast<EnchantProvider* (*)()>(
      dlsym(module, "init_enchant_provider"));
  EnchantProvider* provider = init();
  EnchantDict* dict = provider->request_dict(provider, run.Language.c_str());
  if (dict == nullptr) {
    std::fprintf(stderr, "provider_words: no dictionary %s\n",
                 run.Language.c_str());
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
  lxv::bench::PrintAnswers(took.count(), answers);
  provider->dispose_dict(provider, dict);
  provider->dispose(provider);
  return 0;
}
