// Fuzz target: any bytes as an old dictionary. Loading and the walk must end
// (the work bound limits them), read nothing outside the file, and report
// only words of 2 to 30 letters of the old alphabet. A file that a plain
// walk of the format (tests/support/format_reader.h) finds sound must not
// be called damaged, and its words must be exactly that walk's, in order,
// or where the walk stopped at its word bound, the first of them.
#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "olddict/old_dictionary.h"
#include "platform/mem_env.h"
#include "tests/support/format_reader.h"

namespace {

// The letters of the old alphabet, as a table of every byte.
struct OldLetters {
  OldLetters() {
    for (int i = 0; i < 32; ++i) Is[lxv::kOldAlphabet[i]] = true;
  }
  bool Is[256] = {};
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const OldLetters kLetters;
  lxv::MemEnv env;
  env.SetContents("OLD.DCT",
                  std::string(reinterpret_cast<const char*>(data), size));
  lxv::OldDictionaryReader reader(&env);
  {
    lxv::ExitChain exits;
    reader.InitOldDictionaryReader(&exits);
    if (!reader.OpenOldDictionary("OLD.DCT")) std::abort();
    for (const lxv::OldSection& section : reader.Sections()) {
      if (section.NodesPresent < 0 ||
          section.NodesPresent > std::max(section.NodeCapacity, 0)) {
        std::abort();
      }
      lxv::OldSectionNodes nodes;
      reader.LoadOldSection(section, &nodes);
      if (nodes.Count() != section.NodesPresent) std::abort();
      for (int32_t n = 0; n <= section.NodesPresent + 1; ++n) {
        nodes.ReadOldNode(n);
      }
    }
    auto letters_only = [](std::string_view word) {
      for (char c : word) {
        if (!kLetters.Is[static_cast<uint8_t>(c)]) std::abort();
      }
    };
    std::vector<std::string> got;
    reader.ForEachOldWord(
        [&](std::string_view word) {
          if (word.size() < 2 || word.size() > lxv::kMaxOldWordLength) {
            std::abort();
          }
          letters_only(word);
          got.emplace_back(word);
        },
        [&](std::string_view word) {
          if (word.size() <= lxv::kMaxOldWordLength) std::abort();
          letters_only(word);
        },
        // Small enough that a run stays quick on any input.
        int64_t{1} << 20);
    std::vector<std::string> want;
    const std::string bytes(reinterpret_cast<const char*>(data), size);
    if (lxv::testing::ReadOldWords(bytes, int64_t{1} << 18, &want)) {
      if (reader.IsDamaged()) std::abort();
      // Shared lists may lead to more words than the nodes could hold in a
      // trie: the walk then ends at that many, the first of the plain walk.
      if (reader.LastWalk().WordBoundReached) {
        if (got.size() > want.size() ||
            !std::equal(got.begin(), got.end(), want.begin())) {
          std::abort();
        }
      } else if (got != want) {
        std::abort();
      }
    }
    reader.CloseOldDictionary();
  }
  reader.CloseOldDictionary();
  return 0;
}
