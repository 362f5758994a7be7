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

// Nodes is GraphNodes or ImageGraph: node n by Get(n), for n from 1 to
// Last().
template <typename Nodes>
class GraphWalk {
 public:
  GraphWalk(const Nodes& nodes, const GraphRules& rules, ProblemList* problems)
      : nodes_(nodes),
        last_(nodes.Last()),
        rules_(rules),
        problems_(problems) {}

  GraphSummary Run() {
    GraphSummary summary;
    if (last_ < 1) return summary;
    color_.assign(last_ + 1, kWhite);
    below_.assign(last_ + 1, Below{});
    Walk(1);

    // Lists: the root and every node some reachable node points to.
    for (int64_t s = 1; s <= last_; ++s) {
      if (color_[s] == kBlack) ++summary.NodesUsed;
      if (!(s == 1 || below_[s].Parents > 0)) continue;
      ++summary.Lists;
      if (below_[s].Parents > 1) {
        ++summary.SharedLists;
        if (rules_.UserRules) {
          Report(kParents, "the list at node " + N(s) + " has " +
                               N(below_[s].Parents) +
                               " parents; each list must have one");
        }
      }
      const bool inside = s > 1 && !nodes_.Get(s - 1).LastSibling;
      if (inside && color_[s - 1] == kBlack) ++summary.TailLists;
      ReportDuplicate(s);
    }
    if (rules_.UserRules) ReportUncovered();
    summary.Words = below_[1].Words;
    summary.LongestWord = below_[1].Longest;
    return summary;
  }

 private:
  enum Color : uint8_t { kWhite, kGrey, kBlack };
  struct Frame {
    int64_t ListStart;   // the node the walk along this list started at
    int64_t Node;        // the node of the list the walk is at
    bool ChildFollowed;  // Node's Child edge was followed
  };
  // What lies below a node, together since the walk reads it together.
  struct Below {
    uint64_t Words = 0;   // of the list from the node on (saturating)
    int32_t Longest = 0;  // the longest of those words
    int32_t Parents = 0;  // reachable nodes whose Child is this node
  };

  bool HasChild(uint32_t c) const {
    return c != 0 && !(rules_.UserRules && c == kFreeNodeMark);
  }

  void Report(int kind, const std::string& text) {
    problems_->Add(kind, rules_.Prefix + text);
  }

  // Whether the walk goes on from n to target, reporting why not.
  bool Follow(int64_t from, int64_t target, bool child_edge) {
    return (target <= last_ && color_[target] != kGrey) ||
           Stopped(from, target, child_edge);
  }

  // Reports why the walk does not go on (false).
  bool Stopped(int64_t from, int64_t target, bool child_edge) {
    if (!rules_.ReportLinks) return false;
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
    return false;
  }

  // A depth-first walk with a frame for each list on the path: a frame
  // follows its node's Child edge, then the next edge to the node after it,
  // and where the list ends (or leads nowhere new) finishes its nodes from
  // the last back to the first.
  void Walk(int64_t root) {
    std::vector<Frame> stack;
    color_[root] = kGrey;
    stack.push_back({root, root, false});
    while (!stack.empty()) {
      Frame& f = stack.back();
      const int64_t n = f.Node;
      if (!f.ChildFollowed) {
        f.ChildFollowed = true;
        const uint32_t c = nodes_.Get(n).Child;
        if (HasChild(c)) {
          if (rules_.UserRules) CheckUserChild(n, c);
          if (c <= last_) ++below_[c].Parents;
          if (Follow(n, c, true) && color_[c] == kWhite) {
            color_[c] = kGrey;
            stack.push_back({c, c, false});
            continue;
          }
        }
      }
      bool cut = false;
      if (!nodes_.Get(n).LastSibling) {
        // Readers of the current format end a list after kMaxListNodes
        // nodes, whatever follows.
        if (rules_.CapLists && n + 1 - f.ListStart >= kMaxListNodes) {
          cut = true;
          Report(kLongList, "the list at node " + N(f.ListStart) +
                                " runs on past " + N(kMaxListNodes) +
                                " nodes without a LastSibling node; "
                                "readers stop there");
        } else if (Follow(n, n + 1, false) && color_[n + 1] == kWhite) {
          color_[n + 1] = kGrey;
          f.Node = n + 1;
          f.ChildFollowed = false;
          continue;
        }
      }
      const int64_t start = f.ListStart;
      stack.pop_back();
      Finish(n, cut);
      for (int64_t m = n - 1; m >= start; --m) Finish(m, false);
    }
  }

  // Words and longest word of the list from n on, from the targets that
  // the walk followed: those are finished now, while a target that closed a
  // cycle is still on the path (grey). cut: the list was ended at n.
  void Finish(int64_t n, bool cut) {
    const GraphNode node = nodes_.Get(n);
    Below& b = below_[n];
    uint64_t words = node.EndOfWord ? 1 : 0;
    int32_t longest = node.EndOfWord ? 1 : 0;
    const int64_t c = node.Child;
    if (HasChild(node.Child) && c <= last_ && color_[c] == kBlack) {
      words = AddSat(words, below_[c].Words);
      if (below_[c].Longest > 0) {
        longest = std::max(longest, below_[c].Longest + 1);
      }
    }
    if (!node.LastSibling && !cut && n + 1 <= last_ &&
        color_[n + 1] == kBlack) {
      words = AddSat(words, below_[n + 1].Words);
      longest = std::max(longest, below_[n + 1].Longest);
    }
    b.Words = words;
    b.Longest = longest;
    color_[n] = kBlack;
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

  const Nodes& nodes_;
  const int64_t last_;
  const GraphRules& rules_;
  ProblemList* problems_;
  std::vector<Color> color_;
  std::vector<Below> below_;
};

// Nodes beyond this are reached by no Child (16 bits) and only by a list

}  // namespace

GraphSummary WalkGraph(const GraphNodes& nodes, const GraphRules& rules,
                       ProblemList* problems) {
  return GraphWalk<GraphNodes>(nodes, rules, problems).Run();
}

GraphSummary WalkGraph(const ImageGraph& nodes, const GraphRules& rules,
                       ProblemList* problems) {
  return GraphWalk<ImageGraph>(nodes, rules, problems).Run();
}

}  // namespace lxv
