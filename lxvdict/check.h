// The structure checks of lxvdict shared between its source files: the
// problem list of a check, the structure walk common to both formats, and
// the checks of whole files of either format.
#ifndef LXV_LXVDICT_CHECK_H_
#define LXV_LXVDICT_CHECK_H_

#include <cstdint>
#include <string>
#include <vector>

#include "lxvdict/lxvdict.h"
#include "olddict/old_dictionary.h"

namespace lxv {

// A number as text, for messages.
inline std::string N(int64_t v) { return std::to_string(v); }

// The kinds of problems, so that each kind is shown a few times at most.
enum ProblemKind {
  kHeader,
  kChildOutside,
  kCycle,
  kUnended,
  kDuplicate,
  kUncovered,
  kParents,
  kNotAbove,
  kIntoList,
  kLong,
  kWordCount,
  kLongList,
};

// Problems found by a check, each one line. Only the first few of each
// kind are kept word for word; the rest are counted.
class ProblemList {
 public:
  static constexpr int kShownPerKind = 10;
  void Add(int kind, std::string text);
  // The lines grouped by kind, in the order the kinds were first met, each
  // group closed by an "and N more" line when it was cut.
  std::vector<std::string> Lines() const;
  // Every problem found, the ones not shown included.
  int64_t Count() const { return count_; }

 private:
  struct Kind {
    int Id;
    int64_t Count;
    std::vector<std::string> Shown;
  };
  std::vector<Kind> kinds_;
  int64_t count_ = 0;
};

// One node of either format, decoded.
struct GraphNode {
  uint32_t Child = 0;  // 0: no list
  uint8_t Code = 0;
  bool LastSibling = false;
  bool EndOfWord = false;
};

// What the structure walk found.
struct GraphSummary {
  int64_t NodesUsed = 0;
  uint64_t Words = 0;  // saturating; paths of any length
  int64_t LongestWord = 0;
  int64_t Lists = 0;
  int64_t SharedLists = 0;
  int64_t TailLists = 0;
};

struct GraphRules {
  // User dictionary rules: lists cover every node, one parent per list,
  // every child list above its parent and at the start of a list.
  bool UserRules = false;
  // Report Child numbers out of range, cycles and unended lists (the old
  // reader reports those itself).
  bool ReportLinks = true;
  // End every list after kMaxListNodes nodes, as the readers of the
  // current format do (a problem where a list runs on).
  bool CapLists = false;
  std::string Prefix;  // put before every problem ("section 2: ")
  // The character of a code, for messages.
  const uint8_t* Alphabet = nullptr;
};

// The nodes of a walk, decoded: nodes[1..] (nodes[0] unused).
struct GraphNodes {
  std::vector<GraphNode> Nodes;
  int64_t Last() const { return static_cast<int64_t>(Nodes.size()) - 1; }
  GraphNode Get(int64_t n) const { return Nodes[n]; }
};

// The nodes of a current-format image, read where they lie: nodes 1 to
// Count at At + kNodeSize * n.
struct ImageGraph {
  const uint8_t* At = nullptr;
  int64_t Count = 0;
  int64_t Last() const { return Count; }
  GraphNode Get(int64_t n) const {
    const TrieNode t = DecodeNode(At + kNodeSize * n);
    return {t.Child, t.Code(), t.IsLastSibling(), t.IsEndOfWord()};
  }
};

// Walks the trie in nodes from the root list at node 1, in work linear in
// the number of nodes. Where every Child lies above its node, as the
// format has them, and nothing else would stop the walk, two passes over
// the nodes in index order take the place of the depth-first walk.
GraphSummary WalkGraph(const GraphNodes& nodes, const GraphRules& rules,
                       ProblemList* problems);
GraphSummary WalkGraph(const ImageGraph& nodes, const GraphRules& rules,
                       ProblemList* problems);
// The same, depth first whatever the nodes: what the passes must agree
// with.
GraphSummary WalkGraphDepthFirst(const ImageGraph& nodes,
                                 const GraphRules& rules,
                                 ProblemList* problems);

// Reads a current-format file (as far as any dictionary's nodes reach)
// and checks it as CheckDictionaryImage does; a file longer than that is a
// problem. An error only when it cannot be read.
Status CheckDictionaryFile(Env* env, const std::string& path, bool user_rules,
                           DictionaryCheck* check);

struct OldSectionCheck {
  int32_t Start = 0;  // byte position of the section's header
  OldHeader Header;
  int32_t NodesPresent = 0;
  GraphSummary Graph;
};

struct OldDictionaryCheck {
  uint64_t FileSize = 0;
  std::vector<OldSectionCheck> Sections;  // in file order
  int64_t Words = 0;  // as the walk of `update` reports them
  int64_t LongestWord = 0;
  int64_t LongWords = 0;  // words longer than 30 letters, not reported
  bool WorkBoundReached = false;
  std::vector<std::string> Notes;  // remarks that are not damage
  std::vector<std::string> Problems;
  int64_t ProblemCount = 0;
  bool Sound() const { return Problems.empty(); }
};

// Loads and walks an older-format file with the old reader and checks its
// structure. False (with *error) only when it cannot be read at all.
bool CheckOldDictionary(Env* env, const std::string& path,
                        OldDictionaryCheck* check, Status* error);

}  // namespace lxv

#endif  // LXV_LXVDICT_CHECK_H_
