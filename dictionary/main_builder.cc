// The main dictionary builder: a minimal DAWG in the current format.
#include "dictionary/main_builder.h"

#include <algorithm>
#include <cstring>
#include <memory>
#include <queue>
#include <string_view>
#include <unordered_map>
#include <unordered_set>

namespace lxv {
namespace {

constexpr char kMainTitle[] = "Main Dictionary";
constexpr char kMainNotice[] = "Main word list, built by the Lexivore kit.";
static_assert(sizeof kMainNotice - 1 == 42 && sizeof kMainTitle - 1 <= 22);

// Title padded with blanks to 22 characters, CR LF, notice, CR LF, 0x1A.
std::array<uint8_t, kHeaderTextSize> HeaderText(std::string_view title,
                                                std::string_view notice) {
  std::array<uint8_t, kHeaderTextSize> text{};
  std::memset(text.data(), ' ', 22);
  std::memcpy(text.data(), title.data(), title.size());
  text[22] = 0x0D;
  text[23] = 0x0A;
  std::memcpy(text.data() + 24, notice.data(), 42);
  text[66] = 0x0D;
  text[67] = 0x0A;
  text[68] = 0x1A;
  return text;
}

bool EndsInPossessive(std::string_view w) {
  return w.size() >= 2 && w[w.size() - 2] == '\'' && w.back() == 'S';
}

// Known to lookup without storing anything more: shorter than two
// characters, in the list, or a known stem with "'S" appended.
bool KnownThrough(std::string_view w,
                  const std::unordered_set<std::string_view>& list) {
  while (true) {
    if (w.size() < 2 || list.count(w) != 0) return true;
    if (!EndsInPossessive(w)) return false;
    w.remove_suffix(2);
  }
}

// One node of a list while the DAWG is built: the code byte without
// LastSibling, and the child list's id (-1: none).
struct Entry {
  uint8_t CodeByte;
  int32_t Child;
};

class DawgBuilder {
 public:
  DawgBuilder(const std::vector<std::string>& words, const CodeTable& codes)
      : words_(words), codes_(codes) {}

  // Builds the lists of all words (sorted, distinct, not empty); returns
  // the root list's id.
  int32_t Build() { return BuildList(0, words_.size(), 0); }

  const std::vector<std::vector<Entry>>& Lists() const { return lists_; }

 private:
  // The list below the common prefix of words [lo, hi), all longer than
  // depth characters.
  int32_t BuildList(size_t lo, size_t hi, size_t depth) {
    std::vector<Entry> entries;
    size_t i = lo;
    while (i < hi) {
      const char c = words_[i][depth];
      size_t j = i + 1;
      while (j < hi && words_[j][depth] == c) ++j;
      // Sorted and distinct: a word that ends here comes first, alone.
      size_t k = i;
      uint8_t code_byte = codes_[static_cast<uint8_t>(c)];
      if (words_[k].size() == depth + 1) {
        code_byte |= kEndOfWord;
        ++k;
      }
      const int32_t child = k < j ? BuildList(k, j, depth + 1) : -1;
      entries.push_back({code_byte, child});
      i = j;
    }
    return Intern(entries);
  }

  static std::string Key(const Entry* entries, size_t n) {
    std::string key(n * 5, '\0');
    for (size_t i = 0; i < n; ++i) {
      key[5 * i] = static_cast<char>(entries[i].CodeByte);
      std::memcpy(&key[5 * i + 1], &entries[i].Child, 4);
    }
    return key;
  }

  int32_t Intern(const std::vector<Entry>& entries) {
    auto [it, added] = ids_.try_emplace(Key(entries.data(), entries.size()),
                                        static_cast<int32_t>(lists_.size()));
    if (added) lists_.push_back(entries);
    return it->second;
  }

  const std::vector<std::string>& words_;
  const CodeTable& codes_;
  std::vector<std::vector<Entry>> lists_;
  std::unordered_map<std::string, int32_t> ids_;

