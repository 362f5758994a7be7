// The structure checks of `lxvdict check`, for both formats.
//
// The trie is walked as a graph whose edges are "Child" (a node to the first
// node of its child list) and "next" (a node without LastSibling to the node
// after it). Every cycle of words runs through a Child edge, since next
// edges only go up, so one depth-first pass over this graph finds cycles,
// counts words and lists, and measures the longest word, each node once.
#include <algorithm>
#include <cstring>
#include <limits>
#include <memory>

#include "dictionary/dictionary.h"
#include "lxvdict/tool.h"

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

std::string N(int64_t v) { return std::to_string(v); }

// "1 word is", "2 words are".
std::string Counted(int64_t n, const char* one, const char* many) {
  return N(n) + " " + (n == 1 ? one : many);
}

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
    color_.assign(last_ + 1, kWhite);
    words_.assign(last_ + 1, 0);
    longest_.assign(last_ + 1, 0);
    parents_.assign(last_ + 1, 0);
    cut_.assign(last_ + 1, false);
    Walk(1);

    // Lists: the root and every node some reachable node points to.
    std::vector<bool> start(last_ + 1, false);
    start[1] = true;
    for (int64_t n = 1; n <= last_; ++n) {
      if (color_[n] != kBlack) continue;
      ++summary.NodesUsed;
      const uint32_t c = nodes_[n].Child;
      if (HasChild(c) && c <= last_) start[c] = true;
    }
    const std::vector<bool> dup = DuplicatesFrom();
    for (int64_t s = 1; s <= last_; ++s) {
      if (!start[s]) continue;
      ++summary.Lists;
      if (parents_[s] > 1) {
        ++summary.SharedLists;
        if (rules_.UserRules) {
          Report(kParents, "the list at node " + N(s) + " has " +
                               N(parents_[s]) +
                               " parents; each list must have one");
        }
      }
      const bool inside = s > 1 && !nodes_[s - 1].LastSibling;
      if (inside && color_[s - 1] == kBlack) ++summary.TailLists;
      if (dup[s]) ReportDuplicate(s);
    }
    if (rules_.UserRules) ReportUncovered();
    summary.Words = words_[1];
    summary.LongestWord = longest_[1];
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
    if (color_[target] == kGrey) {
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
    color_[root] = kGrey;
    while (!stack.empty()) {
      Frame& f = stack.back();
      const int64_t n = f.Node;
      const GraphNode& node = nodes_[n];
      if (f.Phase == 0) {
        f.Phase = 1;
        if (!HasChild(node.Child)) continue;
        const int64_t c = node.Child;
        if (rules_.UserRules) CheckUserChild(n, c);
        if (c <= last_) ++parents_[c];
        if (Follow(n, c, true) && color_[c] == kWhite) Push(&stack, c, c);
      } else if (f.Phase == 1) {
        f.Phase = 2;
        if (node.LastSibling) continue;
        // Readers of the current format end a list after kMaxListNodes
        // nodes, whatever follows.
        if (rules_.CapLists && n + 1 - f.ListStart >= kMaxListNodes) {
          cut_[n] = true;
          Report(kLongList, "the list at node " + N(f.ListStart) +
                                " runs on past " + N(kMaxListNodes) +
                                " nodes without a LastSibling node; "
                                "readers stop there");
          continue;
        }
        const int64_t start = f.ListStart;
        if (Follow(n, n + 1, false) && color_[n + 1] == kWhite) {
          Push(&stack, n + 1, start);
        }
      } else {
        Finish(n);
        stack.pop_back();
      }
    }
  }

  void Push(std::vector<Frame>* stack, int64_t n, int64_t list_start) {
    color_[n] = kGrey;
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
    if (HasChild(node.Child) && c <= last_ && color_[c] == kBlack) {
      words = AddSat(words, words_[c]);
      if (longest_[c] > 0) longest = std::max(longest, longest_[c] + 1);
    }
    if (!node.LastSibling && !cut_[n] && n + 1 <= last_ &&
        color_[n + 1] == kBlack) {
      words = AddSat(words, words_[n + 1]);
      longest = std::max(longest, longest_[n + 1]);
    }
    words_[n] = words;
    longest_[n] = longest;
    color_[n] = kBlack;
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
  std::vector<bool> DuplicatesFrom() const {
    std::vector<bool> dup(last_ + 1, false);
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

  const std::vector<GraphNode>& nodes_;
  const int64_t last_;
  const GraphRules& rules_;
  ProblemList* problems_;
  std::vector<Color> color_;
  std::vector<uint64_t> words_;
  std::vector<int64_t> longest_;
  std::vector<int64_t> parents_;
  std::vector<bool> cut_;  // the next edge from n ends a list of 64 nodes
};

// Nodes beyond this are reached by no Child (16 bits) and only by a list
// that runs on for far longer than 64 distinct letters allow.
constexpr int64_t kMaxCheckedNodes = 2 * 65536;

}  // namespace

