// The words of a batch sorted by their letters.
#include "lxvdict/word_batch.h"

#include <algorithm>

namespace lxv {

void WordBatch::Add(std::string_view word, int64_t line) {
  Entry e;
  e.Offset = static_cast<uint32_t>(tails_.size());
  e.Index = static_cast<uint16_t>(words_.size());
  e.Length = static_cast<uint8_t>(word.size());
  for (size_t i = 0; i < word.size(); ++i) {
    const uint8_t c = (*upcase_)[static_cast<uint8_t>(word[i])];
    if (i < 8) {
      e.Key |= uint64_t{c} << (56 - 8 * i);
    } else {
      tails_.push_back(static_cast<char>(c));
    }
  }
  words_.push_back(e);
  lines_.push_back(line);
}

std::string_view WordBatch::Tail(const Entry& e) const {
  return std::string_view(tails_).substr(e.Offset,
                                         e.Length > 8 ? e.Length - 8 : 0);
}

void WordBatch::Sort() {
  // A counting sort by the first two letters, then each such group sorted
  // on its own, small enough to stay in the cache.
  std::fill(bucket_end_.begin(), bucket_end_.end(), 0);
  for (const Entry& e : words_) ++bucket_end_[(e.Key >> 48) + 1];
  for (size_t b = 1; b < bucket_end_.size(); ++b) {
    bucket_end_[b] += bucket_end_[b - 1];
  }
  if (sorted_.size() < words_.size()) sorted_.resize(words_.size());
  for (const Entry& e : words_) sorted_[bucket_end_[e.Key >> 48]++] = e;
  auto before = [this](const Entry& a, const Entry& b) {
    if (a.Key != b.Key) return a.Key < b.Key;
    return Tail(a) < Tail(b);
  };
  for (size_t b = 0, start = 0; b + 1 < bucket_end_.size(); ++b) {
    const size_t end = bucket_end_[b];
    if (end - start > 1) {
      std::sort(sorted_.begin() + start, sorted_.begin() + end, before);
    }
    start = end;
  }
}

void WordBatch::Word(size_t i, std::string* word) const {
  const Entry& e = sorted_[i];
  // The letters in the key, then the rest: a word of up to eight letters,
  // as most are, needs no look into tails_.
  word->resize(e.Length);
  for (int k = 0; k < e.Length && k < 8; ++k) {
    (*word)[k] = static_cast<char>(e.Key >> (56 - 8 * k));
  }
  if (e.Length > 8) word->replace(8, e.Length - 8, Tail(e));
}

int64_t WordBatch::Line(size_t i) const { return lines_[sorted_[i].Index]; }

void WordBatch::Clear() {
  words_.clear();
  tails_.clear();
  lines_.clear();
}

}  // namespace lxv
