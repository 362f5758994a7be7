// The structure walk of `lxvdict check`, common to both formats, and the
// list of the problems it finds.
//
// The trie is walked as a graph whose edges are "Child" (a node to the first
// node of its child list) and "next" (a node without LastSibling to the node
// after it). Every cycle of words runs through a Child edge, since next
// edges only go up, so one depth-first pass over this graph finds cycles,
// counts words and lists, and measures the longest word, each node once.
#include <algorithm>
#include <limits>

#include "lxvdict/check.h"

namespace lxv {

void ProblemList::Add(int kind, std::string text) {
  ++count_;
  auto it = std::find_if(kinds_.begin(), kinds_.end(),
                         [kind](const Kind& k) { return k.Id == kind; });
  if (it == kinds_.end()) {
    kinds_.push_back({kind, 0, {}});
    it = kinds_.end() - 1;
  }
  if (++it->Count <= kShownPerKind) it->Shown.push_back(std::move(text));
}

std::vector<std::string> ProblemList::Lines() const {
  std::vector<std::string> lines;
  for (const Kind& k : kinds_) {
    lines.insert(lines.end(), k.Shown.begin(), k.Shown.end());
    if (k.Count > kShownPerKind) {
      lines.push_back("... and " + std::to_string(k.Count - kShownPerKind) +
                      " more like the ones above");
    }
  }
  return lines;
}

namespace {

uint64_t AddSat(uint64_t a, uint64_t b) {
  return a > std::numeric_limits<uint64_t>::max() - b
             ? std::numeric_limits<uint64_t>::max()
             : a + b;
}

std::string Letter(const GraphRules& rules, uint8_t code) {
  std::string quoted = "\"";
  AppendCp437AsUtf8(std::string(1, static_cast<char>(rules.Alphabet[code])),
                    &quoted);
  quoted += '"';
  return quoted;
}

// The nodes of GraphNodes where they lie.
struct NodeArray {
  const GraphNode* At = nullptr;
  int64_t Count = 0;
  int64_t Last() const { return Count; }
  GraphNode Get(int64_t n) const { return At[n]; }
};

// Nodes is NodeArray or ImageGraph, held by value: node n by Get(n), for n
// from 1 to Last(). The passes keep it and the rules in locals, which
// stores of colours (bytes, that may alias anything) do not make them
// read again.
template <typename Nodes>
class GraphWalk {
 public:
  GraphWalk(const Nodes& nodes, const GraphRules& rules, ProblemList* problems)
      : nodes_(nodes),
        last_(nodes.Last()),
        rules_(rules),
        problems_(problems) {}

  // may_sweep: false to walk depth first whatever the file.
  GraphSummary Run(bool may_sweep) {
    GraphSummary summary;
    if (last_ < 1) return summary;
    bool repeats = false;  // some run of nodes holds a code twice
    if (may_sweep && Sweep(&summary, &repeats)) {
      CountLists(&summary);
    } else {
      Clear();
      words_.assign(last_ + 2, 0);
      longest_.assign(last_ + 2, 0);
      Walk();
      Codes codes;
      for (int64_t n = 1; n <= last_; ++n) codes.Add(nodes_.Get(n));
      repeats = codes.Repeats();
      CountLists(&summary);
      summary.Words = words_[1];
      summary.LongestWord = longest_[1];
    }
    if (repeats || (rules_.UserRules && summary.SharedLists > 0)) {
      ReportLists(repeats);
    }
    if (rules_.UserRules) ReportUncovered();
    return summary;
  }

 private:
  enum Color : uint8_t { kWhite, kGrey, kBlack };
  struct Frame {
    int64_t ListStart;   // the node the walk along this list started at
    int64_t Node;        // the node of the list the walk is at
    bool ChildFollowed;  // Node's Child edge was followed
  };
  // What is known of each node, an array each: the passes read some of
  // them at random, and small arrays stay in the processor's caches. Room
  // for node last_ + 1, which the passes may mark and never read.
  void Clear() {
    color_.assign(last_ + 2, kWhite);
    parents_.assign(last_ + 2, 0);
  }

  bool HasChild(uint32_t c) const {
    return c != 0 && !(rules_.UserRules && c == kFreeNodeMark);
  }

