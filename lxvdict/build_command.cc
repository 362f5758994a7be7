// lxvdict build: a main dictionary, or with --old an older-format one, made
// of a word list and saved whole over OUT.
#include <algorithm>

#include "dictionary/main_builder.h"
#include "lxvdict/suggestion_file.h"
#include "lxvdict/tool.h"
#include "olddict/old_builder.h"
#include "platform/replace_file.h"

namespace lxv {
namespace {

// What either builder made, for the summary line.
struct Built {
  std::string Bytes;
  int32_t NodeCount = 0;
  int32_t WordCount = 0;
  int32_t Duplicates = 0;
  int32_t Possessives = 0;
  int32_t OneLetter = 0;
  int32_t Sections = 0;
};

Status BuildMain(std::vector<std::string> words, Built* built) {
  BuiltMainDictionary main;
  Status s = BuildMainDictionary(std::move(words), kMaxMainNodes, &main);
  built->Bytes = std::move(main.Bytes);
  built->NodeCount = main.NodeCount;
  built->WordCount = main.WordCount;
  built->Duplicates = main.Duplicates;
  built->Possessives = main.Possessives;
  return s;
}

Status BuildOld(const std::vector<std::string>& words, int64_t section_words,
                Built* built) {
  BuiltOldDictionary old;
  Status s = BuildOldDictionary(words, static_cast<int32_t>(section_words),
                                kMaxOldSectionNodes, &old);
  built->Bytes = std::move(old.Bytes);
  built->NodeCount = old.NodeCount;
  built->WordCount = old.WordCount;
  built->Duplicates = old.Duplicates;
  built->OneLetter = old.OneLetter;
  built->Sections = old.Sections;
  return s;
}

bool AcceptMainWord(Tool* tool, const std::string& source, int64_t line,
                    std::string_view text, const std::string& word) {
  for (char c : word) {
    if (c >= '0' && c <= '9') {
      tool->Skip(source, line,
                 Shown(text) +
                     " has a digit, and lookup knows no word "
                     "with one");
      return false;
    }
  }
  for (char c : word) {
    if (!InCodeAlphabet(static_cast<uint8_t>(c))) {
      tool->Skip(source, line,
                 Shown(text) + " holds " +
                     Shown(Cp437ToUtf8(std::string(1, c))) +
                     ", which the dictionary alphabet cannot hold");
      return false;
    }
  }
  if (word.size() > static_cast<size_t>(kMaxUserWordLength)) {
    tool->Skip(source, line,
               Shown(text) +
                   " is longer than 30 characters, and lookup "
                   "looks at 30");
    return false;
  }
  return true;
}

bool AcceptOldWord(Tool* tool, const std::string& source, int64_t line,
                   std::string_view text, const std::string& word) {
  for (char c : word) {
    if (std::find(kOldAlphabet.begin(), kOldAlphabet.begin() + 32, c) ==
        kOldAlphabet.begin() + 32) {
      tool->Skip(source, line,
                 Shown(text) + " holds " +
                     Shown(Cp437ToUtf8(std::string(1, c))) +
                     ", which the older format cannot hold");
      return false;
    }
  }
  if (word.size() > static_cast<size_t>(kMaxOldWordLength)) {
    tool->Skip(source, line,
               Shown(text) +
                   " is longer than 30 characters, which the "
                   "older format's walk does not report");
    return false;
  }
  return true;
}

// The suggestion file beside a main dictionary just written.
int BuildSuggestionFile(Tool* tool, const Options& o,
                        const std::vector<std::string>& spelt,
                        const std::string& main_bytes) {
  const std::string& out = o.Operands[1];
  const std::string frequencies =
      o.Frequencies ? *o.Frequencies : InstalledFrequencyList();
  SuggestionFileSummary written;
  Status s = WriteSuggestionFile(tool->io().env, tool->upcase(), out, spelt,
                                 main_bytes, frequencies, &written);
  if (!s.ok()) {
    return tool->Failed(out + " was written, but not its suggestion file " +
                        written.Path + ": " + ReasonFor(written.Path, s));
  }
  tool->io().out->Write(written.Path + ": suggestions for " +
                        CountOf(written.Words, "word", "words") + ", " +
                        N(written.WithCapital) + " with a capital, " +
                        N(written.WithFrequency) + " with a frequency\n");
  return kExitOk;
}

}  // namespace

int RunBuildCommand(Tool* tool, const Options& o) {
  const ToolStreams& io = tool->io();
  const std::string& list = o.Operands[0];
  const std::string& out = o.Operands[1];
  // An OUT that may not be replaced is refused before the list is read.
  ReplaceTarget target;
  Status replaceable = FindReplaceTarget(io.env, out, &target);
  if (!replaceable.ok()) {
    return tool->Failed("cannot write " + out + ": " +
                        ReasonFor(out, replaceable));
  }
  std::vector<std::string> words;
  std::vector<std::string> spelt;  // main words as the list spells them
  std::string word;
  const bool ok =
      tool->ReadWordList(list, [&](const std::string& source, int64_t line,
                                   std::string_view text, bool too_long) {
        if (!tool->ToCp437(source, line, text, too_long, &word)) return;
        const std::string as_listed = word;
        word = UpcaseString(tool->upcase(), word);
        if (o.Old ? AcceptOldWord(tool, source, line, text, word)
                  : AcceptMainWord(tool, source, line, text, word)) {
          words.push_back(word);
          if (!o.Old) spelt.push_back(as_listed);
        }
      });
  if (!ok) return kExitFailed;

  Built built;
  Status s = o.Old ? BuildOld(words, o.SectionWords.value_or(0), &built)
                   : BuildMain(std::move(words), &built);
  if (!s.ok()) {
    tool->ReportSkipped();
    return tool->Failed("cannot build " + out + ": " + s.message());
  }
  // Written whole over the file found before the list was read
  // (platform/replace_file.h): OUT holds either its old contents or all of
  // the new, stays what it is, and is written only while it is still that
  // file: one that another program replaced or made meanwhile is left as
  // that program made it.
  s = SaveWholeFile(&target,
                    reinterpret_cast<const uint8_t*>(built.Bytes.data()),
                    built.Bytes.size());
  if (s.IsChanged()) {
    tool->ReportSkipped();
    return tool->Failed("cannot write " + out +
                        ": another program replaced, changed or made it "
                        "while the dictionary was built; it is left as it "
                        "is");
  }
  if (!s.ok()) {
    tool->ReportSkipped();
    return tool->Failed("cannot write " + out + ": " + ReasonFor(out, s));
  }
  std::string summary = out + ": " + CountOf(built.WordCount, "word", "words") +
                        " in " + CountOf(built.NodeCount, "node", "nodes");
  if (o.Old) {
    summary += ", " + CountOf(built.Sections, "section", "sections");
  }
  std::vector<std::string> dropped;
  if (built.Duplicates > 0)
    dropped.push_back(N(built.Duplicates) + " repeated");
  if (built.Possessives > 0) {
    dropped.push_back(N(built.Possessives) + " \"'S\" forms of words it holds");
  }
  if (built.OneLetter > 0) {
    // An older-format file could hold them, but the walk of update never
    // reports a word of one letter.
    dropped.push_back(
        N(built.OneLetter) + " of one letter" +
        (o.Old ? ", which the walk of update never reports" : ""));
  }
  if (!dropped.empty()) {
    summary += o.Old ? " (dropped: "
                     : " (dropped, since lookup knows them "
                       "anyway: ";
    for (size_t i = 0; i < dropped.size(); ++i) {
      summary += (i > 0 ? ", " : "") + dropped[i];
    }
    summary += ")";
  }
  io.out->Write(summary + "\n");
  tool->ReportSkipped();
  return o.Old ? kExitOk : BuildSuggestionFile(tool, o, spelt, built.Bytes);
}

}  // namespace lxv