  friend class DawgLayout;
};

// Places the distinct lists: the root at node 1, then every list that is
// not the tail of another (a block), in an order where every Child lies
// above its node; a tail list points into the block that holds it. Blocks
// come from the last made on (children are made before their parents)
// where the tails allow; a tail whose block would have to come both
// before and after a node pointing to it is given a block of its own.
class DawgLayout {
 public:
  DawgLayout(const std::vector<std::vector<Entry>>& lists, int32_t root)
      : lists_(lists), root_(root) {}

  // Returns the node count.
  int64_t Place() {
    const int32_t n = static_cast<int32_t>(lists_.size());
    // Every proper tail of every list, and one list that has it. The root
    // holds none: nothing may point below it.
    std::unordered_map<std::string, int32_t> tails;
    for (int32_t id = 0; id < n; ++id) {
      if (id == root_) continue;
      const std::vector<Entry>& l = lists_[id];
      for (size_t k = 1; k < l.size(); ++k) {
        tails.try_emplace(DawgBuilder::Key(l.data() + k, l.size() - k), id);
      }
    }
    holder_.assign(n, -1);
    for (int32_t id = 0; id < n; ++id) {
      if (id == root_) continue;  // the root must start at node 1
      const std::vector<Entry>& l = lists_[id];
      auto it = tails.find(DawgBuilder::Key(l.data(), l.size()));
      if (it != tails.end()) holder_[id] = it->second;
    }
    // Each round frees the tails that stand in the way, so the rounds end.
    while (!OrderBlocks()) {
    }
    position_.assign(n, 0);
    int64_t next = 1;
    for (int32_t b : order_) {
      position_[b] = next;
      next += static_cast<int64_t>(lists_[b].size());
    }
    for (int32_t id = 0; id < n; ++id) position_[id] = PositionOf(id);
    return next - 1;
  }

  // Writes the nodes into image (which holds the header and room for them).
  void Encode(uint8_t* image) const {
    for (int32_t id = 0; id < static_cast<int32_t>(lists_.size()); ++id) {
      if (id != root_ && holder_[id] >= 0) continue;
      const std::vector<Entry>& l = lists_[id];
      for (size_t i = 0; i < l.size(); ++i) {
        TrieNode node;
        node.Child =
            l[i].Child < 0 ? 0 : static_cast<uint16_t>(position_[l[i].Child]);
        node.CodeByte = l[i].CodeByte;
        if (i + 1 == l.size()) node.CodeByte |= kLastSibling;
        EncodeNode(node, image + NodePosition(position_[id] + i));
      }
    }
  }

 private:
  // The block a list lies in and its first node's place there.
  struct Spot {
    int32_t Block;
    int64_t Offset;
  };
  Spot SpotOf(int32_t id) const {
    int64_t offset = 0;
    while (id != root_ && holder_[id] >= 0) {
      const int32_t h = holder_[id];
      offset += static_cast<int64_t>(lists_[h].size() - lists_[id].size());
      id = h;
    }
    return {id, offset};
  }
  int64_t PositionOf(int32_t id) const {
    const Spot p = SpotOf(id);
    return position_[p.Block] + p.Offset;
  }
  bool IsBlock(int32_t id) const { return id == root_ || holder_[id] < 0; }

  // Orders the blocks into order_, each after every block that points into
  // it, the root first and otherwise the last made first. False when a
  // tail stood in the way and was freed (then try again): one that lies at
  // or below its node within the same block, or one in a cycle of blocks,
  // where the last made come first along edges that were not into a tail.
  bool OrderBlocks() {
    const int32_t n = static_cast<int32_t>(lists_.size());
    std::vector<std::vector<int32_t>> out(n);  // block -> blocks it points into
    std::vector<int32_t> into(n, 0);           // edges not yet placed
    bool freed = false;
    for (int32_t b = 0; b < n; ++b) {
      if (!IsBlock(b)) continue;
      const std::vector<Entry>& l = lists_[b];
      for (size_t i = 0; i < l.size(); ++i) {
        const int32_t child = l[i].Child;
        if (child < 0) continue;
        const Spot p = SpotOf(child);
        if (p.Block != b) {
          out[b].push_back(p.Block);
          ++into[p.Block];
        } else if (p.Offset <= static_cast<int64_t>(i)) {
          holder_[child] = -1;
          freed = true;
        }
      }
    }
    if (freed) return false;
    order_.clear();
    std::priority_queue<int32_t> ready;
    ready.push(root_);
    while (!ready.empty()) {
      const int32_t b = ready.top();
      ready.pop();
      order_.push_back(b);
      for (int32_t t : out[b]) {
        if (--into[t] == 0) ready.push(t);
      }
    }
    if (order_.size() == Blocks()) return true;
    // A cycle of blocks runs through a tail whose block was made after the
    // list pointing into it: free those among the blocks left.
    std::vector<bool> placed(n, false);
    for (int32_t b : order_) placed[b] = true;
    for (int32_t b = 0; b < n; ++b) {
      if (!IsBlock(b) || placed[b]) continue;
      for (const Entry& e : lists_[b]) {
        if (e.Child < 0 || IsBlock(e.Child)) continue;
        const int32_t t = SpotOf(e.Child).Block;
        if (!placed[t] && t > b) holder_[e.Child] = -1;
      }
    }
    return false;
  }

