// What bench/enchant_words and bench/provider_words share: their command
// line (TARGET LANGUAGE check|suggest WORDLIST), the words of the list, and
// the output, the seconds the words took and then one line per word.
#ifndef LXV_BENCH_WORD_TIMING_H_
#define LXV_BENCH_WORD_TIMING_H_

#include <cstdio>
#include <cstring>
#include <fstream>
#include <string>
#include <vector>

namespace lxv::bench {

struct WordRun {
  std::string Target;  // a provider's name, or the module's path
  std::string Language;
  bool Check = true;  // else suggest
  std::vector<std::string> Words;
};

// False, with the usage printed, when argv is no such command line.
inline bool ParseWordRun(int argc, char** argv, const char* usage,
                         WordRun* run) {
  if (argc != 5 || (std::strcmp(argv[3], "check") != 0 &&
                    std::strcmp(argv[3], "suggest") != 0)) {
    std::fprintf(stderr, "usage: %s\n", usage);
    return false;
  }
  run->Target = argv[1];
  run->Language = argv[2];
  run->Check = std::strcmp(argv[3], "check") == 0;
  std::ifstream list(argv[4]);
  for (std::string line; std::getline(list, line);) {
    if (!line.empty()) run->Words.push_back(line);
  }
  return true;
}

// One answer a word: 1 known, 0 unknown, or the suggestions joined by ", ".
inline void PrintAnswers(double seconds,
                         const std::vector<std::string>& answers) {
  std::printf("%.6f\n", seconds);
  for (const std::string& a : answers) std::printf("%s\n", a.c_str());
}

}  // namespace lxv::bench

#endif  // LXV_BENCH_WORD_TIMING_H_