GraphSummary WalkGraph(const std::vector<GraphNode>& nodes,
                       const GraphRules& rules, ProblemList* problems) {
  return GraphWalk(nodes, rules, problems).Run();
}

bool IsUserDictionaryName(std::string_view path) {
  const size_t slash = path.find_last_of("/\\:");
  std::string_view name =
      slash == std::string_view::npos ? path : path.substr(slash + 1);
  if (name.size() != 10) return false;
  std::string upper(name);
  for (char& c : upper) {
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 32);
  }
  return upper.compare(0, 5, "VORNE") == 0 && upper[5] >= '1' &&
         upper[5] <= '9' && upper.compare(6, 4, ".USR") == 0;
}

DictionaryCheck CheckDictionaryImage(const std::vector<uint8_t>& image,
                                     bool user_rules) {
  DictionaryCheck check;
  check.UserRules = user_rules;
  check.FileSize = image.size();
  ProblemList problems;
  if (image.size() < static_cast<size_t>(kHeaderSize)) {
    problems.Add(kHeader, "the file is " +
                              CountOf(static_cast<int64_t>(image.size()),
                                      "byte", "bytes") +
                              " long, too short for the 86-byte header");
    check.Problems = problems.Lines();
    check.ProblemCount = problems.Count();
    return check;
  }
  check.HasHeader = true;
  check.Header = DecodeHeader(image.data());
  const DictionaryHeader& h = check.Header;
  const uint64_t node_bytes = image.size() - kHeaderSize;
  check.NodesInFile = static_cast<int64_t>(node_bytes / kNodeSize);
  if (node_bytes % kNodeSize != 0) {
    problems.Add(kHeader,
                 "the file ends in " +
                     (node_bytes % kNodeSize == 1
                          ? std::string("1 byte that makes")
                          : N(node_bytes % kNodeSize) + " bytes that make") +
                     " no whole node");
  }

  int64_t last = std::min(check.NodesInFile, kMaxCheckedNodes);
  if (user_rules) {
    if (h.NodeCount < 1 || h.NodeCount >= kFreeNodeMark) {
      problems.Add(kHeader,
                   "NodeCount " + N(h.NodeCount) + " lies outside 1 to 64999");
    } else if (h.NodeCount > check.NodesInFile) {
      problems.Add(kHeader, "NodeCount says " +
                                CountOf(h.NodeCount, "node", "nodes") +
                                ", but the file holds " + N(check.NodesInFile));
    } else {
      last = h.NodeCount;  // nodes beyond are free slots
    }
    if (h.HeaderPosition != 0) {
      problems.Add(kHeader, "HeaderPosition is " + N(h.HeaderPosition) +
                                "; the header of a user dictionary is "
                                "written back at 0");
    }
  } else if (h.NodeCount != check.NodesInFile) {
    check.Notes.push_back("NodeCount says " +
                          CountOf(h.NodeCount, "node", "nodes") +
                          ", the file holds " + N(check.NodesInFile) +
                          "; the header of a main dictionary is not read");
  }
  if (check.NodesInFile == 0) {
    problems.Add(kHeader, "the file holds no nodes: the root list is missing");
    check.Problems = problems.Lines();
    check.ProblemCount = problems.Count();
    return check;
  }

  std::vector<GraphNode> nodes(last + 1);
  for (int64_t n = 1; n <= last; ++n) {
    const TrieNode t = DecodeNode(image.data() + NodePosition(n));
    nodes[n] = {t.Child, t.Code(), t.IsLastSibling(), t.IsEndOfWord()};
  }
  if (!user_rules && last < check.NodesInFile && !nodes[last].LastSibling) {
    // A list that runs this far repeats a letter long before.
    nodes[last].LastSibling = true;
  }
  GraphRules rules;
  rules.UserRules = user_rules;
  rules.CapLists = true;
  rules.Alphabet = kCodeAlphabet.data();
  const GraphSummary g = WalkGraph(nodes, rules, &problems);
  check.NodesUsed = g.NodesUsed;
  check.Words = g.Words;
  check.LongestWord = g.LongestWord;
  check.Lists = g.Lists;
  check.SharedLists = g.SharedLists;
  check.TailLists = g.TailLists;
  if (g.LongestWord > kMaxUserWordLength) {
    problems.Add(kLong, "the longest word has " + N(g.LongestWord) +
                            " letters; lookup holds a word to 30, so longer "
                            "words are never found");
  }
  if (static_cast<uint64_t>(std::max(h.WordCount, 0)) != g.Words ||
      h.WordCount < 0) {
    const std::string held = g.Words == std::numeric_limits<uint64_t>::max()
                                 ? std::string("more than can be counted")
                                 : std::to_string(g.Words);
    const std::string says =
        "WordCount says " + CountOf(h.WordCount, "word", "words");
    if (user_rules) {
      problems.Add(kWordCount, says + ", but the trie holds " + held);
    } else {
      check.Notes.push_back(says + ", the trie holds " + held +
                            "; the header of a main dictionary is not read");
    }
  }
  check.Problems = problems.Lines();
  check.ProblemCount = problems.Count();
  return check;
}

