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

class GraphWalk {
 public:
  GraphWalk(const std::vector<GraphNode>& nodes, const GraphRules& rules,
            ProblemList* problems)
      : nodes_(nodes),
        last_(static_cast<int64_t>(nodes.size()) - 1),
        rules_(rules),
        problems_(problems) {}

  GraphSummary Run() {
    GraphSummary summary;
    if (last_ < 1) return summary;
    state_.assign(last_ + 1, NodeState());
    Walk(1);

    // Lists: the root and every node some reachable node points to.
    std::vector<uint8_t> start(last_ + 1, 0);
    start[1] = 1;
    for (int64_t n = 1; n <= last_; ++n) {
      if (state_[n].Visit != kBlack) continue;
      ++summary.NodesUsed;
      const uint32_t c = nodes_[n].Child;
      if (HasChild(c) && c <= last_) start[c] = 1;
    }
    const std::vector<uint8_t> dup = DuplicatesFrom();
    for (int64_t s = 1; s <= last_; ++s) {
      if (!start[s]) continue;
      ++summary.Lists;
      if (state_[s].Parents > 1) {
        ++summary.SharedLists;
        if (rules_.UserRules) {
          Report(kParents, "the list at node " + N(s) + " has " +
                               N(state_[s].Parents) +
                               " parents; each list must have one");
        }
      }
      const bool inside = s > 1 && !nodes_[s - 1].LastSibling;
      if (inside && state_[s - 1].Visit == kBlack) ++summary.TailLists;
      if (dup[s]) ReportDuplicate(s);
    }
    if (rules_.UserRules) ReportUncovered();
    summary.Words = state_[1].Words;
    summary.LongestWord = state_[1].Longest;
    return summary;
  }

 private:
  enum Color : uint8_t { kWhite, kGrey, kBlack };
  struct Frame {
    int64_t Node;
    int Phase;          // 0: Child edge next, 1: next edge, 2: done
    int64_t ListStart;  // the first node of the list being walked
  };

  bool HasChild(uint32_t c) const {
    return c != 0 && !(rules_.UserRules && c == kFreeNodeMark);
  }

  void Report(int kind, const std::string& text) {
    problems_->Add(kind, rules_.Prefix + text);
  }

  // Whether the walk goes on from n to target, reporting why not.
  bool Follow(int64_t from, int64_t target, bool child_edge) {
    if (target > last_) {
      if (!rules_.ReportLinks) return false;
      if (child_edge) {
        Report(kChildOutside, "node " + N(from) + ": Child " + N(target) +
                                  " lies beyond node " + N(last_) +
                                  ", the last one");
      } else {
        Report(kUnended, "node " + N(from) +
                             " has no LastSibling mark, but no node follows:"
                             " its list runs past the end");
      }
      return false;
    }
    if (state_[target].Visit == kGrey) {
      if (rules_.ReportLinks) {
        Report(kCycle,
               "node " + N(from) +
                   (child_edge ? ": Child " + N(target) : ": its list") +
                   " leads back onto its own path (a cycle)");
      }
      return false;
    }
    return true;
  }

  void Walk(int64_t root) {
    std::vector<Frame> stack;
    stack.push_back({root, 0, root});
    state_[root].Visit = kGrey;
    while (!stack.empty()) {
      Frame& f = stack.back();
      const int64_t n = f.Node;
      const GraphNode& node = nodes_[n];
      if (f.Phase == 0) {
        f.Phase = 1;
        if (!HasChild(node.Child)) continue;
        const int64_t c = node.Child;
        if (rules_.UserRules) CheckUserChild(n, c);
        if (c <= last_) ++state_[c].Parents;
        if (Follow(n, c, true) && state_[c].Visit == kWhite) Push(&stack, c, c);
      } else if (f.Phase == 1) {
        f.Phase = 2;
        if (node.LastSibling) continue;
        // Readers of the current format end a list after kMaxListNodes
        // nodes, whatever follows.
        if (rules_.CapLists && n + 1 - f.ListStart >= kMaxListNodes) {
          state_[n].Cut = true;
          Report(kLongList, "the list at node " + N(f.ListStart) +
                                " runs on past " + N(kMaxListNodes) +
                                " nodes without a LastSibling node; "
                                "readers stop there");
          continue;
        }
        const int64_t start = f.ListStart;
        if (Follow(n, n + 1, false) && state_[n + 1].Visit == kWhite) {
          Push(&stack, n + 1, start);
        }
      } else {
        Finish(n);
        stack.pop_back();
      }
    }
  }

