// Fuzz target: any bytes through the dictionary checker of lxvdict. The
// check must end and read nothing outside the image, and a file it finds
// sound as a user dictionary must be one the library accepts for writing.
// Under user rules it must find sound exactly the files that an independent
// reader of the format (tests/support/format_reader.h) finds well formed.
// The passes in index order, where they apply, must find what the
// depth-first walk finds.
// The first byte chooses the rules (odd: user rules); the rest is the file.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "dictionary/dictionary.h"
#include "lxvdict/check.h"
#include "lxvdict/lxvdict.h"
#include "tests/support/format_reader.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0) return 0;
  const bool user_rules = (data[0] & 1) != 0;
  std::vector<uint8_t> image(data + 1, data + size);
  lxv::DictionaryCheck check = lxv::CheckDictionaryImage(image, user_rules);
  if (check.Sound() != (check.ProblemCount == 0)) std::abort();
  if (image.size() >= static_cast<size_t>(lxv::kHeaderSize)) {
    lxv::ImageGraph nodes;
    nodes.At = image.data() + lxv::kNodeBase;
    nodes.Count =
        static_cast<int64_t>(image.size() - lxv::kHeaderSize) / lxv::kNodeSize;
    lxv::GraphRules rules;
    rules.UserRules = user_rules;
    rules.CapLists = true;
    rules.Alphabet = lxv::kCodeAlphabet.data();
    lxv::ProblemList by_passes, by_walk;
    const lxv::GraphSummary a = lxv::WalkGraph(nodes, rules, &by_passes);
    const lxv::GraphSummary b =
        lxv::WalkGraphDepthFirst(nodes, rules, &by_walk);
    if (a.NodesUsed != b.NodesUsed || a.Words != b.Words ||
        a.LongestWord != b.LongestWord || a.Lists != b.Lists ||
        a.SharedLists != b.SharedLists || a.TailLists != b.TailLists ||
        by_passes.Lines() != by_walk.Lines() ||
        by_passes.Count() != by_walk.Count()) {
      std::fprintf(stderr, "the passes and the walk disagree\n");
      std::abort();
    }
  }
  if (user_rules && check.Sound()) {
    if (!lxv::CheckUserDictionaryImage(image).ok()) std::abort();
  }
  if (user_rules) {
    std::vector<std::string> words;
    const std::string problem = lxv::testing::ReadUserWords(
        std::string(image.begin(), image.end()), &words);
    if (problem.empty() != check.Sound()) {
      std::fprintf(stderr, "checker %s, reader: %s\n",
                   check.Sound() ? "sound" : "damaged",
                   problem.empty() ? "well formed" : problem.c_str());
      std::abort();
    }
  }
  return 0;
}
