// The literal, node-by-node reference of word insertion.
#include "tests/support/literal_dictionary.h"

#include <cstring>

#include "tests/support/format_reader.h"

namespace lxv::testing {

// Node and header bytes are read and written here by the format tables
// (through the independent reader), not by the library's encoders, so that
// a fault of those encoders cannot cancel out.
namespace {

TrieNode RawNodeAt(const std::string& image, int64_t n) {
  RawNode raw;
  if (!ReadRawNode(image, n, &raw)) return TrieNode{};
  return TrieNode{raw.Child, raw.CodeByte};
}

void PutLongint(std::string* image, size_t at, int32_t value) {
  const uint32_t v = static_cast<uint32_t>(value);
  for (int i = 0; i < 4; ++i) (*image)[at + i] = static_cast<char>(v >> 8 * i);
}

}  // namespace

TrieNode ImageNodes::Read(int64_t n) { return RawNodeAt(*image_, n); }

void ImageNodes::Write(int64_t n, const TrieNode& node) {
  const size_t pos = 83 + 3 * static_cast<size_t>(n);
  if (pos + 3 > image_->size()) image_->resize(pos + 3, '\0');
  (*image_)[pos] = static_cast<char>(node.Child & 0xFF);
  (*image_)[pos + 1] = static_cast<char>(node.Child >> 8);
  (*image_)[pos + 2] = static_cast<char>(node.CodeByte);
}

TrieNode FileNodes::Read(int64_t n) {
  TrieNode node;
  ReadNode(lib_, d_, n, &node);
  return node;
}

void FileNodes::Write(int64_t n, const TrieNode& node) {
  WriteNode(lib_, d_, n, node);
}

void ShiftChildIndexes(LiteralUserDictionary* d, int32_t p) {
  for (int32_t i = 1; i <= d->Header.NodeCount; ++i) {
    TrieNode node = d->Nodes->Read(i);
    // 65000 marks a free slot and is never a position to move.
    if (node.Child > p && node.Child != kFreeNodeMark) {
      ++node.Child;
      d->Nodes->Write(i, node);
    }
  }
}

void OpenNodeSlot(LiteralUserDictionary* d, int32_t p) {
  int32_t top = d->Header.NodeCount;
  if (p <= top) {
    for (int32_t i = top; i >= p; --i)
      d->Nodes->Write(i + 1, d->Nodes->Read(i));
    d->Nodes->Write(p, TrieNode{0, 0});
    ShiftChildIndexes(d, p);
  }
  ++d->Header.NodeCount;
}

int32_t PlaceSuffix(LiteralUserDictionary* d, int32_t p, const std::string& s) {
  OpenNodeSlot(d, p);
  int32_t n = d->Header.NodeCount;
  const CodeTable& codes = *d->Codes;
  d->Nodes->Write(p, TrieNode{static_cast<uint16_t>(n + 1),
                              codes[static_cast<uint8_t>(s[0])]});
  for (size_t k = 1; k < s.size(); ++k) {
    ++d->Header.NodeCount;
    int32_t c = d->Header.NodeCount;
    d->Nodes->Write(
        c, TrieNode{static_cast<uint16_t>(c + 1),
                    static_cast<uint8_t>(codes[static_cast<uint8_t>(s[k])] |
                                         kLastSibling)});
  }
  if (s.size() == 1) {
    TrieNode node = d->Nodes->Read(p);
    node.CodeByte |= kEndOfWord;
    node.Child = 0;
    d->Nodes->Write(p, node);
  } else {
    TrieNode node = d->Nodes->Read(d->Header.NodeCount);
    node.CodeByte |= kEndOfWord | kLastSibling;
    node.Child = 0;
    d->Nodes->Write(d->Header.NodeCount, node);
  }
  return p;
}

bool MatchLetter(LiteralUserDictionary* d, int32_t list_start,
                 std::string* word, int32_t* matched) {
  for (int32_t i = list_start;; ++i) {
    TrieNode node = d->Nodes->Read(i);
    if (CodeAlphabet(node.CodeByte) == static_cast<uint8_t>((*word)[0])) {
      *matched = i;
      word->erase(0, 1);
      if (word->empty()) {
        node.CodeByte |= kEndOfWord;
        d->Nodes->Write(i, node);
      }
      return true;
    }
    if (node.IsLastSibling()) return false;
  }
}

void InsertWord(LiteralUserDictionary* d, const std::string& word_in) {
  std::string word = word_in;
  int32_t list_start = 1;
  while (true) {
    int32_t matched = 0;
    if (!MatchLetter(d, list_start, &word, &matched)) {
      PlaceSuffix(d, list_start, word);
      return;
    }
    if (word.empty()) return;
    TrieNode node = d->Nodes->Read(matched);
    if (node.Child != 0 && node.Child != kFreeNodeMark) {
      list_start = node.Child;
      continue;
    }
    int32_t q = PlaceSuffix(d, d->Header.NodeCount + 1, word);
    node = d->Nodes->Read(matched);
    node.Child = static_cast<uint16_t>(q);
    d->Nodes->Write(matched, node);
    node = d->Nodes->Read(q);
    node.CodeByte |= kLastSibling;
    d->Nodes->Write(q, node);
    return;
  }
}

namespace {

bool Search(const std::string& image, bool user, int64_t first,
            const CharCode* codes, int length, int pos) {
  for (int64_t i = first;; ++i) {
    RawNode raw;
    if (!ReadRawNode(image, i, &raw)) return false;
    const TrieNode node{raw.Child, raw.CodeByte};
    if (node.Code() == codes[pos]) {
      if (pos == length - 1 && node.IsEndOfWord()) return true;
      bool has_child =
          node.Child != 0 && !(user && node.Child == kFreeNodeMark);
      if (pos < length - 1 && has_child) {
        return Search(image, user, node.Child, codes, length, pos + 1);
      }
    }
    if (node.IsLastSibling()) return false;
  }
}

DictionaryHeader HeaderOf(const std::string& image) {
  RawHeader raw;
  DictionaryHeader header;
  if (!ReadRawHeader(image, &raw)) return header;
  std::memcpy(header.HeaderText.data(), raw.Text.data(), raw.Text.size());
  header.NodeCount = raw.NodeCount;
  header.NodeCapacity = raw.NodeCapacity;
  header.WordCount = raw.WordCount;
  header.Reserved = raw.Reserved;
  header.HeaderPosition = raw.HeaderPosition;
  return header;
}

void PutHeader(std::string* image, const DictionaryHeader& header) {
  std::memcpy(image->data(), header.HeaderText.data(), 69);
  PutLongint(image, 69, header.NodeCount);
  PutLongint(image, 73, header.NodeCapacity);
  PutLongint(image, 77, header.WordCount);
  (*image)[81] = static_cast<char>(header.Reserved);
  PutLongint(image, 82, header.HeaderPosition);
}

}  // namespace

bool LiteralContains(const std::string& image, const CodeTable& codes,
                     const UpcaseTable&, bool user,
                     const std::string& upper_word) {
  CharCode c[kMaxUserWordLength];
  for (size_t i = 0; i < upper_word.size(); ++i) {
    c[i] = codes[static_cast<uint8_t>(upper_word[i])];
  }
  return Search(image, user, 1, c, static_cast<int>(upper_word.size()), 0);
}

LiteralRun::LiteralRun(std::string main_image, const UpcaseTable* upcase)
    : main_(std::move(main_image)), upcase_(upcase) {
  BuildCodeTable(&codes_);
}

void LiteralRun::OpenUser(int digit, std::string image) {
  files_[digit] = std::move(image);
  order_.push_back(digit);
}

void LiteralRun::CreateUser(int digit, int32_t capacity) {
  OpenUser(digit, NewUserFileBytes(capacity));
}

bool LiteralRun::IsKnownWord(const std::string& word) {
  std::string w = word.substr(0, kMaxUserWordLength);
  for (char& ch : w) {
    ch = static_cast<char>((*upcase_)[static_cast<uint8_t>(ch)]);
    if (ch >= '0' && ch <= '9') return false;
  }
  if (w.size() < 2) return true;
  for (auto it = order_.rbegin(); it != order_.rend(); ++it) {
    if (LiteralContains(files_[*it], codes_, *upcase_, true, w)) return true;
  }
  if (!main_.empty() && LiteralContains(main_, codes_, *upcase_, false, w)) {
    return true;
  }
  if (w[w.size() - 2] == '\'' && w.back() == 'S') {
    return IsKnownWord(w.substr(0, w.size() - 2));
  }
  return false;
}

bool LiteralRun::AddUserWord(const std::string& word) {
  std::string w = word.substr(0, kMaxUserWordLength);
  if (IsKnownWord(w)) return false;
  w = UpcaseString(*upcase_, w);
  for (char ch : w) {
    if (!InCodeAlphabet(static_cast<uint8_t>(ch))) return false;
  }
  if (!order_.empty()) {
    std::string& image = files_[order_.back()];
    DictionaryHeader header = HeaderOf(image);
    if (header.NodeCount + static_cast<int32_t>(w.size()) < kFreeNodeMark) {
      ImageNodes nodes(&image);
      LiteralUserDictionary d{&nodes, header, &codes_};
      InsertWord(&d, w);
      ++d.Header.WordCount;
      PutHeader(&image, d.Header);
      return true;
    }
  }
  for (int digit = 1; digit <= 9; ++digit) {
    if (!files_.count(digit)) {
      CreateUser(digit, kOverflowDictionaryCapacity);
      return AddUserWord(w);
    }
  }
  return false;
}

}  // namespace lxv::testing
