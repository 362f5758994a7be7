// Word lookup: is a word known to any open dictionary?
//
// A lookup matches the word one letter per sibling list: at each letter but
// the last, the first node of the letter's code that has a child list leads
// on; at the last letter, the word is held when a node of its code ends a
// word. A list is scanned in the in-memory image of a main dictionary,
// matched through the UserTrie of a user dictionary held in memory, or else
// scanned node by node from the file. A scan ends at the LastSibling node; a
// list that runs on past kMaxListNodes nodes, or out of the file, is
// damaged: the scan ends there and the dictionary is marked.
#include <algorithm>

#include "dictionary/dictionary.h"
#include "dictionary/dictionary_state.h"
#include "dictionary/user_trie.h"

namespace lxv {
namespace {

// The scans of a list read node by node, for a user dictionary that is not
// held as a UserTrie: the child list of the first node of code that has
// one (0: none), and whether a node of code ends a word.
int64_t FileListChild(DictionaryLibrary* lib, Dictionary* d, int64_t first,
                      CharCode code) {
  for (int64_t i = first; i < first + kMaxListNodes; ++i) {
    TrieNode node;
    if (!ReadNode(lib, d, i, &node)) break;
    if (node.Code() == code) {
      const int64_t child = ChildList(d, node);
      if (child != 0) return child;
    }
    if (node.IsLastSibling()) return 0;
  }
  d->ListDamage = true;
  return 0;
}

bool FileListEndsWord(DictionaryLibrary* lib, Dictionary* d, int64_t first,
                      CharCode code) {
  for (int64_t i = first; i < first + kMaxListNodes; ++i) {
    TrieNode node;
    if (!ReadNode(lib, d, i, &node)) break;
    if (node.Code() == code && node.IsEndOfWord()) return true;
    if (node.IsLastSibling()) return false;
  }
  d->ListDamage = true;
  return false;
}

// The same scans over a main dictionary's image, which holds the whole file
// up to its first 64 MiB (WriteNode keeps it current), so that a node read
// is a byte load.
struct ImageNodes {
  const uint8_t* At = nullptr;  // node n at At + 3n
  int64_t Whole = 0;            // nodes below Whole lie whole in the image
};

ImageNodes ImageNodesOf(const Dictionary* d) {
  ImageNodes nodes;
  const int64_t size = static_cast<int64_t>(d->Image.size());
  if (d->NodeBase >= 0 && size >= d->NodeBase) {
    nodes.At = d->Image.data() + d->NodeBase;
    nodes.Whole = (size - d->NodeBase) / kNodeSize;
  }
  return nodes;
}

// The nodes a scan of the list at first may read: up to kMaxListNodes, up
// to the end of the image; none when first lies outside it.
inline int64_t ScanLength(const ImageNodes& nodes, int64_t first) {
  if (first < 1) return 0;
  return std::min<int64_t>(kMaxListNodes, nodes.Whole - first);
}

// A damaged list sets *damage.
inline int64_t ImageListChild(const ImageNodes& nodes, bool* damage,
                              int64_t first, CharCode code) {
  const int64_t count = ScanLength(nodes, first);
  if (count > 0) {
    const uint8_t* p = nodes.At + kNodeSize * first;
    const uint8_t* end = p + kNodeSize * count;
    for (; p != end; p += kNodeSize) {
      const uint8_t code_byte = p[2];
      if ((code_byte & kCodeMask) == code && (p[0] | p[1]) != 0) {
        return p[0] | (p[1] << 8);
      }
      if (code_byte & kLastSibling) return 0;
    }
  }
  *damage = true;
  return 0;
}

// Whether the list at first holds a node of code that ends a word. Where
// the scan tells it (*child_known), also what ImageListChild would give for
// the same list and code: the Child of the first node of the code that has
// one, 0 for none.
inline bool ImageListEndsWord(const ImageNodes& nodes, bool* damage,
                              int64_t first, CharCode code,
                              uint32_t* child = nullptr,
                              bool* child_known = nullptr) {
  const int64_t count = ScanLength(nodes, first);
  uint32_t found = 0;
  bool known = false;
  bool held = false;
  if (count > 0) {
    const uint8_t* p = nodes.At + kNodeSize * first;
    const uint8_t* end = p + kNodeSize * count;
    for (; p != end; p += kNodeSize) {
      const uint8_t code_byte = p[2];
      if ((code_byte & kCodeMask) == code) {
        if (found == 0) found = p[0] | (p[1] << 8);
        // A node of the code further on might have the Child.
        if (code_byte & kEndOfWord) {
          held = true;
          known = found != 0;
          break;
        }
      }
      if (code_byte & kLastSibling) {
        known = true;
        break;
      }
    }
  }
  if (!held && !known) *damage = true;
  if (child != nullptr) {
    *child = found;
    *child_known = known;
  }
  return held;
}

// Whether d holds the word of codes; key is its filter key (a user trie
// that rules the word out is not walked).
bool DictionaryHolds(DictionaryLibrary* lib, Dictionary* d,
                     const CharCode* codes, int length,
                     const WordFilterKey& key) {
  if (d->Trie != nullptr) {
    return d->Trie->PassesFilter(key) && d->Trie->Contains(codes, length);
  }
  int64_t list = 1;
  if (d->IsMain) {
    const ImageNodes nodes = ImageNodesOf(d);
    for (int pos = 0; pos < length - 1 && list != 0; ++pos) {
      list = ImageListChild(nodes, &d->ListDamage, list, codes[pos]);
    }
    return list != 0 &&
           ImageListEndsWord(nodes, &d->ListDamage, list, codes[length - 1]);
  }
  for (int pos = 0; pos < length - 1 && list != 0; ++pos) {
    list = FileListChild(lib, d, list, codes[pos]);
  }
  return list != 0 && FileListEndsWord(lib, d, list, codes[length - 1]);
}

// The CharCode of each character once upper-cased, digit for a digit.
// Returns whether upper-casing twice gives what upper-casing once does, as
// the "'S" rule's second lookup needs to be answered from the first one's
// codes.
bool CodesOfCharacters(const DictionaryLibrary& lib, uint8_t digit,
                       std::array<uint8_t, 256>* code_of) {
  bool stable = true;
  for (int c = 0; c < 256; ++c) {
    const uint8_t once = (*lib.upcase)[c];
    if ((*lib.upcase)[once] != once) stable = false;
    (*code_of)[c] = once >= '0' && once <= '9' ? digit : lib.Codes[once];
  }
  return stable;
}

}  // namespace

bool IsKnownWord(DictionaryLibrary* lib, const std::string& word) {
  const int length =
      static_cast<int>(std::min<size_t>(word.size(), kMaxUserWordLength));
  char w[kMaxUserWordLength];
  CharCode codes[kMaxUserWordLength];
  uint64_t hash = kWordHashStart;
  for (int i = 0; i < length; ++i) {
    uint8_t c = (*lib->upcase)[static_cast<uint8_t>(word[i])];
    if (c >= '0' && c <= '9') return false;
    w[i] = static_cast<char>(c);
    codes[i] = lib->Codes[c];
    hash = ExtendWordHash(hash, codes[i]);
  }
  if (length < 2) return true;
  const WordFilterKey key = UserTrie::KeyOf(hash);
  for (Dictionary* d = lib->Set->Head.get(); d != nullptr; d = d->Next.get()) {
    if (DictionaryHolds(lib, d, codes, length, key)) return true;
  }
  if (w[length - 2] == '\'' && w[length - 1] == 'S') {
    return IsKnownWord(lib, std::string(w, length - 2));
  }
  return false;
}

// The code of a digit in MainDictionaryLookup: no node has it (codes are six
// bits), so a digit leads nowhere.
constexpr uint8_t kDigitCode = 0xFF;

MainDictionaryLookup::MainDictionaryLookup(DictionaryLibrary* lib) : lib_(lib) {
  upcase_stable_ = CodesOfCharacters(*lib, kDigitCode, &code_of_);
  set_changes_ = lib->Set->SetChanges - 1;  // nothing known yet
}

void MainDictionaryLookup::FollowSet() {
  set_changes_ = lib_->Set->SetChanges;
  usable_ = false;
  only_main_ = false;
  known_ = 0;
  lists_[0] = 1;  // the root list
  damaged_ = false;
  const Dictionary* main = nullptr;
  bool file_read = false;  // a user dictionary read from its file
  for (const Dictionary* d = lib_->Set->Head.get(); d != nullptr;
       d = d->Next.get()) {
    if (d->Trie != nullptr) continue;
    if (!d->IsMain) {
      if (main == nullptr) return;  // asked before the main dictionary
      file_read = true;
    } else if (main != nullptr) {
      return;  // a second main dictionary
    } else {
      main = d;
    }
  }
  if (main == nullptr) return;
  only_main_ = main == lib_->Set->Head.get() && main->Next == nullptr;
  const ImageNodes nodes = ImageNodesOf(main);
  nodes_ = nodes.At;
  whole_nodes_ = nodes.Whole;
  usable_ = true;
  // IsKnownWord asks every dictionary for the whole word before the "'S"
  // rule: one read from its file, asked after the main dictionary, may
  // mark itself.
  possessive_rule_ = upcase_stable_ && !file_read;
}

bool MainDictionaryLookup::KnownByMain(std::string_view word, size_t shared) {
  settled_ = false;
  if (set_changes_ != lib_->Set->SetChanges) FollowSet();
  if (!usable_) return false;
  const size_t length = std::min<size_t>(word.size(), kMaxUserWordLength);
  // The lists reached by the characters this word shares with the last.
  size_t k = std::min({known_, shared, length - 1});
  known_ = k;
  if (length < 2) return false;  // known by the rule, not by a dictionary
  const ImageNodes nodes{nodes_, whole_nodes_};
  const uint8_t* w = reinterpret_cast<const uint8_t*>(word.data());
  // The list in hand stays in a register along the path, and so does
  // whether a damaged list cut it off.
  uint32_t list = lists_[k];
  bool damaged = damaged_;
  for (; k < length - 1 && list != 0; ++k) {
    damaged = false;
    list = static_cast<uint32_t>(
        ImageListChild(nodes, &damaged, list, code_of_[w[k]]));
    lists_[k + 1] = list;
  }
  known_ = k;
  damaged_ = damaged;
  // A list on the path is missing (damaged: cut off by damage), or the
  // last one holds the word or not.
  bool damage = damaged;
  if (k == length - 1 && list != 0) {
    damage = false;
    uint32_t child;
    bool child_known;
    const bool held = ImageListEndsWord(nodes, &damage, list, code_of_[w[k]],
                                        &child, &child_known);
    // The list below the whole word too, for a next word that goes on
    // from it (a third of a sorted list's words).
    if (child_known && !damage && length < kMaxUserWordLength) {
      lists_[length] = child;
      known_ = length;
    }
    if (held) return true;
  }
  // Not held, and no damaged list met that IsKnownWord would mark: the
  // "'S" rule asks for the word without its last two characters, whose
  // lists lie on this word's path.
  const UpcaseTable& upcase = *lib_->upcase;
  const bool possessive =
      upcase[w[length - 2]] == '\'' && upcase[w[length - 1]] == 'S';
  if (damage || !possessive) {
    settled_ = only_main_ && !damage;
    return false;
  }
  if (!possessive_rule_) return false;
  const size_t n = length - 2;
  // IsKnownWord asks for the word without "'S" by every rule, this one
  // too where it ends in "'S" again.
  settled_ = only_main_ &&
             !(n >= 2 && upcase[w[n - 2]] == '\'' && upcase[w[n - 1]] == 'S');
  if (n < 2) return code_of_[w[0]] != kDigitCode;     // known unless a digit
  if (k < n - 1 || lists_[n - 1] == 0) return false;  // the path ends above
  const bool held =
      ImageListEndsWord(nodes, &damage, lists_[n - 1], code_of_[w[n - 1]]);
  settled_ = settled_ && !damage;
  return held;
}

}  // namespace lxv