  void Report(int kind, const std::string& text) {
    problems_->Add(kind, rules_.Prefix + text);
  }

  // Reports why the walk does not go on from node from to target.
  void Stopped(int64_t from, int64_t target, bool child_edge) {
    if (!rules_.ReportLinks) return;
    if (target > last_ && child_edge) {
      Report(kChildOutside, "node " + N(from) + ": Child " + N(target) +
                                " lies beyond node " + N(last_) +
                                ", the last one");
    } else if (target > last_) {
      Report(kUnended, "node " + N(from) +
                           " has no LastSibling mark, but no node follows:"
                           " its list runs past the end");
    } else {
      Report(kCycle, "node " + N(from) +
                         (child_edge ? ": Child " + N(target) : ": its list") +
                         " leads back onto its own path (a cycle)");
    }
  }

  // Counts n as a parent of its Child c; whether the walk goes down to c,
  // reporting why not where it cannot.
  bool FollowChild(int64_t n, int64_t c) {
    if (rules_.UserRules) CheckUserChild(n, c);
    if (c > last_) {
      Stopped(n, c, true);
      return false;
    }
    ++parents_[c];
    if (color_[c] == kGrey) Stopped(n, c, true);
    return color_[c] == kWhite;
  }

  // Whether the walk along a list goes on from n to the node after it (new
  // to it), reporting why not where it cannot.
  bool FollowNext(int64_t n) {
    if (n + 1 > last_ || color_[n + 1] == kGrey) {
      Stopped(n, n + 1, false);
      return false;
    }
    return color_[n + 1] == kWhite;
  }

  // Where every Child lies above its node and within the nodes, and every
  // list ends at a LastSibling node within kMaxListNodes nodes where the
  // readers cap them, the nodes need no walk: in index order every node
  // comes after all that lead to it, and after them all that it leads to.
  // So one pass up finds the nodes reached and the parents of each list,
  // and one pass down what lies below each node, as the walk would, which
  // would find no problem on the way. False (state undefined) when the
  // nodes are not like that.
  bool Sweep(GraphSummary* summary, bool* repeats) {
    Clear();
    const Nodes nodes = nodes_;
    const int64_t last = last_;
    const bool user_rules = rules_.UserRules;
    const bool cap_lists = rules_.CapLists;
    const uint32_t free_mark = user_rules ? kFreeNodeMark : 0;
    Color* const color = color_.data();
    uint32_t* const parents_of = parents_.data();
    // Node 0 stands for no list: nothing is below it.
    color[1] = kBlack;
    int64_t list_start = 1;  // of the run of nodes to a LastSibling node
    Codes codes;
    for (int64_t n = 1; n <= last; ++n) {
      const GraphNode node = nodes.Get(n);
      const int64_t c = node.Child == free_mark ? 0 : node.Child;
      const bool ends = node.LastSibling;
      if (c != 0 && (c <= n || c > last ||
                     (user_rules && !nodes.Get(c - 1).LastSibling))) {
        return false;
      }
      if (!ends &&
          (n == last || (cap_lists && n + 1 - list_start >= kMaxListNodes))) {
        return false;
      }
      // Every node that leads to n comes before it: what it knows of n is
      // known in full.
      const bool reached = color[n] == kBlack;
      codes.Add(node);
      if (reached) {
        color[c] = kBlack;
        ++parents_of[c];
      }
      color[n + 1] = reached && !ends ? kBlack : color[n + 1];
      list_start = ends ? n + 1 : list_start;
    }
    // What lies below each node, in narrower numbers than the walk's: a
    // file with more words or longer ones than they hold is walked.
    std::vector<uint32_t> words_below(last + 2, 0);
    std::vector<uint8_t> longest_below(last + 2, 0);
    uint64_t words = 0;  // of the list from the node after n
    uint32_t longest = 0;
    for (int64_t n = last; n >= 1; --n) {
      const GraphNode node = nodes.Get(n);
      const int64_t c = node.Child == free_mark ? 0 : node.Child;
      const uint64_t goes_on = node.LastSibling ? 0 : ~uint64_t{0};
      const uint32_t own = node.EndOfWord ? 1 : 0;
      const uint32_t child_longest = longest_below[c];
      words = own + words_below[c] + (words & goes_on);
      longest = std::max({own, child_longest + (child_longest > 0 ? 1 : 0),
                          longest & static_cast<uint32_t>(goes_on)});
      if (words > UINT32_MAX || longest > UINT8_MAX) return false;
      words_below[n] = static_cast<uint32_t>(words);
      longest_below[n] = static_cast<uint8_t>(longest);
    }
    summary->Words = words_below[1];
    summary->LongestWord = longest_below[1];
    *repeats = codes.Repeats();
    return true;
  }