  void Push(std::vector<Frame>* stack, int64_t n, int64_t list_start) {
    state_[n].Visit = kGrey;
    stack->push_back({n, 0, list_start});
  }

  // Words and longest word of the list from n on, from the targets that
  // the walk followed: those are finished now, while a target that closed a
  // cycle is still on the path (grey).
  void Finish(int64_t n) {
    const GraphNode& node = nodes_[n];
    uint64_t words = node.EndOfWord ? 1 : 0;
    int64_t longest = node.EndOfWord ? 1 : 0;
    const int64_t c = node.Child;
    if (HasChild(node.Child) && c <= last_ && state_[c].Visit == kBlack) {
      words = AddSat(words, state_[c].Words);
      if (state_[c].Longest > 0) {
        longest = std::max<int64_t>(longest, int64_t{state_[c].Longest} + 1);
      }
    }
    if (!node.LastSibling && !state_[n].Cut && n + 1 <= last_ &&
        state_[n + 1].Visit == kBlack) {
      words = AddSat(words, state_[n + 1].Words);
      longest = std::max<int64_t>(longest, state_[n + 1].Longest);
    }
    state_[n].Words = words;
    state_[n].Longest = static_cast<uint32_t>(longest);
    state_[n].Visit = kBlack;
  }

  void CheckUserChild(int64_t n, int64_t c) {
    if (c <= n) {
      Report(kNotAbove, "node " + N(n) + ": Child " + N(c) +
                            " does not lie above its parent");
    }
    if (c > 1 && c <= last_ && !nodes_[c - 1].LastSibling) {
      Report(kIntoList, "node " + N(n) + ": Child " + N(c) +
                            " points into the middle of a list");
    }
  }

  // dup[n]: the list from node n to its LastSibling node holds a code twice.
  std::vector<uint8_t> DuplicatesFrom() const {
    std::vector<uint8_t> dup(last_ + 1, 0);
    uint64_t seen = 0;
    bool twice = false;
    for (int64_t n = last_; n >= 1; --n) {
      if (n == last_ || nodes_[n].LastSibling) seen = 0, twice = false;
      const uint64_t bit = uint64_t{1} << (nodes_[n].Code & 63);
      if (seen & bit) twice = true;
      seen |= bit;
      dup[n] = twice;
    }
    return dup;
  }

  void ReportDuplicate(int64_t s) {
    // A repeat comes within 65 nodes: there are 64 codes.
    uint64_t seen = 0;
    for (int64_t n = s; n <= last_; ++n) {
      const uint64_t bit = uint64_t{1} << (nodes_[n].Code & 63);
      if (seen & bit) {
        Report(kDuplicate, "the list at node " + N(s) + " holds the letter " +
                               Letter(rules_, nodes_[n].Code) +
                               " twice (again at node " + N(n) + ")");
        return;
      }
      seen |= bit;
    }
  }

  void ReportUncovered() {
    for (int64_t n = 1; n <= last_;) {
      if (state_[n].Visit == kBlack) {
        ++n;
        continue;
      }
      int64_t end = n;
      while (end < last_ && state_[end + 1].Visit != kBlack) ++end;
      Report(kUncovered,
             (n == end ? "node " + N(n) + " is"
                       : "nodes " + N(n) + " to " + N(end) + " are") +
                 " in no list reachable from the root");
      n = end + 1;
    }
  }

  const std::vector<GraphNode>& nodes_;
  const int64_t last_;
  const GraphRules& rules_;
  ProblemList* problems_;
  // What the walk knows of each node, kept together: a node's fields are
  // read and written at the same visit.
  struct NodeState {
    uint64_t Words = 0;    // words of the list from the node on
    uint32_t Longest = 0;  // the longest of them
    uint32_t Parents = 0;  // nodes whose Child is this one
    Color Visit = kWhite;  // white: not reached, grey: on the path
    bool Cut = false;  // the next edge from the node ends a list of 64 nodes
  };
  std::vector<NodeState> state_;
};

// Nodes beyond this are reached by no Child (16 bits) and only by a list

}  // namespace

GraphSummary WalkGraph(const std::vector<GraphNode>& nodes,
                       const GraphRules& rules, ProblemList* problems) {
  return GraphWalk(nodes, rules, problems).Run();
}

}  // namespace lxv
