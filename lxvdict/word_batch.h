// Words gathered from a file and handed out again in the order of their
// letters. import stores a personal dictionary's words through one: such a
// file lists its words in the order they were added, and stored in that
// order a word's path through the tries is in none of the caches; in the
// order of their letters, as update's walk hands out the words of an old
// dictionary, neighbours share their first letters and so their lists
// (100,000 words: three times as fast, bench/README.md B5).
#ifndef LXV_LXVDICT_WORD_BATCH_H_
#define LXV_LXVDICT_WORD_BATCH_H_

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "texttables/upcase.h"

namespace lxv {

class WordBatch {
 public:
  // The words a batch holds at most: 65,536 take 1.5 MB or so.
  static constexpr size_t kCapacity = 65536;

  explicit WordBatch(const UpcaseTable* upcase) : upcase_(upcase) {}
  WordBatch(const WordBatch&) = delete;
  WordBatch& operator=(const WordBatch&) = delete;

  size_t size() const { return words_.size(); }
  bool Full() const { return words_.size() == kCapacity; }

  // Adds a word of code page 437 (1 to 30 characters), upper-cased, and the
  // line it came from. The batch must not be full.
  void Add(std::string_view word, int64_t line);

  // Puts the words in the order of their bytes; Word and Line then give
  // the i-th in that order.
  void Sort();
  void Word(size_t i, std::string* word) const;
  int64_t Line(size_t i) const;

  void Clear();

 private:
  // A word: its first eight letters as a number (which sorts as the
  // letters do), its length, where its letters after the eighth lie in
  // tails_, and its number among those added, for lines_.
  struct Entry {
    uint64_t Key = 0;
    uint32_t Offset = 0;
    uint16_t Index = 0;
    uint8_t Length = 0;
  };
  static_assert(sizeof(Entry) == 16);
  static_assert(kCapacity <= 65536, "Entry::Index holds 16 bits");

  std::string_view Tail(const Entry& e) const;

  const UpcaseTable* upcase_;
  std::vector<Entry> words_;   // in the order they were added
  std::vector<Entry> sorted_;  // its first words_.size(), sorted
  // The counting sort by the first two letters: where each pair's words go.
  std::vector<uint32_t> bucket_end_ = std::vector<uint32_t>(65537);
  std::string tails_;  // the letters of the words after their eighth
  std::vector<int64_t> lines_;
};

}  // namespace lxv

#endif  // LXV_LXVDICT_WORD_BATCH_H_
