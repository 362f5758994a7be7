// The checks of whole dictionary files, for `lxvdict check`, `unknown` and
// the pipe: a current-format image by the rules the library reads it by,
// and an older-format file through the old reader.
#include "lxvdict/check.h"

#include <algorithm>
#include <limits>
#include <memory>

#include "dictionary/dictionary.h"

namespace lxv {
namespace {

// Nodes beyond this are reached by no Child (16 bits) and only by a list
// that runs on for far longer than 64 distinct letters allow.
constexpr int64_t kMaxCheckedNodes = 2 * 65536;

}  // namespace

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

  ImageGraph nodes;
  nodes.At = image.data() + kNodeBase;
  nodes.Count = last;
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
  const std::vector<OldSection>& listed = reader.Sections();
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
    GraphNodes nodes;
    nodes.Nodes.resize(static_cast<size_t>(s.NodesPresent) + 1);
    for (int32_t n = 1; n <= s.NodesPresent; ++n) {
      const OldNode o = section_nodes.ReadOldNode(n);
      const bool none = o.Child == 0 || o.Child == kOldNoChildMark;
      nodes.Nodes[n] = {none ? 0u : static_cast<uint32_t>(o.Child),
                        o.LetterCode, o.LastSibling, o.EndOfWord};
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
        CountOf(check->LongWords, "word is", "words are") +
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
