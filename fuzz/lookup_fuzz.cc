// Fuzz target: any bytes as the main dictionary, and any words looked up in
// it, with a new user dictionary beside it; a word that starts with '+' is
// also added to the user dictionary once asked, so that its trie and word
// filter change between lookups. Lookup must end, read nothing outside the
// file, and answer exactly as a reference sharing no code with the library
// does: a plain scan of the main file's bytes, and the set of words stored.
// Each word is asked twice: through IsKnownWord, and as update asks it,
// first of the main dictionary alone (MainDictionaryLookup, told the
// characters it shares with the word before), which must answer exactly as
// the reference's scan of the word as it stands or once without "'S" where
// no damaged list was met. The words the file stores are asked too.
#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <set>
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
// else leads on through its Child. A scan that runs out of the list's reach
// sets *damaged, when given.
bool ScanList(const std::string& image, int64_t first, const std::string& codes,
              size_t pos, bool* damaged = nullptr) {
  for (int64_t i = first; i < first + 64; ++i) {
    const int64_t at = lxv::NodePosition(i);
    if (at + 3 > static_cast<int64_t>(image.size())) break;
    const auto* b = reinterpret_cast<const uint8_t*>(image.data() + at);
    const int child = b[0] | (b[1] << 8);
    if ((b[2] & 0x3F) == static_cast<uint8_t>(codes[pos])) {
      if (pos == codes.size() - 1 && (b[2] & 0x80)) return true;
      if (pos < codes.size() - 1 && child != 0) {
        return ScanList(image, child, codes, pos + 1, damaged);
      }
    }
    if (b[2] & 0x40) return false;
  }
  if (damaged != nullptr) *damaged = true;
  return false;
}

struct Reference {
  const std::string* main;
  const lxv::DictionaryLibrary* lib;
  std::set<std::string> stored;  // codes of the words of the user dictionary

  std::string Codes(const std::string& upper) const {
    std::string codes;
    for (char c : upper) {
      codes.push_back(static_cast<char>(lib->Codes[static_cast<uint8_t>(c)]));
    }
    return codes;
  }
  // Upper-cased and cut; false when it holds a digit.
  bool Upper(std::string w, std::string* upper) const {
    if (w.size() > 30) w.resize(30);
    for (char& c : w) {
      c = static_cast<char>((*lib->upcase)[static_cast<uint8_t>(c)]);
      if (c >= '0' && c <= '9') return false;
    }
    *upper = w;
    return true;
  }
  bool Known(const std::string& word) const {
    std::string w;
    if (!Upper(word, &w)) return false;
    if (w.size() < 2) return true;
    const std::string codes = Codes(w);
    if (stored.count(codes) || ScanList(*main, 1, codes, 0)) return true;
    if (w[w.size() - 2] == '\'' && w.back() == 'S') {
      return Known(w.substr(0, w.size() - 2));
    }
    return false;
  }
  // The main dictionary alone: the word as it stands, or once without its
  // "'S" where the scan of the whole word met no damaged list.
  bool MainHolds(const std::string& word) const {
    std::string w;
    if (!Upper(word, &w) || w.size() < 2) return false;
    bool damaged = false;
    if (ScanList(*main, 1, Codes(w), 0, &damaged)) return true;
    if (damaged || w[w.size() - 2] != '\'' || w.back() != 'S') return false;
    return w.size() < 4 ||
           ScanList(*main, 1, Codes(w.substr(0, w.size() - 2)), 0);
  }
};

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

// The characters word shares with the word before, fewer than it has.
size_t Shared(const std::string& before, const std::string& word) {
  size_t n = 0;
  while (n < before.size() && n < word.size() && before[n] == word[n]) ++n;
  return std::min(n, word.empty() ? 0 : word.size() - 1);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  lxv::fuzz::FuzzInput in = lxv::fuzz::SplitInput(data, size);
  lxv::MemEnv env;
  env.SetContents("VORNE.DCT", in.File);
  lxv::fuzz::FuzzLibrary library(&env);
  lxv::DictionaryLibrary& lib = library.lib;
  if (!lxv::OpenDictionary(&lib, "VORNE.DCT", true)) std::abort();
  if (!lxv::CreateUserDictionary(&lib, "VORNE1.USR", 50).ok()) std::abort();

  Reference reference{&in.File, &lib, {}};
  reference.stored.insert(reference.Codes("A"));
  std::vector<std::string> words = in.Words;
  std::string prefix;
  int64_t budget = 20000;
  CollectWords(in.File, 1, &prefix, &budget, &words);
  lxv::MainDictionaryLookup main(&lib);
  std::string before;
  // Twice over, so that the second round meets the words stored and is
  // answered from a warm cache.
  for (int round = 0; round < 2; ++round) {
    for (std::string w : words) {
      const bool add = !w.empty() && w[0] == '+';
      if (add) w.erase(0, 1);
      const bool known = lxv::IsKnownWord(&lib, w);
      if (known != reference.Known(w)) std::abort();
      const bool held = main.KnownByMain(w, Shared(before, w));
      before = w;
      if (held != reference.MainHolds(w)) std::abort();
      if (held && !known) std::abort();
      if (!add || known) continue;
      lxv::AddOutcome outcome = lxv::AddUserWord(&lib, w, "", true);
      std::string upper;
      if (outcome.Stored() && reference.Upper(w, &upper)) {
        reference.stored.insert(reference.Codes(upper));
      }
    }
  }
  if (!lxv::CloseAllDictionaries(&lib).ok()) std::abort();
  return 0;
}