Status CheckDictionaryFile(Env* env, const std::string& path, bool user_rules,
                           DictionaryCheck* c) {
  constexpr uint64_t kReach = kHeaderSize + kNodeSize * (uint64_t{2} << 16);
  std::unique_ptr<File> file;
  Status s = env->OpenReadOnly(path, &file);
  if (!s.ok()) return s;
  uint64_t size = 0;
  s = file->GetSize(&size);
  if (!s.ok()) return s;
  // One byte beyond the reach tells a file too long for any dictionary.
  std::vector<uint8_t> image(static_cast<size_t>(std::min(size, kReach + 1)));
  size_t have = 0;
  while (have < image.size()) {
    size_t got = 0;
    s = file->Read(have, image.size() - have, image.data() + have, &got);
    if (!s.ok()) return s;
    if (got == 0) break;
    have += got;
  }
  image.resize(have);
  if (size > have && have < kReach + 1) size = have;  // it shrank meanwhile
  if (image.size() > kReach) image.resize(kReach);
  *c = CheckDictionaryImage(image, user_rules);
  c->FileSize = size;
  if (size > image.size()) {
    ++c->ProblemCount;
    c->Problems.insert(c->Problems.begin(),
                       "the file is " + N(static_cast<int64_t>(size)) +
                           " bytes long, more than any dictionary's nodes "
                           "can reach");
    c->NodesInFile = static_cast<int64_t>((size - kHeaderSize) / kNodeSize);
  }
  return Status::OK();
}

