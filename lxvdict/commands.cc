// The commands of lxvdict: argument parsing, word lists in and out, and the
// words, check, build and unknown commands on top of the dictionary
// library, the old reader, the builders and the checker.
#include <algorithm>
#include <cstring>
#include <functional>
#include <optional>

#include "dictionary/dictionary.h"
#include "lxvdict/line_reader.h"
#include "lxvdict/tool.h"
#include "olddict/old_dictionary.h"
#include "platform/exit_chain.h"
#include "platform/replace_file.h"
#include "texttables/upcase.h"

namespace lxv {
namespace {

constexpr int kExitOk = 0;
constexpr int kExitFailed = 1;
constexpr int kExitUsage = 2;

constexpr char kUsage[] =
    "Usage: lxvdict words [--old | --user] FILE\n"
    "       lxvdict check [--old | --user] FILE\n"
    "       lxvdict build WORDLIST OUT\n"
    "       lxvdict build --old WORDLIST OUT [--section-words N]\n"
    "       lxvdict unknown DICT [DICT...] < WORDS\n"
    "       lxvdict pipe [-d MAIN] [-p DIR]   (or: lxvdict -a [-d MAIN] ...)\n"
    "       lxvdict --help | --version\n";

constexpr char kHelp[] =
    "\n"
    "Lists, checks and makes the dictionary files of the Lexivore 3.0 kit.\n"
    "\n"
    "  words FILE      every word of a dictionary, one a line, in trie order\n"
    "  words --old FILE\n"
    "                  every word of an older-format dictionary, in the order\n"
    "                  update walks it (last section first)\n"
    "  check FILE      the structure of a dictionary: a summary and every\n"
    "                  problem; exit code 0 for a sound file, 1 for a damaged\n"
    "                  one. VORNE1.USR to VORNE9.USR, and any file given with\n"
    "                  --user, are held to the rules of user dictionaries,\n"
    "                  others to those of a main dictionary, whose header\n"
    "                  the library does not read (its counters are notes);\n"
    "                  --old checks an older-format file\n"
    "  build WORDLIST OUT\n"
    "                  makes a main dictionary (a minimal DAWG) of the words\n"
    "  build --old WORDLIST OUT [--section-words N]\n"
    "                  makes an older-format dictionary, N words a section\n"
    "                  (without N, as many as a section holds)\n"
    "  unknown DICT [DICT...]\n"
    "                  prints the words of standard input that none of the\n"
    "                  dictionaries knows, in input order; the first DICT is\n"
    "                  the main dictionary, the others user dictionaries.\n"
    "                  Each is judged as check judges it: a damaged main\n"
    "                  dictionary is refused, a damaged user one warned of\n"
    "  pipe [-d MAIN] [-p DIR]\n"
    "                  spell-checks text for an editor, speaking the pipe\n"
    "                  protocol of ispell -a (see below)\n"
    "\n"
    "Word lists hold one word a line, in UTF-8; a WORDLIST of - is standard\n"
    "input, and any readable stream serves (a pipe, a FIFO). A word that\n"
    "code page 437 or the dictionary cannot hold is reported with its line\n"
    "number and skipped. OUT is replaced whole, through a new file beside\n"
    "it: a link is followed to the file it names, and mode, owner and group\n"
    "are kept; an OUT that is no regular file, is read-only (0444) or has\n"
    "several names is refused and left as it is.\n"
    "\n"
    "The pipe: MAIN is the main dictionary (default: $LXV_DICTIONARY, else\n"
    "VORNE.DCT in the current directory), DIR the directory of the user\n"
    "dictionaries (default: MAIN's; -p may also name a VORNE<n>.USR there).\n"
    "Every VORNE1.USR to VORNE9.USR there is searched. It prints a version\n"
    "line, then answers each line of text (UTF-8) with one line per word,\n"
    "'*' known, '& WORD N OFFSET: S1, S2, ...' unknown with N suggestions,\n"
    "'# WORD OFFSET' unknown without, OFFSET counting characters from the\n"
    "start of the line as sent, and an empty line. Lines starting with a\n"
    "command: ^TEXT checks TEXT; *WORD and &WORD store WORD in the newest\n"
    "user dictionary at once, as update does (VORNE2.USR and on when it is\n"
    "full); @WORD accepts WORD until the end; # saves; ! no '*' lines; %\n"
    "'*' lines again; ~, +, - and $$ commands are accepted and do nothing\n"
    "(there is no TeX mode). End of input saves and ends with exit code 0.\n"
    "It takes the options that editors pass to ispell: -a (the pipe), -l\n"
    "(print the unknown words of the text, one a line), -v and -vv (print\n"
    "the version line), -d, -p, --encoding=utf-8 or -i utf-8; -m, -B, -C,\n"
    "-S, -t, -n, -T... and other options are ignored. --rank=edits ranks\n"
    "suggestions by the number of edits alone (for comparison; the default\n"
    "--rank=weighted weighs missing, doubled and swapped letters, see\n"
    "bench/README.md).\n"
    "\n"
    "Exit codes: 0 done, 1 failed (check: damaged), 2 usage error.\n";

// Node visits of one listing: far beyond what any real dictionary needs
// (a sound trie costs one visit per letter of its words as a plain trie).
constexpr int64_t kListBudget = int64_t{1} << 27;
constexpr int64_t kDamagedListBase = 4096;
constexpr int64_t kDamagedListPerNode = 32;

std::string N(int64_t v) { return std::to_string(v); }

// Why an operation on path failed, for a message that names path already.
std::string Reason(const std::string& path, const Status& s) {
  return ReasonFor(path, s);
}

// The rules a current-format file is checked by, for messages.
const char* RulesName(bool user) {
  return user ? "as a user dictionary" : "as a main dictionary";
}

// Leading and trailing blanks and tabs and a CR before the line end go.
std::string_view Trim(std::string_view s) {
  while (!s.empty() &&
         (s.back() == '\r' || s.back() == ' ' || s.back() == '\t'))
    s.remove_suffix(1);
  while (!s.empty() && (s.front() == ' ' || s.front() == '\t'))
    s.remove_prefix(1);
  return s;
}

// Text of the input shown in a message: control characters escaped.
std::string Shown(std::string_view utf8) {
  std::string shown = "\"";
  for (char ch : utf8) {
    const uint8_t c = static_cast<uint8_t>(ch);
    if (c < 0x20 || c == 0x7F) {
      static constexpr char kHex[] = "0123456789ABCDEF";
      shown += "\\x";
      shown += kHex[c >> 4];
      shown += kHex[c & 15];
    } else {
      shown += ch;
    }
  }
  return shown + "\"";
}

std::string CharacterName(char32_t c) {
  char text[16];
  std::snprintf(text, sizeof text, "U+%04X", static_cast<unsigned>(c));
  return text;
}

// ---- The command line -------------------------------------------------------

struct Options {
  bool Old = false;
  bool User = false;
  std::optional<int64_t> SectionWords;
  bool Help = false;
  std::vector<std::string> Operands;
};

class Tool {
 public:
  explicit Tool(const ToolStreams& io) : io_(io) { InitUpcaseTable(&upcase_); }

