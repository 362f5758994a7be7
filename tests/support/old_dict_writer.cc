// Older-format dictionary files for tests.
#include "tests/support/old_dict_writer.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>

namespace lxv::testing {

namespace {

constexpr char kLetters[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZ'-./_*";
constexpr int32_t kMaxChild = (1 << 17) - 1;
constexpr int32_t kNoChildMark = 131000;

void PutLongint(std::string* out, size_t at, uint32_t v) {
  for (int i = 0; i < 4; ++i) (*out)[at + i] = static_cast<char>(v >> (8 * i));
}

// A node of the trie being built, before it has a number.
struct Entry {
  char Letter = 0;
  bool EndOfWord = false;
  std::vector<std::unique_ptr<Entry>> Children;
  int32_t FirstChild = 0;
};

// A numbered node: the entry and whether it ends its list.
struct Slot {
  const Entry* Node;
  bool LastSibling;
};

// Numbers the list and, depth-first, the lists below it; returns the number
// of its first node.
int32_t Place(const std::vector<std::unique_ptr<Entry>>& list,
              std::vector<Slot>* slots) {
  const int32_t first = static_cast<int32_t>(slots->size()) + 1;
  for (size_t i = 0; i < list.size(); ++i) {
    slots->push_back({list[i].get(), i + 1 == list.size()});
  }
  for (const auto& entry : list) {
    if (!entry->Children.empty()) {
      entry->FirstChild = Place(entry->Children, slots);
    }
  }
  return first;
}

}  // namespace

uint8_t OldLetterCode(char letter) {
  for (uint8_t code = 0; code < 32; ++code) {
    if (kLetters[code] == letter) return code;
  }
  ADD_FAILURE() << "not a letter of the older format: " << letter;
  return 0;
}

std::string OldNodeBytes(int32_t child, uint8_t letter_code, bool last_sibling,
                         bool end_of_word) {
  if (child < 0 || child > kMaxChild) {
    ADD_FAILURE() << "child out of 17 bits: " << child;
  }
  if (letter_code > 31) ADD_FAILURE() << "letter code over 31";
  const uint32_t c = static_cast<uint32_t>(child);
  std::string bytes(3, '\0');
  bytes[0] = static_cast<char>(c & 0xFF);
  bytes[1] = static_cast<char>((c >> 8) & 0xFF);
  bytes[2] =
      static_cast<char>(((c >> 16) & 1) | ((letter_code & 31) << 1) |
                        (last_sibling ? 0x40 : 0) | (end_of_word ? 0x80 : 0));
  return bytes;
}

std::string DefaultOldHeaderText() {
  static const std::string kNotice =
      "Words added by the user to the dictionary.";
  std::string text = "Dictionary Version 2.0\r\n" + kNotice + "\r\n\x1a";
  EXPECT_EQ(kNotice.size(), 42u);
  EXPECT_EQ(text.size(), 69u);
  return text;
}

OldSectionLayout& OldSectionLayout::AddNode(int32_t child, char letter,
                                            bool last_sibling,
                                            bool end_of_word) {
  Nodes +=
      OldNodeBytes(child, OldLetterCode(letter), last_sibling, end_of_word);
  return *this;
}

OldSectionLayout& OldSectionLayout::AddRawNode(uint8_t b0, uint8_t b1,
                                               uint8_t b2) {
  Nodes += static_cast<char>(b0);
  Nodes += static_cast<char>(b1);
  Nodes += static_cast<char>(b2);
  return *this;
}

std::string OldTrieNodes(const std::vector<std::string>& words,
                         OldWordOrder order) {
  std::vector<std::string> sorted = words;
  if (order == OldWordOrder::kSorted) std::sort(sorted.begin(), sorted.end());

  std::vector<std::unique_ptr<Entry>> root;
  for (const std::string& word : sorted) {
    if (word.empty()) {
      ADD_FAILURE() << "empty word";
      continue;
    }
    std::vector<std::unique_ptr<Entry>>* list = &root;
    Entry* entry = nullptr;
    for (char letter : word) {
      OldLetterCode(letter);  // fails the test on a foreign character
      auto it = std::find_if(list->begin(), list->end(), [&](const auto& e) {
        return e->Letter == letter;
      });
      if (it == list->end()) {
        list->push_back(std::make_unique<Entry>());
        list->back()->Letter = letter;
        it = list->end() - 1;
      }
      entry = it->get();
      list = &entry->Children;
    }
    entry->EndOfWord = true;
  }

  std::vector<Slot> slots;
  if (!root.empty()) Place(root, &slots);

  std::string nodes;
  for (const Slot& slot : slots) {
    const Entry& entry = *slot.Node;
    if (entry.FirstChild == kNoChildMark || entry.FirstChild > kMaxChild) {
      ADD_FAILURE() << "trie too large for 17-bit children";
    }
    nodes += OldNodeBytes(entry.FirstChild, OldLetterCode(entry.Letter),
                          slot.LastSibling, entry.EndOfWord);
  }
  return nodes;
}

OldSectionLayout OldWordSection(const std::vector<std::string>& words,
                                OldWordOrder order) {
  OldSectionLayout section;
  section.Nodes = OldTrieNodes(words, order);
  return section;
}

OldSectionLayout OldSharedListSection(const std::string& letters, int levels) {
  OldSectionLayout section;
  const int32_t width = static_cast<int32_t>(letters.size());
  for (int level = 0; level < levels; ++level) {
    const bool last = level == levels - 1;
    const int32_t child = last ? 0 : (level + 1) * width + 1;
    for (int32_t i = 0; i < width; ++i) {
      section.AddNode(child, letters[i], i == width - 1, last);
    }
  }
  return section;
}

std::string OldHeaderBytes(const OldSectionLayout& section, int32_t position) {
  std::string header(86, '\0');
  std::copy_n(section.HeaderText.begin(),
              std::min<size_t>(section.HeaderText.size(), 69), header.begin());
  PutLongint(&header, 69, section.Unused69);
  const int32_t capacity = section.NodeCapacity.value_or(
      static_cast<int32_t>(section.Nodes.size() / 3));
  PutLongint(&header, 73, static_cast<uint32_t>(capacity));
  PutLongint(&header, 77, section.Unused77);
  header[81] = static_cast<char>(section.Skipped);
  PutLongint(&header, 82,
             static_cast<uint32_t>(section.HeaderPosition.value_or(position)));
  return header;
}

std::string OldDictionaryBytes(const std::vector<OldSectionLayout>& sections) {
  std::string bytes;
  for (const OldSectionLayout& section : sections) {
    bytes += OldHeaderBytes(section, static_cast<int32_t>(bytes.size()));
    bytes += section.Nodes;
  }
  return bytes;
}

}  // namespace lxv::testing