bool CheckOldDictionary(Env* env, const std::string& path,
                        OldDictionaryCheck* check, Status* error) {
  *check = OldDictionaryCheck();
  FileInfo info;
  *error = env->GetFileInfo(path, &info);
  if (!error->ok()) return false;
  check->FileSize = info.Size;
  OldDictionaryReader reader(env);
  reader.InitOldDictionaryReader(nullptr);
  if (!reader.OpenOldDictionary(path, error)) return false;
  int64_t words = 0;
  int64_t longest = 0;
  reader.ForEachOldWord([&](std::string_view word) {
    ++words;
    longest = std::max<int64_t>(longest, static_cast<int64_t>(word.size()));
  });
  check->Words = words;
  check->LongestWord = longest;
  check->LongWords = reader.LastWalk().LongWords;
  check->WorkBoundReached = reader.LastWalk().WorkBoundReached;

  ProblemList problems;
  const OldDictionaryDamage& d = reader.Damage();
  const std::vector<OldDictionary>& listed = reader.Sections();
  if (d.DroppedSections != 0) {
    if (listed.empty()) {
      problems.Add(kHeader, "the file is " + N(info.Size) +
                                " bytes long, too short for a section header");
    } else {
      problems.Add(kHeader,
                   "the file ends inside the header of a further section");
    }
  }

  const int64_t kMax = std::numeric_limits<int64_t>::max();
  int64_t file_end = 0;
  OldSectionNodes section_nodes;
  for (auto it = listed.rbegin(); it != listed.rend(); ++it) {
    OldSectionCheck s;
    s.Start = it->Start;
    if (!reader.ReadOldHeader(*it, &s.Header)) {
      problems.Add(kHeader, "part of the file could not be read");
    }
    s.NodesPresent = it->NodesPresent;
    const int k = static_cast<int>(check->Sections.size()) + 1;
    const std::string prefix = "section " + std::to_string(k) + ": ";
    if (s.Header.NodeCapacity < 0) {
      problems.Add(kHeader, prefix + "NodeCapacity " +
                                N(s.Header.NodeCapacity) + " is negative");
    } else if (s.NodesPresent < s.Header.NodeCapacity) {
      problems.Add(kHeader, prefix + "NodeCapacity " +
                                N(s.Header.NodeCapacity) +
                                " runs past the end of the file, which holds " +
                                N(s.NodesPresent) + " of its nodes");
    }
    if (s.Header.HeaderPosition != s.Start) {
      problems.Add(kHeader, prefix + "HeaderPosition is " +
                                N(s.Header.HeaderPosition) +
                                ", but the header lies at byte " + N(s.Start));
    }
    if (s.NodesPresent == 0) {
      problems.Add(kHeader, prefix + "no nodes, so its root list is missing");
    }
    if (!reader.LoadOldSection(*it, &section_nodes)) {
      problems.Add(kHeader, prefix + "part of its nodes could not be read");
    }
    std::vector<GraphNode> nodes(static_cast<size_t>(s.NodesPresent) + 1);
    for (int32_t n = 1; n <= s.NodesPresent; ++n) {
      const OldNode o = section_nodes.ReadOldNode(n);
      const bool none = o.Child == 0 || o.Child == kOldNoChildMark;
      nodes[n] = {none ? 0u : static_cast<uint32_t>(o.Child), o.LetterCode,
                  o.LastSibling, o.EndOfWord};
    }
    GraphRules rules;
    rules.ReportLinks = false;  // the reader's own findings say those
    rules.Prefix = prefix;
    rules.Alphabet = kOldAlphabet.data();
    s.Graph = WalkGraph(nodes, rules, &problems);
    if (s.Header.Skipped != 0) {
      check->Notes.push_back(prefix +
                             "Skipped is set: its words are not "
                             "walked");
    }
    file_end = std::min(
        kMax, int64_t{s.Start} + kOldHeaderSize + int64_t{3} * s.NodesPresent);
    check->Sections.push_back(s);
  }
  if (d.ReadIncomplete) {
    problems.Add(kHeader, "part of the file could not be read");
  }
  if (d.BadChildren != 0) {
    problems.Add(kChildOutside, N(d.BadChildren) +
                                    " Child numbers point beyond the nodes of "
                                    "their section");
  }
  if (d.LoopingChildren != 0) {
    problems.Add(kCycle, N(d.LoopingChildren) +
                             " Child numbers or lists lead back onto their "
                             "own path (a cycle)");
  }
  if (d.UnendedLists != 0) {
    problems.Add(kUnended, N(d.UnendedLists) +
                               " lists run to the end of their section "
                               "without a LastSibling node");
  }
  if (check->LongWords != 0) {
    check->Notes.push_back(
        Counted(check->LongWords, "word is", "words are") +
        " longer than 30 letters; the walk does not report them, and update "
        "does not move them");
  }
  if (check->WorkBoundReached) {
    check->Notes.push_back(
        "the walk stopped after " + N(kOldWalkWorkBound) +
        " node reads, far more than any real dictionary needs: the file's "
        "lists are shared by so many paths that not every word was counted");
  }
  if (d.CutSections == 0 && d.DroppedSections == 0 &&
      static_cast<int64_t>(info.Size) > file_end && !listed.empty()) {
    check->Notes.push_back(N(static_cast<int64_t>(info.Size) - file_end) +
                           " bytes after the last section are ignored");
  }
  check->Problems = problems.Lines();
  check->ProblemCount = problems.Count();
  return true;
}

}  // namespace lxv