  int Run(const std::vector<std::string>& args) {
    if (args.empty()) return Usage("no command given");
    const std::string& command = args[0];
    if (command == "pipe") {
      const std::vector<std::string> rest(args.begin() + 1, args.end());
      if (std::find(rest.begin(), rest.end(), "--help") == rest.end() &&
          std::find(rest.begin(), rest.end(), "-h") == rest.end()) {
        return RunPipe(rest, io_);
      }
      io_.out->Write(kUsage);
      io_.out->Write(kHelp);
      return kExitOk;
    }
    if (IsIspellCommandLine(args)) return RunPipe(args, io_);
    if (command == "--help" || command == "-h" || command == "help") {
      io_.out->Write(kUsage);
      io_.out->Write(kHelp);
      return kExitOk;
    }
    if (command == "--version") {
      io_.out->Write("lxvdict " LXV_VERSION "\n");
      return kExitOk;
    }
    Options options;
    if (!Parse(command, args, &options)) return kExitUsage;
    if (options.Help) {
      io_.out->Write(kUsage);
      io_.out->Write(kHelp);
      return kExitOk;
    }
    if (command == "words") return Words(options);
    if (command == "check") return Check(options);
    if (command == "build") return Build(options);
    return Unknown(options);
  }

 private:
  int Usage(const std::string& problem) {
    io_.err->Write("lxvdict: " + problem + "\n");
    io_.err->Write(kUsage);
    io_.err->Write("Try 'lxvdict --help' for more.\n");
    return kExitUsage;
  }

