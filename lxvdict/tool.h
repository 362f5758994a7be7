// The core that lxvdict's commands share: the exit codes, the options of
// the command line, messages, word lists read line by line, and the
// dictionary library of a run. Each command lives in a file of its own
// (words_command.cc, check_command.cc, build_command.cc,
// unknown_command.cc, import_command.cc, export_command.cc, pipe.cc,
// lsp_command.cc, dicts_command.cc); tool.cc reads the command line, turns
// dictionary names into paths and calls the command.
#ifndef LXV_LXVDICT_TOOL_H_
#define LXV_LXVDICT_TOOL_H_

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "dictionary/dictionary.h"
#include "dictionary/places.h"
#include "lxvdict/check.h"
#include "lxvdict/line_reader.h"
#include "lxvdict/lxvdict.h"
#include "platform/exit_chain.h"
#include "texttables/upcase.h"

namespace lxv {

// The exit codes of every command, the pipe's included.
constexpr int kExitOk = 0;      // done; check: the file is sound
constexpr int kExitFailed = 1;  // failed; check: the file is damaged
constexpr int kExitUsage = 2;   // a usage error

// The options of words, check, build and unknown.
struct Options {
  bool Old = false;
  bool User = false;
  std::optional<int64_t> SectionWords;
  std::optional<std::string> Frequencies;  // build: the frequency list
  bool Help = false;
  std::vector<std::string> Operands;
};

// One line of a word list that holds something: its source ("standard
// input" or the path), its number, its text without surrounding blanks, and
// whether the line was longer than kMaxLineBytes and is given cut.
using WordLineVisitor =
    std::function<void(const std::string& source, int64_t line,
                       std::string_view text, bool too_long)>;

// The word of a line: TrimLine's, and on the first line without a byte
// order mark.
inline std::string_view WordOfLine(std::string_view line, bool first) {
  std::string_view text = TrimLine(line);
  if (first && text.substr(0, 3) == "\xEF\xBB\xBF")
    text = TrimLine(text.substr(3));
  return text;
}

// Calls visit (a WordLineVisitor, or any callable of its arguments) for
// every line of lines that holds something, as WordOfLine gives it.
template <typename Visitor>
void ForEachWordLine(LineReader* lines, const std::string& source,
                     Visitor&& visit) {
  std::string_view line;
  bool too_long;
  while (lines->Next(&line, &too_long)) {
    const std::string_view text = WordOfLine(line, lines->LineNumber() == 1);
    if (text.empty() && !too_long) continue;
    visit(source, lines->LineNumber(), text, too_long);
  }
}

// What the commands share while one runs.
class Tool {
 public:
  explicit Tool(const ToolStreams& io);
  Tool(const Tool&) = delete;
  Tool& operator=(const Tool&) = delete;

  const ToolStreams& io() const { return io_; }
  const UpcaseTable& upcase() const { return upcase_; }

  // Starts the dictionary library of the run and returns it; the exit
  // chain closes every dictionary when the tool ends.
  DictionaryLibrary* StartLibrary();
  DictionaryLibrary* lib() { return &lib_; }

  // Writes "lxvdict: TEXT" on the error stream.
  void Error(const std::string& text);
  // Error(text), and kExitFailed.
  int Failed(const std::string& text);
  // The problem, the usage lines and a pointer to --help on the error
  // stream, and kExitUsage.
  int Usage(const std::string& problem);

  // A word of the input that is skipped: "SOURCE:LINE: WHY; skipped".
  void Skip(const std::string& source, int64_t line, const std::string& why);
  // "N words skipped", when any was.
  void ReportSkipped();
  // Converts a line's text to code page 437; false (reported through Skip)
  // when it cannot be, or when the line was cut.
  bool ToCp437(const std::string& source, int64_t line, std::string_view text,
               bool too_long, std::string* word);
  // Reads a whole word list once from the start (a pipe or a FIFO serves as
  // well as a file; "-" is standard input) through ForEachWordLine. False,
  // reported, when it cannot be opened or read.
  bool ReadWordList(const std::string& path, const WordLineVisitor& visit);

 private:
  ToolStreams io_;
  UpcaseTable upcase_{};
  // The exit chain is destroyed first, so that its step (closing every
  // dictionary) runs while the library still exists.
  DictionaryLibrary lib_;
  ExitChain exits_;
  int64_t skipped_ = 0;
};

// The value of the option at args[*i] that takes one (such as -d):
// attached (-dMAIN) or the next argument (-d MAIN), *i then moving on to
// it. False when there is none.
bool OptionValue(const std::vector<std::string>& args, size_t* i,
                 std::string* value);

// ---- Messages
// ----------------------------------------------------------------

// The rules a current-format file is checked by, for messages.
const char* RulesName(bool user);
// Text of the input shown in a message: quoted, control characters escaped.
std::string Shown(std::string_view utf8);

// ---- The commands, each given its options once they are parsed ------------

int RunWordsCommand(Tool* tool, const Options& options);
int RunCheckCommand(Tool* tool, const Options& options);
int RunBuildCommand(Tool* tool, const Options& options);
int RunUnknownCommand(Tool* tool, const Options& options);
int RunDictsCommand(Tool* tool);

// import and export take options of their own: args are the arguments after
// the command's name.
int RunImportCommand(Tool* tool, const std::vector<std::string>& args);
int RunExportCommand(Tool* tool, const std::vector<std::string>& args);

// The ispell-compatible pipe (lxvdict pipe, lxvdict -a) and list mode
// (lxvdict -l): args are the arguments after "pipe", or all of them when
// the program was called with ispell's options. Returns the exit code.
int RunPipe(const std::vector<std::string>& args, const ToolStreams& io);

// The language server (lxvdict lsp): args are the arguments after "lsp".
// Returns the exit code: 0 after shutdown and exit, 1 without shutdown.
int RunLsp(const std::vector<std::string>& args, const ToolStreams& io);

// True when args call the pipe by ispell's options rather than a command.
bool IsIspellCommandLine(const std::vector<std::string>& args);

}  // namespace lxv

#endif  // LXV_LXVDICT_TOOL_H_
