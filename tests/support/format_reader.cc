// The independent reader of dictionary files. Deliberately plain: bytes are
// decoded where they are used, with no table or helper of the library.
#include "tests/support/format_reader.h"

#include <algorithm>
#include <set>

namespace lxv::testing {
namespace {

constexpr size_t kHeaderBytes = 86;
constexpr uint16_t kFree = 65000;

int32_t Longint(const std::string& file, size_t at) {
  uint32_t v = 0;
  for (int i = 3; i >= 0; --i) {
    v = (v << 8) | static_cast<uint8_t>(file[at + i]);
  }
  return static_cast<int32_t>(v);
}

}  // namespace

bool ReadRawHeader(const std::string& file, RawHeader* header) {
  if (file.size() < kHeaderBytes) return false;
  header->Text = file.substr(0, 69);
  header->NodeCount = Longint(file, 69);
  header->NodeCapacity = Longint(file, 73);
  header->WordCount = Longint(file, 77);
  header->Reserved = static_cast<uint8_t>(file[81]);
  header->HeaderPosition = Longint(file, 82);
  return true;
}

bool ReadRawNode(const std::string& file, int64_t n, RawNode* node) {
  if (n < 1) return false;
  const uint64_t at = 83 + 3 * static_cast<uint64_t>(n);
  if (at + 3 > file.size()) return false;
  node->Child = static_cast<uint16_t>(static_cast<uint8_t>(file[at]) |
                                      static_cast<uint8_t>(file[at + 1]) << 8);
  node->CodeByte = static_cast<uint8_t>(file[at + 2]);
  return true;
}

uint8_t LetterOfCode(uint8_t code_byte) {
  const int code = code_byte & 0x3F;
  if (code <= 25) return static_cast<uint8_t>('A' + code);
  if (code == 26) return '\'';
  if (code == 27) return '`';
  if (code <= 50) return static_cast<uint8_t>(0x80 + (code - 28));
  if (code <= 53) return static_cast<uint8_t>(0x98 + (code - 51));
  if (code <= 59) return static_cast<uint8_t>(0xA0 + (code - 54));
  if (code == 60) return '-';
  return ' ';
}

std::string ReadUserWords(const std::string& file,
                          std::vector<std::string>* words) {
  words->clear();
  RawHeader h;
  if (!ReadRawHeader(file, &h)) return "the file is shorter than a header";
  if (h.HeaderPosition != 0) return "the header position is not 0";
  const int32_t count = h.NodeCount;
  if (count < 1 || count > 64999) {
    return "the node count " + std::to_string(count) + " is not 1 to 64999";
  }
  if ((file.size() - kHeaderBytes) / 3 < static_cast<size_t>(count)) {
    return "the file holds fewer than " + std::to_string(count) + " nodes";
  }
  if ((file.size() - kHeaderBytes) % 3 != 0) {
    return "the file ends in part of a node";
  }
  std::vector<RawNode> node(count + 1);
  for (int32_t i = 1; i <= count; ++i) ReadRawNode(file, i, &node[i]);
  // list_end[i]: the last node of the list that starts at i, or 0.
  std::vector<int32_t> list_end(count + 1, 0);
  for (int32_t i = 1; i <= count;) {
    int32_t j = i;
    while (!(node[j].CodeByte & 0x40)) {
      if (++j > count) {
        return "the list at node " + std::to_string(i) + " runs past NodeCount";
      }
    }
    list_end[i] = j;
    i = j + 1;
  }
  std::vector<bool> named(count + 1, false);
  for (int32_t i = 1; i <= count; ++i) {
    const uint16_t c = node[i].Child;
    if (c == 0 || c == kFree) continue;
    if (c <= i || c > count || list_end[c] == 0) {
      return "node " + std::to_string(i) + " names " + std::to_string(c) +
             ", which starts no list above it";
    }
    if (named[c]) return "the list at node " + std::to_string(c) + " is shared";
    named[c] = true;
  }
  for (int32_t i = 1; i <= count; ++i) {
    if (list_end[i] == 0) continue;
    if (i != 1 && !named[i]) {
      return "the list at node " + std::to_string(i) +
             " is reached from nowhere";
    }
    std::set<int> codes;
    for (int32_t k = i; k <= list_end[i]; ++k) {
      if (!codes.insert(node[k].CodeByte & 0x3F).second) {
        return "the list at node " + std::to_string(i) +
               " holds a letter twice";
      }
    }
  }
  // Every list is reached once and lies above its parent: the walk ends.
  struct Step {
    int32_t List;
    std::string Prefix;
  };
  std::vector<Step> todo{{1, ""}};
  while (!todo.empty()) {
    Step s = todo.back();
    todo.pop_back();
    for (int32_t k = s.List; k <= list_end[s.List]; ++k) {
      std::string w = s.Prefix;
      w.push_back(static_cast<char>(LetterOfCode(node[k].CodeByte)));
      if (w.size() > 30) return "a word is longer than 30 letters";
      if (node[k].CodeByte & 0x80) words->push_back(w);
      const uint16_t c = node[k].Child;
      if (c != 0 && c != kFree) todo.push_back({c, w});
    }
  }
  std::sort(words->begin(), words->end());
  if (static_cast<size_t>(h.WordCount) != words->size()) {
    return "WordCount is " + std::to_string(h.WordCount) + " but " +
           std::to_string(words->size()) + " words are stored";
  }
  return "";
}

std::string ReadMainWords(const std::string& file,
                          std::vector<std::string>* words, int64_t max_visits) {
  words->clear();
  if (file.size() < kHeaderBytes) return "the file is shorter than a header";
  struct Step {
    int64_t List;
    std::string Prefix;
  };
  std::vector<Step> todo{{1, ""}};
  int64_t visits = 0;
  while (!todo.empty()) {
    Step s = todo.back();
    todo.pop_back();
    RawNode n;
    for (int64_t k = s.List; ReadRawNode(file, k, &n); ++k) {
      if (++visits > max_visits) return "the walk visits too many nodes";
      std::string w = s.Prefix;
      w.push_back(static_cast<char>(LetterOfCode(n.CodeByte)));
      if (n.CodeByte & 0x80) words->push_back(w);
      if (n.Child != 0 && w.size() < 30) todo.push_back({n.Child, w});
      if (n.CodeByte & 0x40) break;
    }
  }
  std::sort(words->begin(), words->end());
  return "";
}

namespace {

std::string HeaderBytes(int32_t count, int32_t capacity, int32_t words) {
  std::string f = kUserHeaderText;
  auto longint = [&f](uint32_t v) {
    for (int i = 0; i < 4; ++i) f.push_back(static_cast<char>(v >> (8 * i)));
  };
  longint(static_cast<uint32_t>(count));
  longint(static_cast<uint32_t>(capacity));
  longint(static_cast<uint32_t>(words));
  f.push_back('\0');
  longint(0);
  return f;
}

}  // namespace

std::string DenseUserFileBytes(int32_t node_count) {
  // Lists of 26 nodes, breadth first: list k (from 0) is the child list of
  // node k (list 0, the root list, of none), and starts at node 1 + 26k.
  const int32_t lists = std::max<int32_t>(1, node_count / 26);
  const int32_t count = lists * 26;
  std::string nodes;
  for (int32_t n = 1; n <= count; ++n) {
    const int32_t child = n < lists ? 1 + 26 * n : 0;
    const int letter = (n - 1) % 26;
    uint8_t code_byte = static_cast<uint8_t>(0x80 | letter);
    if (letter == 25) code_byte |= 0x40;
    nodes.push_back(static_cast<char>(child & 0xFF));
    nodes.push_back(static_cast<char>(child >> 8));
    nodes.push_back(static_cast<char>(code_byte));
  }
  return HeaderBytes(count, count, count) + nodes;
}

std::string NewUserFileBytes(int32_t capacity) {
  std::string f = HeaderBytes(1, capacity, 1);
  f += std::string("\x00\x00\xC0", 3);
  for (int32_t n = 2; n <= capacity; ++n) f += "\xE8\xFD\xC0";
  return f;
}

namespace {

struct OldWalk {
  const std::string& file;
  int64_t base;      // byte position of the section's notional node 0
  int64_t capacity;  // its nodes: 1 to capacity
  int64_t visits_left;
  std::vector<std::string>* words;
  std::vector<std::pair<int64_t, int64_t>> path;  // lists being walked