  bool Parse(const std::string& command, const std::vector<std::string>& args,
             Options* o) {
    const bool known = command == "words" || command == "check" ||
                       command == "build" || command == "unknown";
    if (!known) {
      Usage("unknown command '" + command + "'");
      return false;
    }
    bool operands_only = false;
    for (size_t i = 1; i < args.size(); ++i) {
      const std::string& a = args[i];
      if (operands_only || a.size() < 2 || a[0] != '-') {
        o->Operands.push_back(a);
      } else if (a == "--") {
        operands_only = true;
      } else if (a == "--help" || a == "-h") {
        o->Help = true;
      } else if (a == "--old" && command != "unknown") {
        o->Old = true;
      } else if (a == "--user" && (command == "words" || command == "check")) {
        o->User = true;
      } else if ((a == "--section-words" ||
                  a.rfind("--section-words=", 0) == 0) &&
                 command == "build") {
        std::string value;
        if (a == "--section-words") {
          if (i + 1 == args.size()) {
            Usage("--section-words needs a number");
            return false;
          }
          value = args[++i];
        } else {
          value = a.substr(std::strlen("--section-words="));
        }
        int64_t n = 0;
        bool digits = !value.empty() && value.size() <= 9;
        for (char c : value) {
          if (c < '0' || c > '9') digits = false;
          if (digits) n = n * 10 + (c - '0');
        }
        if (!digits || n < 1) {
          Usage(
              "--section-words needs a whole number from 1 to 999999999, "
              "not '" +
              value + "'");
          return false;
        }
        o->SectionWords = n;
      } else {
        Usage("unknown option '" + a + "' for " + command);
        return false;
      }
    }
    if (o->Help) return true;
    if (o->Old && o->User) {
      Usage("--old and --user do not go together");
      return false;
    }
    if (o->SectionWords && !o->Old) {
      Usage("--section-words is for build --old");
      return false;
    }
    size_t want_min = 1, want_max = 1;
    if (command == "build") want_min = want_max = 2;
    if (command == "unknown") want_max = SIZE_MAX;
    if (o->Operands.size() < want_min) {
      Usage(command == "build" ? "build needs a word list and an output file"
            : command == "unknown" ? "unknown needs at least one dictionary"
                                   : command + " needs a dictionary file");
      return false;
    }
    if (o->Operands.size() > want_max) {
      Usage("too many arguments for " + command);
      return false;
    }
    return true;
  }

  void Error(const std::string& text) {
    io_.err->Write("lxvdict: " + text + "\n");
  }

  int Failed(const std::string& text) {
    Error(text);
    return kExitFailed;
  }

  // A word of the input that is skipped.
  void Skip(const std::string& source, int64_t line, const std::string& why) {
    ++skipped_;
    Error(source + ":" + N(line) + ": " + why + "; skipped");
  }

  void ReportSkipped() {
    if (skipped_ > 0) {
      Error(N(skipped_) + (skipped_ == 1 ? " word" : " words") + " skipped");
    }
  }

  // Converts a trimmed input line to code page 437; false (reported) when
  // it cannot be.
  bool ToCp437(const std::string& source, int64_t line, std::string_view text,
               bool too_long, std::string* word) {
    if (too_long) {
      Skip(source, line,
           "the line is longer than " + N(kMaxLineBytes) + " bytes");
      return false;
    }
    char32_t offending = 0;
    switch (Utf8ToCp437(text, word, &offending)) {
      case TextError::kOk:
        return true;
      case TextError::kInvalidUtf8:
        Skip(source, line, "not valid UTF-8");
        return false;
      case TextError::kNotInCp437:
        Skip(source, line,
             Shown(text) + " holds " + CharacterName(offending) +
                 ", which code page 437 cannot hold");
        return false;
    }
    return false;
  }

