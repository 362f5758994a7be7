// lxvdict check: the structure of a dictionary file of either format, as a
// summary and every problem; exit code 0 for a sound file, 1 for a damaged
// one.
#include "lxvdict/tool.h"

namespace lxv {
namespace {

// The first line of a header text, for people.
std::string HeaderTitle(const uint8_t* text) {
  std::string title;
  for (int i = 0; i < kHeaderTextSize; ++i) {
    const uint8_t c = text[i];
    if (c == 0x0D || c == 0x0A || c == 0x1A || c == 0) break;
    title.push_back(c < 0x20 || c == 0x7F || c == '"' ? '?'
                                                      : static_cast<char>(c));
  }
  while (!title.empty() && title.back() == ' ') title.pop_back();
  return Cp437ToUtf8(title);
}

int Verdict(Console* out, const std::vector<std::string>& problems,
            int64_t count) {
  for (const std::string& p : problems) out->Write("problem: " + p + "\n");
  if (problems.empty()) {
    out->Write("sound\n");
    return kExitOk;
  }
  out->Write("damaged: " + CountOf(count, "problem", "problems") + "\n");
  return kExitFailed;
}

int CheckOld(Tool* tool, const std::string& path) {
  OldDictionaryCheck c;
  Status s;
  if (!CheckOldDictionary(tool->io().env, path, &c, &s)) {
    return tool->Failed("cannot read " + path + ": " + ReasonFor(path, s));
  }
  Console* out = tool->io().out;
  out->Write(
      path + ": older-format dictionary, " +
      N(static_cast<int64_t>(c.FileSize)) + " bytes, " +
      CountOf(static_cast<int64_t>(c.Sections.size()), "section", "sections") +
      "\n");
  for (size_t i = 0; i < c.Sections.size(); ++i) {
    const OldSectionCheck& sec = c.Sections[i];
    out->Write("section " + N(static_cast<int64_t>(i + 1)) + " at byte " +
               N(sec.Start) + ": \"" +
               HeaderTitle(sec.Header.OldHeaderText.data()) +
               "\", NodeCapacity " + N(sec.Header.NodeCapacity) + ", Skipped " +
               N(sec.Header.Skipped) + ", HeaderPosition " +
               N(sec.Header.HeaderPosition) + "; nodes " + N(sec.NodesPresent) +
               " in the file, " + N(sec.Graph.NodesUsed) + " used; lists " +
               N(sec.Graph.Lists) + "\n");
  }
  out->Write("words: " + N(c.Words) + ", the longest " +
             CountOf(c.LongestWord, "letter", "letters") + "\n");
  for (const std::string& note : c.Notes) out->Write("note: " + note + "\n");
  return Verdict(out, c.Problems, c.ProblemCount);
}

}  // namespace

int RunCheckCommand(Tool* tool, const Options& o) {
  const std::string& path = o.Operands[0];
  if (o.Old) return CheckOld(tool, path);
  const bool user = o.User || IsUserDictionaryName(path);
  DictionaryCheck c;
  Status s = CheckDictionaryFile(tool->io().env, path, user, &c);
  if (!s.ok()) {
    return tool->Failed("cannot read " + path + ": " + ReasonFor(path, s));
  }
  const int64_t size = static_cast<int64_t>(c.FileSize);

  Console* out = tool->io().out;
  out->Write(path + ": checked " + RulesName(user) + ", " +
             CountOf(size, "byte", "bytes") + "\n");
  if (c.HasHeader) {
    const DictionaryHeader& h = c.Header;
    out->Write("header: \"" + HeaderTitle(h.HeaderText.data()) +
               "\", NodeCount " + N(h.NodeCount) + ", NodeCapacity " +
               N(h.NodeCapacity) + ", WordCount " + N(h.WordCount) +
               ", Reserved " + N(h.Reserved) + ", HeaderPosition " +
               N(h.HeaderPosition) + "\n");
    out->Write("nodes: " + N(c.NodesInFile) + " in the file, " +
               N(c.NodesUsed) + " used\n");
    out->Write("words: " + std::to_string(c.Words) + ", the longest " +
               CountOf(c.LongestWord, "letter", "letters") + "\n");
    out->Write("lists: " + N(c.Lists) + ", of them " + N(c.SharedLists) +
               " shared by several parents and " + N(c.TailLists) +
               " in the tail of another list\n");
  }
  for (const std::string& note : c.Notes) out->Write("note: " + note + "\n");
  const int verdict = Verdict(out, c.Problems, c.ProblemCount);
  // A damaged file that reads as a sound older-format dictionary was most
  // likely meant for --old.
  OldDictionaryCheck old;
  if (verdict != kExitOk &&
      CheckOldDictionary(tool->io().env, path, &old, &s) &&
      old.Problems.empty()) {
    out->Write("hint: " + path +
               " is a sound older-format dictionary: lxvdict check --old " +
               path + "\n");
  }
  return verdict;
}

}  // namespace lxv