  // A depth-first walk with a frame for each list on the path: along its
  // list a frame follows each node's Child edge, then the next edge to the
  // node after it; where the list ends (or leads nowhere new) it finishes
  // its nodes from the last back to the first.
  void Walk() {
    std::vector<Frame> stack;
    color_[1] = kGrey;
    stack.push_back({1, 1, false});
    while (!stack.empty()) {
      const Frame f = stack.back();
      int64_t n = f.Node;
      bool child_followed = f.ChildFollowed;
      int64_t down = 0;  // the child list to walk first
      bool cut = false;  // the list was ended at n by the cap
      for (;;) {
        const GraphNode node = nodes_.Get(n);
        if (!child_followed && HasChild(node.Child) &&
            FollowChild(n, node.Child)) {
          down = node.Child;
          break;
        }
        if (node.LastSibling) break;
        // Readers of the current format end a list after kMaxListNodes
        // nodes, whatever follows.
        if (rules_.CapLists && n + 1 - f.ListStart >= kMaxListNodes) {
          cut = true;
          Report(kLongList, "the list at node " + N(f.ListStart) +
                                " runs on past " + N(kMaxListNodes) +
                                " nodes without a LastSibling node; "
                                "readers stop there");
          break;
        }
        if (!FollowNext(n)) break;
        color_[++n] = kGrey;
        child_followed = false;
      }
      if (down != 0) {
        stack.back().Node = n;
        stack.back().ChildFollowed = true;
        color_[down] = kGrey;
        stack.push_back({down, down, false});
        continue;
      }
      stack.pop_back();
      FinishList(f.ListStart, n, cut);
    }
  }

  // Words and longest word of the lists from the nodes start to n on, n
  // first, from the targets that the walk followed: those are finished
  // now, while a target that closed a cycle is still on the path (grey).
  // cut: the list was ended at n.
  void FinishList(int64_t start, int64_t n, bool cut) {
    uint64_t words = 0;  // of the list from the node after the one at hand
    int32_t longest = 0;
    if (!cut && !nodes_.Get(n).LastSibling && n + 1 <= last_ &&
        color_[n + 1] == kBlack) {
      words = words_[n + 1];
      longest = longest_[n + 1];
    }
    for (int64_t m = n; m >= start; --m) {
      const GraphNode node = nodes_.Get(m);
      uint64_t w = node.EndOfWord ? 1 : 0;
      int32_t l = node.EndOfWord ? 1 : 0;
      const int64_t c = node.Child;
      if (HasChild(node.Child) && c <= last_ && color_[c] == kBlack) {
        w = AddSat(w, words_[c]);
        if (longest_[c] > 0) l = std::max(l, longest_[c] + 1);
      }
      words = AddSat(w, words);
      longest = std::max(l, longest);
      words_[m] = words;
      longest_[m] = longest;
      color_[m] = kBlack;
    }
  }

  // Whether some run of nodes to a LastSibling node holds a code twice; a
  // list can only where one does.
  class Codes {
   public:
    void Add(const GraphNode& node) {
      const uint64_t bit = uint64_t{1} << (node.Code & 63);
      repeats_ |= seen_ & bit;
      seen_ = node.LastSibling ? 0 : seen_ | bit;
    }
    bool Repeats() const { return repeats_ != 0; }

   private:
    uint64_t seen_ = 0;  // in the run so far
    uint64_t repeats_ = 0;
  };

  bool IsList(int64_t s) const { return s == 1 || parents_[s] > 0; }