  // Reads a whole word list, one call of take per non-empty line.
  bool ReadWordList(
      const std::string& path,
      const std::function<void(const std::string& source, int64_t line,
                               std::string_view text, bool too_long)>& take) {
    // Read once from the start: a pipe or a FIFO serves as well as a file.
    std::unique_ptr<SequentialFile> file;
    std::string source = path;
    ChunkReader read;
    if (path == "-") {
      source = "standard input";
      read = [this](char* b, size_t n, size_t* got) {
        return io_.in->Read(b, n, got);
      };
    } else {
      Status s = io_.env->OpenSequential(path, &file);
      if (!s.ok()) {
        Error("cannot open " + path + ": " + Reason(path, s));
        return false;
      }
      read = [&file](char* b, size_t n, size_t* got) {
        return file->Read(n, reinterpret_cast<uint8_t*>(b), got);
      };
    }
    LineReader lines(read);
    std::string_view line;
    bool too_long;
    while (lines.Next(&line, &too_long)) {
      std::string_view text = Trim(line);
      if (lines.LineNumber() == 1 && text.substr(0, 3) == "\xEF\xBB\xBF") {
        text = Trim(text.substr(3));  // a byte order mark
      }
      if (text.empty() && !too_long) continue;
      take(source, lines.LineNumber(), text, too_long);
    }
    if (!lines.status().ok()) {
      Error("cannot read " + source + ": " + Reason(source, lines.status()));
      return false;
    }
    return true;
  }

  // ---- build
  // -----------------------------------------------------------------

