// Fuzz target: any bytes as the main dictionary, and any words looked up in
// it. Lookup must end, read nothing outside the file, and answer exactly as
// a plain scan of the file bytes does (which also checks the NodeCache),
// for the words of the input and for words the dictionary stores.
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "dictionary/dictionary.h"
#include "fuzz/fuzz_input.h"
#include "fuzz/fuzz_library.h"
#include "platform/mem_env.h"

namespace {

// The lookup rules on raw bytes: in each list the nodes are scanned to the
// LastSibling node, the end of the file or the 64th node, whichever comes
// first; a node of the letter's code ends the word when it has EndOfWord,
// else leads on through its Child.
bool ScanList(const std::string& image, int64_t first, const uint8_t* codes,
              int length, int pos) {
  for (int64_t i = first; i < first + 64; ++i) {
    const int64_t at = lxv::NodePosition(i);
    if (at + 3 > static_cast<int64_t>(image.size())) return false;
    const auto* b = reinterpret_cast<const uint8_t*>(image.data() + at);
    const int child = b[0] | (b[1] << 8);
    if ((b[2] & 0x3F) == codes[pos]) {
      if (pos == length - 1 && (b[2] & 0x80)) return true;
      if (pos < length - 1 && child != 0) {
        return ScanList(image, child, codes, length, pos + 1);
      }
    }
    if (b[2] & 0x40) return false;
  }
  return false;
}

bool ReferenceKnown(const std::string& image, const lxv::DictionaryLibrary& lib,
                    std::string w) {
  if (w.size() > 30) w.resize(30);
  uint8_t codes[30];
  for (size_t i = 0; i < w.size(); ++i) {
    uint8_t c = (*lib.upcase)[static_cast<uint8_t>(w[i])];
    if (c >= '0' && c <= '9') return false;
    w[i] = static_cast<char>(c);
    codes[i] = lib.Codes[c];
  }
  const int length = static_cast<int>(w.size());
  if (length < 2) return true;
  if (ScanList(image, 1, codes, length, 0)) return true;
  if (w[length - 2] == '\'' && w[length - 1] == 'S') {
    return ReferenceKnown(image, lib, w.substr(0, length - 2));
  }
  return false;
}

// Adds up to 64 words that the file stores to *words, walking at most
// *budget nodes (a main dictionary may share lists and loop).
void CollectWords(const std::string& image, int64_t first, std::string* prefix,
                  int64_t* budget, std::vector<std::string>* words) {
  for (int64_t i = first; (*budget)-- > 0 && words->size() < 64 + 64; ++i) {
    const int64_t at = lxv::NodePosition(i);
    if (at + 3 > static_cast<int64_t>(image.size())) return;
    const auto* b = reinterpret_cast<const uint8_t*>(image.data() + at);
    prefix->push_back(static_cast<char>(lxv::CodeAlphabet(b[2])));
    if (b[2] & 0x80) words->push_back(*prefix);
    const int child = b[0] | (b[1] << 8);
    if (child != 0 && prefix->size() < 30) {
      CollectWords(image, child, prefix, budget, words);
    }
    prefix->pop_back();
    if (b[2] & 0x40) return;
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  lxv::fuzz::FuzzInput in = lxv::fuzz::SplitInput(data, size);
  lxv::MemEnv env;
  env.SetContents("VORNE.DCT", in.File);
  lxv::fuzz::FuzzLibrary library(&env);
  lxv::DictionaryLibrary& lib = library.lib;
  if (!lxv::OpenDictionary(&lib, "VORNE.DCT", true)) std::abort();

  std::vector<std::string> words = in.Words;
  std::string prefix;
  int64_t budget = 20000;
  CollectWords(in.File, 1, &prefix, &budget, &words);
  // Twice over, so that the second round is answered from a warm cache.
  for (int round = 0; round < 2; ++round) {
    for (const std::string& w : words) {
      if (lxv::IsKnownWord(&lib, w) != ReferenceKnown(in.File, lib, w)) {
        std::abort();
      }
    }
  }
  if (!lxv::CloseAllDictionaries(&lib).ok()) std::abort();
  return 0;
}
