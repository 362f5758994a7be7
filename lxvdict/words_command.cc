// lxvdict words: every word of a dictionary, one a line, in trie order; with
// --old every word of an older-format dictionary in the order update walks
// it.
#include <algorithm>

#include "lxvdict/tool.h"
#include "olddict/old_dictionary.h"

namespace lxv {
namespace {

// Node visits of one listing: far beyond what any real dictionary needs
// (a sound trie costs one visit per letter of its words as a plain trie).
constexpr int64_t kListBudget = int64_t{1} << 27;
constexpr int64_t kDamagedListBase = 4096;
constexpr int64_t kDamagedListPerNode = 32;

// Writes a word of code page 437 as a line of UTF-8.
class LineWriter {
 public:
  explicit LineWriter(Console* out) : out_(out) {}
  void operator()(std::string_view word) {
    line_.clear();
    AppendCp437AsUtf8(word, &line_);
    line_.push_back('\n');
    out_->Write(line_);
  }

 private:
  Console* out_;
  std::string line_;
};

int OldWords(Tool* tool, const std::string& path) {
  OldDictionaryReader reader(tool->io().env);
  reader.InitOldDictionaryReader(nullptr);  // closed with the reader
  Status s;
  if (!reader.OpenOldDictionary(path, &s)) {
    return tool->Failed("cannot open " + path + ": " + ReasonFor(path, s));
  }
  LineWriter write(tool->io().out);
  reader.ForEachOldWord([&write](std::string_view word) { write(word); });
  const bool damaged = reader.IsDamaged();
  const OldWalkLimits limits = reader.LastWalk();
  reader.CloseOldDictionary();
  if (limits.LongWords > 0) {
    tool->Error(
        "note: " + path + " holds " +
        CountOf(limits.LongWords, "word", "words") +
        " longer than 30 letters, not listed: update does not move them");
  }
  if (limits.WorkBoundReached) {
    tool->Error("warning: " + path + ": the walk stopped after " +
                N(kOldWalkWorkBound) +
                " node reads, far more than any real dictionary needs; the "
                "words listed are those read until then");
  }
  if (damaged) {
    tool->Error("warning: " + path +
                " is damaged (lxvdict check --old tells how); the words "
                "listed are those the walk could reach");
  }
  return damaged || limits.WorkBoundReached ? kExitFailed : kExitOk;
}

}  // namespace

int RunWordsCommand(Tool* tool, const Options& o) {
  const std::string& path = o.Operands[0];
  if (o.Old) return OldWords(tool, path);
  const bool user = o.User || IsUserDictionaryName(path);
  DictionaryLibrary* lib = tool->StartLibrary();
  Status s;
  const bool opened = user ? OpenUserDictionaryReadOnly(lib, path, &s)
                           : OpenDictionary(lib, path, true, &s);
  if (!opened) {
    return tool->Failed("cannot open " + path + ": " + ReasonFor(path, s));
  }
  Dictionary* d = DictionaryAt(lib, 0);
  DictionaryCheck check;
  s = CheckDictionaryFile(tool->io().env, path, user, &check);
  if (!s.ok()) {
    return tool->Failed("cannot read " + path + ": " + ReasonFor(path, s));
  }
  // A sound trie is listed whole; a damaged one only as far as a sound
  // trie of its size could lead.
  const int64_t budget =
      check.Sound()
          ? kListBudget
          : kDamagedListBase +
                kDamagedListPerNode *
                    std::min<int64_t>(check.NodesInFile, int64_t{1} << 17);
  LineWriter write(tool->io().out);
  const bool whole = VisitWords(
      lib, d, budget, [&write](std::string_view word) { write(word); });
  CloseAllDictionaries(lib);
  if (!whole) {
    return tool->Failed(
        path + ": listing stopped after " + N(budget) +
        " nodes; the trie leads to more words than a dictionary " +
        "of its size holds (see lxvdict check)");
  }
  if (!check.Sound()) {
    return tool->Failed("warning: " + path + " is damaged " + RulesName(user) +
                        " (lxvdict check tells how); the words listed are "
                        "those its trie leads to");
  }
  return kExitOk;
}

}  // namespace lxv