  int Build(const Options& o) {
    const std::string& list = o.Operands[0];
    const std::string& out = o.Operands[1];
    // An OUT that may not be replaced is refused before the list is read.
    ReplaceTarget target;
    Status replaceable = FindReplaceTarget(io_.env, out, &target);
    if (!replaceable.ok()) {
      return Failed("cannot write " + out + ": " + Reason(out, replaceable));
    }
    std::vector<std::string> words;
    std::string word;
    const bool ok =
        ReadWordList(list, [&](const std::string& source, int64_t line,
                               std::string_view text, bool too_long) {
          if (!ToCp437(source, line, text, too_long, &word)) return;
          word = UpcaseString(upcase_, word);
          if (o.Old ? AcceptOldWord(source, line, text, word)
                    : AcceptMainWord(source, line, text, word)) {
            words.push_back(word);
          }
        });
    if (!ok) return kExitFailed;

    BuiltDictionary built;
    Status s =
        o.Old ? BuildOldDictionary(
                    words, static_cast<int32_t>(o.SectionWords.value_or(0)),
                    kMaxOldSectionNodes, &built)
              : BuildMainDictionary(std::move(words), kMaxMainNodes, &built);
    if (!s.ok()) {
      ReportSkipped();
      return Failed("cannot build " + out + ": " + s.message());
    }
    // Written whole over the file found before the list was read
    // (platform/replace_file.h): OUT holds either its old contents or all of
    // the new, stays what it is, and is written only while it is still
    // that file: one that another program replaced or changed meanwhile is
    // left as that program made it.
    s = SaveWholeFile(&target,
                      reinterpret_cast<const uint8_t*>(built.Bytes.data()),
                      built.Bytes.size());
    if (s.IsChanged()) {
      ReportSkipped();
      return Failed("cannot write " + out +
                    ": another program replaced, changed or made it while "
                    "the dictionary was built; it is left as it is");
    }
    if (!s.ok()) {
      ReportSkipped();
      return Failed("cannot write " + out + ": " + Reason(out, s));
    }
    std::string summary = out + ": " +
                          CountOf(built.WordCount, "word", "words") + " in " +
                          CountOf(built.NodeCount, "node", "nodes");
    if (o.Old) {
      summary += ", " + CountOf(built.Sections, "section", "sections");
    }
    std::vector<std::string> dropped;
    if (built.Duplicates > 0)
      dropped.push_back(N(built.Duplicates) + " repeated");
    if (built.Possessives > 0) {
      dropped.push_back(N(built.Possessives) +
                        " \"'S\" forms of words it holds");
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
    io_.out->Write(summary + "\n");
    ReportSkipped();
    return kExitOk;
  }

  bool AcceptMainWord(const std::string& source, int64_t line,
                      std::string_view text, const std::string& word) {
    for (char c : word) {
      if (c >= '0' && c <= '9') {
        Skip(source, line,
             Shown(text) +
                 " has a digit, and lookup knows no word "
                 "with one");
        return false;
      }
    }
    for (char c : word) {
      if (!InCodeAlphabet(static_cast<uint8_t>(c))) {
        Skip(source, line,
             Shown(text) + " holds " + Shown(Cp437ToUtf8(std::string(1, c))) +
                 ", which the dictionary alphabet cannot hold");
        return false;
      }
    }
    if (word.size() > static_cast<size_t>(kMaxUserWordLength)) {
      Skip(source, line,
           Shown(text) +
               " is longer than 30 characters, and lookup "
               "looks at 30");
      return false;
    }
    return true;
  }

  bool AcceptOldWord(const std::string& source, int64_t line,
                     std::string_view text, const std::string& word) {
    for (char c : word) {
      if (std::find(kOldAlphabet.begin(), kOldAlphabet.begin() + 32, c) ==
          kOldAlphabet.begin() + 32) {
        Skip(source, line,
             Shown(text) + " holds " + Shown(Cp437ToUtf8(std::string(1, c))) +
                 ", which the older format cannot hold");
        return false;
      }
    }
    if (word.size() > static_cast<size_t>(kMaxOldWordLength)) {
      Skip(source, line,
           Shown(text) +
               " is longer than 30 characters, which the "
               "older format's walk does not report");
      return false;
    }
    return true;
  }

  // ---- opening dictionaries -------------------------------------------------

  void StartLibrary() {
    InitDictionaryLibrary(&lib_, io_.env, &upcase_, &exits_);
  }

  // ---- words
  // -----------------------------------------------------------------

  int Words(const Options& o) {
    const std::string& path = o.Operands[0];
    if (o.Old) return OldWords(path);
    const bool user = o.User || IsUserDictionaryName(path);
    StartLibrary();
    Status s;
    const bool opened = user ? OpenUserDictionaryReadOnly(&lib_, path, &s)
                             : OpenDictionary(&lib_, path, true, &s);
    if (!opened) return Failed("cannot open " + path + ": " + Reason(path, s));
    Dictionary* d = DictionaryAt(&lib_, 0);
    DictionaryCheck check;
    s = CheckFile(path, user, &check);
    if (!s.ok()) return Failed("cannot read " + path + ": " + Reason(path, s));
    // A sound trie is listed whole; a damaged one only as far as a sound
    // trie of its size could lead.
    const int64_t budget =
        check.Sound()
            ? kListBudget
            : kDamagedListBase +
                  kDamagedListPerNode *
                      std::min<int64_t>(check.NodesInFile, int64_t{1} << 17);

    Lister lister{this, d, !user, budget, false, {}, {}};
    lister.Walk(1);
    CloseAllDictionaries(&lib_);
    if (lister.stopped) {
      return Failed(path + ": listing stopped after " + N(budget) +
                    " nodes; the trie leads to more words than a dictionary " +
                    "of its size holds (see lxvdict check)");
    }
    if (!check.Sound()) {
      return Failed("warning: " + path + " is damaged " + RulesName(user) +
                    " (lxvdict check tells how); the words listed are those "
                    "its trie leads to");
    }
    return kExitOk;
  }

  // Lists words depth-first through ReadNode: a word where it ends, then
  // the longer words below it. A child list that lies back on the path is
  // not entered, and nothing below a 30th letter.
  struct Lister {
    Tool* tool;
    Dictionary* d;
    bool main_rules;  // Child 65000 is a node, not a free slot
    int64_t budget;
    bool stopped;
    std::string prefix;
    std::string line;
    int64_t first[kMaxUserWordLength] = {};
    int64_t reached[kMaxUserWordLength] = {};

    void Walk(int64_t start) {
      const size_t depth = prefix.size();
      first[depth] = start;
      for (int64_t i = start; i < start + kMaxListNodes; ++i) {
        if (budget-- == 0) {
          stopped = true;
          return;
        }
        TrieNode node;
        if (!ReadNode(&tool->lib_, d, i, &node)) return;
        reached[depth] = i;
        prefix.push_back(static_cast<char>(CodeAlphabet(node.CodeByte)));
        if (node.IsEndOfWord()) {
          line.clear();
          AppendCp437AsUtf8(prefix, &line);
          line.push_back('\n');
          tool->io_.out->Write(line);
        }
        const bool has_child =
            node.Child != 0 && (main_rules || node.Child != kFreeNodeMark);
        if (has_child &&
            prefix.size() < static_cast<size_t>(kMaxUserWordLength) &&
            !OnPath(node.Child, depth)) {
          Walk(node.Child);
        }
        prefix.pop_back();
        if (node.IsLastSibling() || stopped) return;
      }
    }

    bool OnPath(int64_t list, size_t depth) const {
      for (size_t k = 0; k <= depth; ++k) {
        if (first[k] <= list && list <= reached[k]) return true;
      }
      return false;
    }
  };

  int OldWords(const std::string& path) {
    OldDictionaryReader reader(io_.env);
    reader.InitOldDictionaryReader(nullptr);  // closed with the reader
    Status s;
    if (!reader.OpenOldDictionary(path, &s)) {
      return Failed("cannot open " + path + ": " + Reason(path, s));
    }
    std::string line;
    reader.ForEachOldWord([&](std::string_view word) {
      line.clear();
      AppendCp437AsUtf8(word, &line);
      line.push_back('\n');
      io_.out->Write(line);
    });
    const bool damaged = reader.IsDamaged();
    const OldWalkLimits limits = reader.LastWalk();
    reader.CloseOldDictionary();
    if (limits.LongWords > 0) {
      Error("note: " + path + " holds " +
            CountOf(limits.LongWords, "word", "words") +
            " longer than 30 letters, not listed: update does not move them");
    }
    if (limits.WorkBoundReached) {
      Error("warning: " + path + ": the walk stopped after " +
            N(kOldWalkWorkBound) +
            " node reads, far more than any real dictionary needs; the "
            "words listed are those read until then");
    }
    if (damaged) {
      Error("warning: " + path +
            " is damaged (lxvdict check --old tells how); the words "
            "listed are those the walk could reach");
    }
    return damaged || limits.WorkBoundReached ? kExitFailed : kExitOk;
  }

  // ---- check
  // -----------------------------------------------------------------

  int Check(const Options& o) {
    const std::string& path = o.Operands[0];
    if (o.Old) return CheckOld(path);
    const bool user = o.User || IsUserDictionaryName(path);
    DictionaryCheck c;
    Status s = CheckFile(path, user, &c);
    if (!s.ok()) return Failed("cannot read " + path + ": " + Reason(path, s));
    const int64_t size = static_cast<int64_t>(c.FileSize);

    Console* out = io_.out;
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
    return Verdict(c.Problems, c.ProblemCount);
  }

  // Checks a current-format file. Only its start is read: a file longer
  // than any dictionary's nodes can reach is damaged for that alone.
  Status CheckFile(const std::string& path, bool user, DictionaryCheck* c) {
    return CheckDictionaryFile(io_.env, path, user, c);
  }

  int Verdict(const std::vector<std::string>& problems, int64_t count) {
    for (const std::string& p : problems) {
      io_.out->Write("problem: " + p + "\n");
    }
    if (problems.empty()) {
      io_.out->Write("sound\n");
      return kExitOk;
    }
    io_.out->Write("damaged: " + N(count) +
                   (count == 1 ? " problem\n" : " problems\n"));
    return kExitFailed;
  }

  // The first line of a header text, for people.
  static std::string HeaderTitle(const uint8_t* text) {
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

  int CheckOld(const std::string& path) {
    OldDictionaryCheck c;
    Status s;
    if (!CheckOldDictionary(io_.env, path, &c, &s)) {
      return Failed("cannot read " + path + ": " + Reason(path, s));
    }
    Console* out = io_.out;
    out->Write(path + ": older-format dictionary, " +
               N(static_cast<int64_t>(c.FileSize)) + " bytes, " +
               N(static_cast<int64_t>(c.Sections.size())) +
               (c.Sections.size() == 1 ? " section\n" : " sections\n"));
    for (size_t i = 0; i < c.Sections.size(); ++i) {
      const OldSectionCheck& sec = c.Sections[i];
      out->Write(
          "section " + N(static_cast<int64_t>(i + 1)) + " at byte " +
          N(sec.Start) + ": \"" + HeaderTitle(sec.Header.OldHeaderText.data()) +
          "\", NodeCapacity " + N(sec.Header.NodeCapacity) + ", Skipped " +
          N(sec.Header.Skipped) + ", HeaderPosition " +
          N(sec.Header.HeaderPosition) + "; nodes " + N(sec.NodesPresent) +
          " in the file, " + N(sec.Graph.NodesUsed) + " used; lists " +
          N(sec.Graph.Lists) + "\n");
    }
    out->Write("words: " + N(c.Words) + ", the longest " +
               CountOf(c.LongestWord, "letter", "letters") + "\n");
    for (const std::string& note : c.Notes) out->Write("note: " + note + "\n");
    return Verdict(c.Problems, c.ProblemCount);
  }

  // ---- unknown
  // ---------------------------------------------------------------

  int Unknown(const Options& o) {
    StartLibrary();
    for (size_t i = 0; i < o.Operands.size(); ++i) {
      const std::string& path = o.Operands[i];
      Status s;
      const bool opened = i == 0 ? OpenDictionary(&lib_, path, true, &s)
                                 : OpenUserDictionaryReadOnly(&lib_, path, &s);
      if (!opened) {
        return Failed("cannot open " + path + ": " + Reason(path, s));
      }
      // Each file is judged as check judges it, by its name.
      const bool user = IsUserDictionaryName(path);
      DictionaryCheck check;
      s = CheckFile(path, user, &check);
      if (!s.ok()) {
        return Failed("cannot read " + path + ": " + Reason(path, s));
      }
      if (check.Sound()) continue;
      const std::string damaged = path + " is damaged " + RulesName(user) +
                                  " (lxvdict check tells how)";
      // Lookup in a main dictionary that is no dictionary at all would
      // answer nonsense.
      if (i == 0) return Failed(damaged + "; no word was looked up");
      Error("warning: " + damaged +
            "; it is searched as far as its lists "
            "lead");
    }
    LineReader lines([this](char* b, size_t n, size_t* got) {
      return io_.in->Read(b, n, got);
    });
    const std::string source = "standard input";
    // Word lists are mostly sorted: neighbours share their prefixes.
    LookupTrail trail(&lib_);
    std::string word;
    std::string_view line;
    bool too_long;
    while (lines.Next(&line, &too_long)) {
      std::string_view text = Trim(line);
      if (lines.LineNumber() == 1 && text.substr(0, 3) == "\xEF\xBB\xBF") {
        text = Trim(text.substr(3));
      }
      if (text.empty() && !too_long) continue;
      if (!ToCp437(source, lines.LineNumber(), text, too_long, &word)) continue;
      if (!trail.IsKnownWord(word)) {
        io_.out->Write(text);
        io_.out->Write("\n");
      }
    }
    CloseAllDictionaries(&lib_);
    ReportSkipped();
    if (!lines.status().ok()) {
      return Failed("cannot read standard input: " + lines.status().ToString());
    }
    return kExitOk;
  }

  ToolStreams io_;
  UpcaseTable upcase_{};
  // The exit chain is destroyed first, so that its step (closing every
  // dictionary) runs while the library still exists.
  DictionaryLibrary lib_;
  ExitChain exits_;
  int64_t skipped_ = 0;
};

}  // namespace

int RunLxvdict(const std::vector<std::string>& args, const ToolStreams& io) {
  Tool tool(io);
  return tool.Run(args);
}

}  // namespace lxv
