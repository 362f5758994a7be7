// The suggestion file: a file of the kit's own that `lxvdict build` writes
// beside a main dictionary (VORNE.DCT gets VORNE.SUG), holding for each
// word of the word list what the dictionary format cannot: the forms in
// which the list spells it (Paris, McDonald, iPhone, O'Brien), how common
// it is, and its sounds-like key, with the words ordered by that key.
//
// It belongs to one main dictionary: it records that file's size and a
// 64-bit hash of its bytes, and a reader that finds them different takes
// the file to be stale and uses none of it (suggestions then come from the
// dictionary alone, in the case of the input).
//
// File layout (little-endian; a u32 is 4 bytes):
//
//   OFFSET  SIZE  DESCRIPTION
//        0     8  Magic "LXVSUG2\x1A"
//        8     8  MainSize: byte count of the main dictionary
//       16     8  MainHash: HashMainDictionary of its bytes
//       24     4  WordCount N (u32)
//       28     4  PoolSize P (u32)
//       32     4  KeyTrieSize T (u32)
//       36     4  Reserved, 0
//       40    8N  WordRecords, ordered by Key, byte by byte
//    40+8N    4N  SoundsOrder: word numbers ordered by (SoundsKey, number)
//   40+12N     P  Pool
//  40+12N+P    T  KeyTrie: the distinct SoundsKeys of two letters or more
//                 as a main dictionary (lxvdict.h, BuildMainDictionary),
//                 for a walk that finds the keys near another; T is 0
//                 where they need more nodes than one can hold
//
// WordRecord:
//
//   OFFSET  SIZE  DESCRIPTION
//        0     4  PoolOffset: where the word's entry starts in the Pool
//        4     1  KeyLength L: 1 to 30
//        5     1  FormCount F: forms with a capital letter
//        6     1  Frequency: 0 (not in the frequency list) to 255
//        7     1  Flags: 1 when the list also holds the word in lower case
//
// A word's Pool entry: its Key (L bytes, upper-case code page 437), its F
// forms (L bytes each, as the list spells them), then the length of its
// SoundsKey (1 byte) and the SoundsKey.
#ifndef LXV_LXVDICT_SUGGESTION_FILE_H_
#define LXV_LXVDICT_SUGGESTION_FILE_H_

#include <cstdint>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "platform/env.h"
#include "platform/status.h"
#include "texttables/upcase.h"

namespace lxv {

// The suggestion file of a main dictionary: its path with the extension
// replaced by .SUG (added when it has none), in the case of the name's
// last letter.
std::string SuggestionFilePath(const std::string& main_path);

// The hash that ties a suggestion file to its main dictionary (FNV-1a,
// 64 bits, of the bytes).
uint64_t HashMainDictionary(std::string_view bytes);

// How common words are: upper-case code page 437 word to a count.
using WordCounts = std::unordered_map<std::string, uint64_t>;

// Takes one line of a frequency list, "word count" in UTF-8, into counts;
// the forms of a word in different case add up. False for a line that is
// not a word and a count, or whose word code page 437 cannot hold.
bool AddWordCount(std::string_view line, const UpcaseTable& upcase,
                  WordCounts* counts);

// Reads the whole of a file (at most max_size bytes: a larger one is
// refused as InvalidArgument).
Status ReadWholeFile(Env* env, const std::string& path, uint64_t max_size,
                     std::string* bytes);
// The same for a file already open, which path names in messages.
Status ReadWholeFile(File* file, const std::string& path, uint64_t max_size,
                     std::string* bytes);

// The bytes of the suggestion file for a main dictionary of main_bytes
// made from words (code page 437, as the list spells them, repeats
// allowed). Words must be 1 to 30 characters.
std::string MakeSuggestionFile(const std::vector<std::string>& words,
                               const UpcaseTable& upcase,
                               const WordCounts& counts,
                               std::string_view main_bytes);

// What WriteSuggestionFile wrote.
struct SuggestionFileSummary {
  std::string Path;
  int64_t Words = 0;
  int64_t WithCapital = 0;  // words the list spells with a capital
  int64_t WithFrequency = 0;
};

// Makes the suggestion file of the main dictionary just written to
// main_path (main_bytes) from its words as the list spells them, with the
// counts of the frequency list at frequency_path (none when empty), and
// saves it through ReplaceFileContents.
Status WriteSuggestionFile(Env* env, const UpcaseTable& upcase,
                           const std::string& main_path,
                           const std::vector<std::string>& words,
                           std::string_view main_bytes,
                           const std::string& frequency_path,
                           SuggestionFileSummary* summary);

// The frequency list installed with the program: share/lexivore/
// word-frequencies.txt beside its bin/ directory; empty when there is
// none.
std::string InstalledFrequencyList();

// A suggestion file read into memory and checked.
class SuggestionIndex {
 public:
  static constexpr size_t kHeaderBytes = 40;

  SuggestionIndex() = default;

  // Takes the bytes of a suggestion file: OK when they are sound and
  // belong to main_bytes; Corruption when damaged (or of another version),
  // InvalidArgument when made for another main dictionary. Sound: every
  // entry inside the file, the words in order of their keys, each key in
  // capitals of the dictionary alphabet (upcase) and each form that key
  // in some case, SoundsOrder in order and naming every word once.
  Status Load(std::string bytes, std::string_view main_bytes,
              const UpcaseTable& upcase);

  bool empty() const { return count_ == 0; }
  uint32_t size() const { return count_; }

  // The number of the word whose key is upper, or -1.
  int64_t Find(std::string_view upper) const;

  std::string_view Key(uint32_t word) const;
  int FormCount(uint32_t word) const { return Record(word)[5]; }
  std::string_view Form(uint32_t word, int k) const;
  int Frequency(uint32_t word) const { return Record(word)[6]; }
  bool HasLowerCase(uint32_t word) const { return (Record(word)[7] & 1) != 0; }
  std::string_view SoundsKey(uint32_t word) const;

  // The KeyTrie's bytes (empty when the file has none).
  std::string_view KeyTrie() const;

  // The words whose SoundsKey is key: positions [*begin, *end) of
  // SoundsOrder, read with SoundsWord.
  void SoundsRange(std::string_view key, uint32_t* begin, uint32_t* end) const;
  uint32_t SoundsWord(uint32_t position) const;

 private:
  const uint8_t* Record(uint32_t word) const {
    return reinterpret_cast<const uint8_t*>(bytes_.data()) + kHeaderBytes +
           8 * static_cast<size_t>(word);
  }
  uint32_t PoolOffset(uint32_t word) const;
  // Why the words of a file whose entries lie inside it are not as the
  // writer makes them, or null.
  const char* WordsProblem(const UpcaseTable& upcase) const;

  std::string bytes_;
  // Each distinct SoundsKey, by its hash (open addressing): where its
  // words start in SoundsOrder and where they end; an empty slot ends at 0.
  struct KeySlot {
    uint32_t Begin = 0, End = 0;
  };
  std::vector<KeySlot> keys_;
  uint32_t count_ = 0;
  size_t pool_ = 0;  // where the Pool starts
  size_t pool_size_ = 0;
};

}  // namespace lxv

#endif  // LXV_LXVDICT_SUGGESTION_FILE_H_
