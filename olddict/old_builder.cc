// The older-format builder: one trie per section, lists laid out depth-first
// in byte order, for `lxvdict build --old` and the tests of the reader.
#include "olddict/old_builder.h"

#include <algorithm>
#include <cstring>
#include <string_view>
#include <unordered_set>

namespace lxv {
namespace {

// The section header's text: "Dictionary Version 2.0", CR LF, a 42-character
// notice, CR LF, 0x1A.
constexpr char kOldHeaderText[] =
    "Dictionary Version 2.0\r\n"
    "Old-format word list, made by Lexivore kit\r\n\x1A";
static_assert(sizeof kOldHeaderText - 1 == kOldHeaderTextSize);

void PutLongint(uint8_t* out, int32_t value) {
  const uint32_t v = static_cast<uint32_t>(value);
  for (int i = 0; i < 4; ++i) out[i] = static_cast<uint8_t>(v >> (8 * i));
}

int OldCode(char c) {
  if (c >= 'A' && c <= 'Z') return c - 'A';
  switch (c) {
    case '\'':
      return 26;
    case '-':
      return 27;
    case '.':
      return 28;
    case '/':
      return 29;
    case '_':
      return 30;
    case '*':
      return 31;
  }
  return -1;
}

// Nodes a trie of the words needs: one per distinct prefix.
int64_t TrieNodes(const std::vector<std::string>& sorted) {
  int64_t nodes = 0;
  for (size_t i = 0; i < sorted.size(); ++i) {
    size_t common = 0;
    if (i > 0) {
      const std::string& a = sorted[i - 1];
      const std::string& b = sorted[i];
      while (common < a.size() && common < b.size() && a[common] == b[common])
        ++common;
    }
    nodes += static_cast<int64_t>(sorted[i].size() - common);
  }
  return nodes;
}

class OldSectionWriter {
 public:
  explicit OldSectionWriter(const std::vector<std::string>& sorted)
      : words_(sorted) {}

  // Node bytes of the trie: each list a run of nodes, a list followed by
  // the lists below its first node, then those below its second, ...
  std::string Nodes() {
    nodes_.clear();
    if (words_.empty()) {
      // No words: a root list of one node, "A" without EndOfWord.
      nodes_.assign({0, 0, 0x40});
    } else {
      Place(0, words_.size(), 0);
    }
    return nodes_;
  }

 private:
  int64_t Place(size_t lo, size_t hi, size_t depth) {
    struct Group {
      size_t Begin, End;
      bool EndOfWord;
    };
    std::vector<Group> groups;
    for (size_t i = lo; i < hi;) {
      size_t j = i + 1;
      while (j < hi && words_[j][depth] == words_[i][depth]) ++j;
      const bool ends = words_[i].size() == depth + 1;
      groups.push_back({ends ? i + 1 : i, j, ends});
      i = j;
    }
    const int64_t first = static_cast<int64_t>(nodes_.size() / 3) + 1;
    nodes_.resize(nodes_.size() + 3 * groups.size());
    for (size_t g = 0; g < groups.size(); ++g) {
      int64_t child = 0;
      if (groups[g].Begin < groups[g].End) {
        child = Place(groups[g].Begin, groups[g].End, depth + 1);
      }
      const char letter = words_[groups[g].End - 1][depth];
      uint32_t v = static_cast<uint32_t>(child) |
                   static_cast<uint32_t>(OldCode(letter)) << 17;
      if (g + 1 == groups.size()) v |= 1u << 22;
      if (groups[g].EndOfWord) v |= 1u << 23;
      const size_t at = 3 * static_cast<size_t>(first + g - 1);
      nodes_[at] = static_cast<char>(v);
      nodes_[at + 1] = static_cast<char>(v >> 8);
      nodes_[at + 2] = static_cast<char>(v >> 16);
    }
    return first;
  }

  const std::vector<std::string>& words_;
  std::string nodes_;
};

void AppendOldSection(const std::vector<std::string>& sorted,
                      std::string* file) {
  const std::string nodes = OldSectionWriter(sorted).Nodes();
  const int32_t count = static_cast<int32_t>(nodes.size() / 3);
  uint8_t header[kOldHeaderSize] = {};
  std::memcpy(header, kOldHeaderText, kOldHeaderTextSize);
  PutLongint(header + 69, count);  // not read; kept like a NodeCount
  PutLongint(header + 73, count);  // NodeCapacity
  PutLongint(header + 77, static_cast<int32_t>(sorted.size()));
  header[81] = 0;  // Skipped
  PutLongint(header + 82, static_cast<int32_t>(file->size()));
  file->append(reinterpret_cast<const char*>(header), kOldHeaderSize);
  file->append(nodes);
}

}  // namespace

Status BuildOldDictionary(const std::vector<std::string>& words,
                          int32_t section_words, int32_t max_section_nodes,
                          BuiltOldDictionary* out) {
  *out = BuiltOldDictionary();
  // Distinct words in the order given.
  std::vector<std::string> distinct;
  {
    std::unordered_set<std::string_view> seen;
    for (const std::string& w : words) {
      if (w.size() < 2) {
        ++out->OneLetter;
      } else if (seen.insert(w).second) {
        distinct.push_back(w);
      } else {
        ++out->Duplicates;
      }
    }
  }
  out->WordCount = static_cast<int32_t>(distinct.size());

  std::vector<std::vector<std::string>> sections;
  if (section_words > 0) {
    for (size_t i = 0; i < distinct.size(); i += section_words) {
      const size_t end = std::min(distinct.size(), i + section_words);
      sections.emplace_back(distinct.begin() + i, distinct.begin() + end);
    }
  } else {
    // Fill each section until the next word's new prefixes do not fit.
    std::unordered_set<std::string> prefixes;
    sections.emplace_back();
    for (const std::string& w : distinct) {
      int64_t added = 0;
      for (size_t k = 1; k <= w.size(); ++k) {
        if (prefixes.count(w.substr(0, k)) == 0) ++added;
      }
      if (static_cast<int64_t>(prefixes.size()) + added > max_section_nodes &&
          !sections.back().empty()) {
        sections.emplace_back();
        prefixes.clear();
      }
      for (size_t k = 1; k <= w.size(); ++k) prefixes.insert(w.substr(0, k));
      sections.back().push_back(w);
    }
  }
  if (sections.empty()) sections.emplace_back();  // an empty dictionary

  int64_t total_nodes = 0;
  for (size_t s = 0; s < sections.size(); ++s) {
    std::sort(sections[s].begin(), sections[s].end());
    const int64_t nodes = std::max<int64_t>(1, TrieNodes(sections[s]));
    total_nodes += nodes;
    if (nodes > max_section_nodes) {
      out->NodeCount =
          static_cast<int32_t>(std::min<int64_t>(nodes, INT32_MAX));
      return Status::InvalidArgument(
          "section " + std::to_string(s + 1) + " needs " +
          std::to_string(nodes) + " nodes; a section holds at most " +
          std::to_string(max_section_nodes) +
          " (give fewer words per section with --section-words)");
    }
  }
  out->NodeCount =
      static_cast<int32_t>(std::min<int64_t>(total_nodes, INT32_MAX));
  for (const auto& section : sections) AppendOldSection(section, &out->Bytes);
  out->Sections = static_cast<int32_t>(sections.size());
  return Status::OK();
}

}  // namespace lxv