  // The lists: the root and every node some reachable node points to. A
  // pass without a branch, for the counts alone.
  void CountLists(GraphSummary* summary) const {
    const Nodes nodes = nodes_;
    const int64_t last = last_;
    const Color* const color = color_.data();
    const uint32_t* const parents_of = parents_.data();
    int64_t used = 0, lists = 0, shared = 0, tails = 0;
    bool inside = false;  // node s is not the first of its run
    for (int64_t s = 1; s <= last; ++s) {
      const bool list = s == 1 || parents_of[s] > 0;
      used += color[s] == kBlack ? 1 : 0;
      lists += list ? 1 : 0;
      shared += parents_of[s] > 1 ? 1 : 0;
      tails += list && inside && color[s - 1] == kBlack ? 1 : 0;
      inside = !nodes.Get(s).LastSibling;
    }
    summary->NodesUsed = used;
    summary->Lists = lists;
    summary->SharedLists = shared;
    summary->TailLists = tails;
  }

  // The problems of lists, in node order: more than one parent in a user
  // dictionary, a code twice (where some run repeats one).
  void ReportLists(bool repeats) {
    for (int64_t s = 1; s <= last_; ++s) {
      const int64_t parents = parents_[s];
      if (parents > 1 && rules_.UserRules) {
        Report(kParents, "the list at node " + N(s) + " has " + N(parents) +
                             " parents; each list must have one");
      }
      if (repeats && IsList(s)) ReportDuplicate(s);
    }
  }

  void CheckUserChild(int64_t n, int64_t c) {
    if (c <= n) {
      Report(kNotAbove, "node " + N(n) + ": Child " + N(c) +
                            " does not lie above its parent");
    }
    if (c > 1 && c <= last_ && !nodes_.Get(c - 1).LastSibling) {
      Report(kIntoList, "node " + N(n) + ": Child " + N(c) +
                            " points into the middle of a list");
    }
  }

  // The first code the list from node s (to its LastSibling node, or the
  // last node) holds twice; a repeat comes within 65 nodes, as there are
  // 64 codes.
  void ReportDuplicate(int64_t s) {
    uint64_t seen = 0;
    for (int64_t n = s; n <= last_; ++n) {
      const GraphNode node = nodes_.Get(n);
      const uint64_t bit = uint64_t{1} << (node.Code & 63);
      if (seen & bit) {
        Report(kDuplicate, "the list at node " + N(s) + " holds the letter " +
                               Letter(rules_, node.Code) +
                               " twice (again at node " + N(n) + ")");
        return;
      }
      seen |= bit;
      if (node.LastSibling) return;
    }
  }

  void ReportUncovered() {
    for (int64_t n = 1; n <= last_;) {
      if (color_[n] == kBlack) {
        ++n;
        continue;
      }
      int64_t end = n;
      while (end < last_ && color_[end + 1] != kBlack) ++end;
      Report(kUncovered,
             (n == end ? "node " + N(n) + " is"
                       : "nodes " + N(n) + " to " + N(end) + " are") +
                 " in no list reachable from the root");
      n = end + 1;
    }
  }

  const Nodes nodes_;
  const int64_t last_;
  const GraphRules& rules_;
  ProblemList* problems_;
  std::vector<Color> color_;
  std::vector<uint64_t> words_;    // below the node: of its list from it on
  std::vector<int32_t> longest_;   // (saturating), and the longest of them
  std::vector<uint32_t> parents_;  // reachable nodes whose Child it is
};

}  // namespace

GraphSummary WalkGraph(const GraphNodes& nodes, const GraphRules& rules,
                       ProblemList* problems) {
  const NodeArray view{nodes.Nodes.data(), nodes.Last()};
  return GraphWalk<NodeArray>(view, rules, problems).Run(true);
}

GraphSummary WalkGraph(const ImageGraph& nodes, const GraphRules& rules,
                       ProblemList* problems) {
  return GraphWalk<ImageGraph>(nodes, rules, problems).Run(true);
}

GraphSummary WalkGraphDepthFirst(const ImageGraph& nodes,
                                 const GraphRules& rules,
                                 ProblemList* problems) {
  return GraphWalk<ImageGraph>(nodes, rules, problems).Run(false);
}

}  // namespace lxv
