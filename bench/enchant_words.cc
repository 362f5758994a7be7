// Times the words of a list through Enchant with one provider, as a program
// that spell-checks with Enchant does it: checked (enchant_dict_check) or
// given suggestions (enchant_dict_suggest), one word at a time.
//
//   enchant_words PROVIDER LANGUAGE check|suggest WORDLIST
//
// The broker is told to take PROVIDER for LANGUAGE alone. The first line
// printed is the seconds the words took (the dictionary opened before the
// clock starts), then one line per word: 1 known, 0 unknown, or the
// suggestions separated by ", ". Exit code 1, with a message, when the
// provider has no dictionary of the language.
#include <enchant.h>

#include <chrono>
#include <cstdio>
#include <string>
#include <vector>

#include "bench/word_timing.h"

namespace {

void NameOfProvider(const char*, const char* provider_name, const char*,
                    const char*, void* user_data) {
  *static_cast<std::string*>(user_data) = provider_name;
}

}  // namespace

int main(int argc, char** argv) {
  lxv::bench::WordRun run;
  if (!lxv::bench::ParseWordRun(
          argc, argv, "enchant_words PROVIDER LANGUAGE check|suggest WORDLIST",
          &run))
    return 2;
  const std::vector<std::string>& words = run.Words;
  const bool check = run.Check;
  const std::string& provider = run.Target;
  const std::string& language = run.Language;
  EnchantBroker* broker = enchant_broker_init();
  enchant_broker_set_ordering(broker, language.c_str(), provider.c_str());
  EnchantDict* dict = enchant_broker_request_dict(broker, language.c_str());
  std::string answering;
  if (dict != nullptr) enchant_dict_describe(dict, NameOfProvider, &answering);
  if (dict == nullptr || answering != provider) {
    std::fprintf(stderr, "enchant_words: %s has no %s dictionary%s%s\n",
                 provider.c_str(), language.c_str(),
                 answering.empty() ? "" : "; it went to ", answering.c_str());
    return 1;
  }
  std::vector<std::string> answers(words.size());
  const auto start = std::chrono::steady_clock::now();
  for (size_t k = 0; k < words.size(); ++k) {
    const std::string& w = words[k];
    if (check) {
      const bool known =
          enchant_dict_check(dict, w.data(), static_cast<ssize_t>(w.size())) ==
          0;
      answers[k].assign(1, known ? '1' : '0');
      continue;
    }
    size_t n = 0;
    char** suggestions = enchant_dict_suggest(
        dict, w.data(), static_cast<ssize_t>(w.size()), &n);
    for (size_t s = 0; s < n; ++s) {
      if (s > 0) answers[k] += ", ";
      answers[k] += suggestions[s];
    }
    if (suggestions != nullptr)
      enchant_dict_free_string_list(dict, suggestions);
  }
  const std::chrono::duration<double> took =
      std::chrono::steady_clock::now() - start;
  lxv::bench::PrintAnswers(took.count(), answers);
  enchant_broker_free_dict(broker, dict);
  enchant_broker_free(broker);
  return 0;
}