  size_t Blocks() const {
    size_t count = 0;
    for (int32_t id = 0; id < static_cast<int32_t>(lists_.size()); ++id) {
      count += IsBlock(id) ? 1 : 0;
    }
    return count;
  }

  const std::vector<std::vector<Entry>>& lists_;
  const int32_t root_;
  std::vector<int32_t> holder_;
  std::vector<int32_t> order_;     // the blocks in node order
  std::vector<int64_t> position_;  // of every list
};

}  // namespace

Status BuildMainDictionary(std::vector<std::string> words, int32_t max_nodes,
                           BuiltMainDictionary* out) {
  *out = BuiltMainDictionary();
  std::sort(words.begin(), words.end());
  const size_t given = words.size();
  words.erase(std::unique(words.begin(), words.end()), words.end());
  out->Duplicates = static_cast<int32_t>(given - words.size());
  words.erase(std::remove(words.begin(), words.end(), std::string()),
              words.end());

  // Drop "'S" forms that lookup finds through their stem.
  {
    std::unordered_set<std::string_view> list(words.begin(), words.end());
    std::vector<bool> drop(words.size(), false);
    for (size_t i = 0; i < words.size(); ++i) {
      std::string_view w = words[i];
      if (EndsInPossessive(w) &&
          KnownThrough(w.substr(0, w.size() - 2), list)) {
        drop[i] = true;
      }
    }
    std::vector<std::string> kept;
    kept.reserve(words.size());
    for (size_t i = 0; i < words.size(); ++i) {
      if (!drop[i]) kept.push_back(std::move(words[i]));
    }
    out->Possessives = static_cast<int32_t>(words.size() - kept.size());
    words = std::move(kept);
  }

  CodeTable codes;
  BuildCodeTable(&codes);
  int64_t node_count = 1;
  DawgBuilder builder(words, codes);
  std::unique_ptr<DawgLayout> layout;
  if (!words.empty()) {
    const int32_t root = builder.Build();
    layout = std::make_unique<DawgLayout>(builder.Lists(), root);
    node_count = layout->Place();
  }
  out->NodeCount =
      static_cast<int32_t>(std::min<int64_t>(node_count, INT32_MAX));
  out->WordCount = static_cast<int32_t>(words.size());
  if (node_count > max_nodes) {
    return Status::InvalidArgument(
        "the words need " + std::to_string(node_count) +
        " nodes; a main dictionary holds at most " + std::to_string(max_nodes));
  }

  DictionaryHeader header;
  header.HeaderText = HeaderText(kMainTitle, kMainNotice);
  header.NodeCount = out->NodeCount;
  header.NodeCapacity = out->NodeCount;
  header.WordCount = out->WordCount;
  out->Bytes.assign(kHeaderSize + kNodeSize * node_count, '\0');
  uint8_t* image = reinterpret_cast<uint8_t*>(out->Bytes.data());
  EncodeHeader(header, image);
  if (layout != nullptr) {
    layout->Encode(image);
  } else {
    // No words: the root list is one node, "A" without EndOfWord.
    EncodeNode(TrieNode{0, kLastSibling}, image + NodePosition(1));
  }
  return Status::OK();
}

}  // namespace lxv