  uint32_t Node(int64_t n) const {
    const size_t at = static_cast<size_t>(base + 3 * n);
    return static_cast<uint8_t>(file[at]) |
           static_cast<uint32_t>(static_cast<uint8_t>(file[at + 1])) << 8 |
           static_cast<uint32_t>(static_cast<uint8_t>(file[at + 2])) << 16;
  }

  // The last node of the list that starts at first, or 0 when it runs out
  // of the section.
  int64_t ListEnd(int64_t first) const {
    for (int64_t n = first; n <= capacity; ++n) {
      if (Node(n) & 0x400000) return n;
    }
    return 0;
  }

  bool Walk(int64_t first, std::string prefix) {
    if (first < 1 || first > capacity) return false;
    const int64_t last = ListEnd(first);
    if (last == 0) return false;
    for (const auto& [s, e] : path) {
      if (first <= e && s <= last) return false;  // back onto the path
    }
    path.push_back({first, last});
    static const char kLetters[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZ'-./_*";
    for (int64_t n = first; n <= last; ++n) {
      if (--visits_left < 0) return false;
      const uint32_t v = Node(n);
      const std::string w = prefix + kLetters[(v >> 17) & 31];
      if ((v & 0x800000) && !prefix.empty() && w.size() <= 30) {
        words->push_back(w);
      }
      const int64_t child = v & 0x1FFFF;
      if (child != 0 && child != 131000 && !Walk(child, w)) return false;
    }
    path.pop_back();
    return true;
  }
};

}  // namespace

bool ReadOldWords(const std::string& file, int64_t max_visits,
                  std::vector<std::string>* words) {
  words->clear();
  const int64_t size = static_cast<int64_t>(file.size());
  std::vector<std::pair<int64_t, int64_t>> sections;  // base, capacity
  for (int64_t at = 0;;) {
    if (at + 86 > size) return false;
    const int64_t capacity = Longint(file, static_cast<size_t>(at) + 73);
    if (capacity < 0) return false;
    const int64_t end = at + 86 + 3 * capacity;
    if (end > size) return false;
    if (file[static_cast<size_t>(at) + 81] == 0) {
      sections.push_back({at + 83, capacity});
    }
    if (size - end < 7) break;
    at = end;
  }
  int64_t visits_left = max_visits;
  for (auto it = sections.rbegin(); it != sections.rend(); ++it) {
    OldWalk walk{file, it->first, it->second, visits_left, words, {}};
    if (!walk.Walk(1, "")) return false;
    visits_left = walk.visits_left;
  }
  return true;
}

}  // namespace lxv::testing
