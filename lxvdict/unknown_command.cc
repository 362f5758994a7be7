// lxvdict unknown: the words of standard input that none of the
// dictionaries knows, in input order; the first dictionary is the main one,
// the others user dictionaries.
#include <utility>

#include "lxvdict/tool.h"

namespace lxv {

int RunUnknownCommand(Tool* tool, const Options& o) {
  const ToolStreams& io = tool->io();
  DictionaryLibrary* lib = tool->StartLibrary();
  for (size_t i = 0; i < o.Operands.size(); ++i) {
    const std::string& path = o.Operands[i];
    Status s;
    const bool opened = i == 0 ? OpenDictionary(lib, path, true, &s)
                               : OpenUserDictionaryReadOnly(lib, path, &s);
    if (!opened) {
      return tool->Failed("cannot open " + path + ": " + ReasonFor(path, s));
    }
    // Each file is judged as check judges it, by its name.
    const bool user = IsUserDictionaryName(path);
    DictionaryCheck check;
    s = CheckDictionaryFile(io.env, path, user, &check);
    if (!s.ok()) {
      return tool->Failed("cannot read " + path + ": " + ReasonFor(path, s));
    }
    if (check.Sound()) continue;
    const std::string damaged =
        path + " is damaged " + RulesName(user) + " (lxvdict check tells how)";
    // Lookup in a main dictionary that is no dictionary at all would
    // answer nonsense.
    if (i == 0) return tool->Failed(damaged + "; no word was looked up");
    tool->Error("warning: " + damaged +
                "; it is searched as far as its lists "
                "lead");
  }
  LineReader lines(
      [&io](char* b, size_t n, size_t* got) { return io.in->Read(b, n, got); });
  // Word lists are mostly sorted: the main dictionary answers most words
  // from the lists it found for the letters they share with the word
  // before, IsKnownWord the rest.
  MainDictionaryLookup main(lib);
  std::string word;
  std::string before;
  ForEachWordLine(
      &lines, "standard input",
      [&](const std::string& source, int64_t line, std::string_view text,
          bool too_long) {
        if (!tool->ToCp437(source, line, text, too_long, &word)) {
          return;
        }
        size_t shared = 0;
        while (shared < word.size() && shared < before.size() &&
               word[shared] == before[shared]) {
          ++shared;
        }
        if (!main.KnownByMain(word, shared) && !IsKnownWord(lib, word)) {
          io.out->Write(text);
          io.out->Write("\n");
        }
        std::swap(word, before);
      });
  CloseAllDictionaries(lib);
  tool->ReportSkipped();
  if (!lines.status().ok()) {
    return tool->Failed("cannot read standard input: " +
                        lines.status().ToString());
  }
  return kExitOk;
}

}  // namespace lxv
