// lxvdict pipe: the pipe protocol of ispell -a, through which editors
// check text, on the dictionary library: lookup by IsKnownWord,
// suggestions by the trie walk of suggest.h, new words by AddUserWord.
#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <set>

#include "dictionary/dictionary.h"
#include "lxvdict/line_reader.h"
#include "lxvdict/suggest.h"
#include "lxvdict/tool.h"
#include "platform/dos_path.h"
#include "platform/exit_chain.h"
#include "texttables/upcase.h"

namespace lxv {
namespace {

// Editors read the version from this line: the protocol's version, then
// what really answers.
constexpr char kBanner[] =
    "@(#) International Ispell Version 3.1.20 (but really lxvdict " LXV_VERSION
    ")";

struct PipeOptions {
  std::string Main;
  std::string UserDirectory;
  bool HaveUserDirectory = false;
  bool List = false;     // -l: the unknown words, one a line
  bool Version = false;  // -v, -vv
  SuggestOptions Suggest;
};

bool IsUtf8Name(std::string name) {
  for (char& c : name) c = static_cast<char>(std::tolower(c));
  return name == "utf-8" || name == "utf8";
}

// One character of a line of text: its code page 437 byte (0 for one that
// code page 437 cannot hold or that is not valid UTF-8) and where its bytes
// start.
struct TextChar {
  uint8_t Byte = 0;
  size_t Start = 0;
};

// Decodes UTF-8 one character at a time; a byte that starts no valid
// character is a character of its own.
void DecodeLine(std::string_view text, std::vector<TextChar>* chars) {
  chars->clear();
  size_t i = 0;
  std::string one;
  while (i < text.size()) {
    const uint8_t lead = static_cast<uint8_t>(text[i]);
    TextChar c;
    c.Start = i;
    if (lead < 0x80) {
      c.Byte = lead;
      chars->push_back(c);
      ++i;
      continue;
    }
    size_t length = lead >= 0xF0 ? 4 : lead >= 0xE0 ? 3 : lead >= 0xC0 ? 2 : 1;
    if (length > text.size() - i) length = 1;
    for (size_t k = 1; k < length; ++k) {
      if ((static_cast<uint8_t>(text[i + k]) & 0xC0) != 0x80) length = 1;
    }
    if (length > 1) {
      // Overlong forms, surrogates and the like are invalid too.
      const TextError e = Utf8ToCp437(text.substr(i, length), &one);
      if (e == TextError::kOk) c.Byte = static_cast<uint8_t>(one[0]);
      if (e == TextError::kInvalidUtf8) length = 1;
    }
    chars->push_back(c);
    i += length;
  }
}

class Pipe {
 public:
  explicit Pipe(const ToolStreams& io) : io_(io) { InitUpcaseTable(&upcase_); }

  int Run(const std::vector<std::string>& args) {
    PipeOptions o;
    if (!Parse(args, &o)) return kExitUsage;
    if (o.Version) {
      io_.out->Write(std::string(kBanner) + "\n");
      return kExitOk;
    }
    list_ = o.List;
    suggest_ = o.Suggest;
    main_ = o.Main;
    directory_ = o.HaveUserDirectory ? o.UserDirectory : DirectoryOf(main_);
    InitDictionaryLibrary(&lib_, io_.env, &upcase_, &exits_);
    if (!OpenAll()) return kExitFailed;
    if (!list_) io_.out->Write(std::string(kBanner) + "\n");

    // Answers are sent whenever the input has no more lines ready, so that
    // an editor waiting for them gets them.
    LineReader lines([this](char* b, size_t n, size_t* got) {
      io_.out->Flush();
      return io_.in->Read(b, n, got);
    });
    std::string_view line;
    bool too_long = false;
    while (!broken_ && lines.Next(&line, &too_long)) {
      if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
      if (too_long) {
        Error("line " + std::to_string(lines.LineNumber()) +
              " is longer than " + std::to_string(kMaxLineBytes) +
              " bytes; only its start is checked");
      }
      cut_ = too_long;
      if (list_) {
        CheckText(line, 0);
      } else {
        Command(line);
      }
    }
    int code = broken_ ? kExitFailed : kExitOk;
    if (!lines.status().ok()) {
      Error("cannot read standard input: " + lines.status().ToString());
      code = kExitFailed;
    }
    const int64_t pending = PendingWordCount(&lib_);
    Status closed = CloseAllDictionaries(&lib_);
    if (!closed.ok()) {
      Error(std::to_string(pending) +
            " added words were not saved: " + closed.ToString());
      code = kExitFailed;
    }
    return code;
  }

 private:
  void Error(const std::string& text) {
    io_.err->Write("lxvdict: " + text + "\n");
    io_.err->Flush();
  }

  bool Usage(const std::string& problem) {
    Error(problem);
    io_.err->Write(
        "Usage: lxvdict pipe [-d MAIN] [-p DIR]\n"
        "Try 'lxvdict --help' for more.\n");
    return false;
  }

  // ispell's options: those that take a value take it attached or as the
  // next argument; options that change nothing here are passed over.
  bool Parse(const std::vector<std::string>& args, PipeOptions* o) {
    o->Main = DefaultMainDictionary();
    for (size_t i = 0; i < args.size(); ++i) {
      const std::string& a = args[i];
      auto value = [&](std::string* out) {
        if (a.size() > 2) {
          *out = a.substr(2);
          return true;
        }
        if (i + 1 == args.size()) return Usage(a + " needs a value");
        *out = args[++i];
        return true;
      };
      std::string v;
      if (a == "-a") {
        // the pipe is the default
      } else if (a == "-l") {
        o->List = true;
      } else if (a == "-v" || a == "-vv") {
        o->Version = true;
      } else if (a.rfind("-d", 0) == 0) {
        if (!value(&o->Main)) return false;
      } else if (a.rfind("-p", 0) == 0) {
        if (!value(&v)) return false;
        std::string problem;
        if (!UserDirectoryOf(io_.env, v, &o->UserDirectory, &problem)) {
          return Usage(problem);
        }
        o->HaveUserDirectory = true;
      } else if (a.rfind("--encoding=", 0) == 0 || a == "--encoding" ||
                 a.rfind("-i", 0) == 0) {
        if (a.rfind("--encoding=", 0) == 0) {
          v = a.substr(std::strlen("--encoding="));
        } else if (a == "--encoding") {
          if (i + 1 == args.size()) return Usage(a + " needs a value");
          v = args[++i];
        } else if (!value(&v)) {
          return false;
        }
        if (!IsUtf8Name(v)) {
          return Usage("the pipe speaks UTF-8 only, not '" + v + "'");
        }
      } else if (a == "--rank=edits") {
        o->Suggest.Ranking = SuggestRanking::kEdits;
      } else if (a == "--rank=weighted") {
        o->Suggest.Ranking = SuggestRanking::kWeighted;
      } else if (a == "-h" || a == "--help") {
        return Usage("the pipe's options");
      } else if (a.rfind("-T", 0) == 0 || a.rfind("-w", 0) == 0 ||
                 a.rfind("-W", 0) == 0 || a.rfind("-L", 0) == 0 ||
                 a.rfind("-f", 0) == 0) {
        // a formatter type, word characters, a word length, context lines
        // or an output file: they take a value and change nothing here
        if (!value(&v)) return false;
      }
      // Every other option (-m, -B, -C, -S, -P, -t, -n, -x, -b, ...) and
      // operand changes nothing here.
    }
    return true;
  }

  // Opens the main dictionary and every VORNE<n>.USR of the directory, the
  // highest number newest, as update does.
  bool OpenAll() {
    // A main dictionary that is no dictionary at all (a word list, a cut
    // file) is refused, as unknown refuses it.
    std::string problem;
    if (!OpenCheckedMainDictionary(&lib_, io_.env, main_,
                                   "no word was looked up", &problem)) {
      Error(problem);
      return false;
    }
    Status s;
    for (int digit = 1; digit <= 9; ++digit) {
      const std::string path = NumberedUserDictionary(directory_, digit);
      FileInfo info;
      if (!io_.env->GetFileInfo(path, &info).ok()) continue;
      // One that cannot be written is still searched.
      Status not_writable;
      if (!OpenDictionary(&lib_, path, false, &not_writable) &&
          !OpenUserDictionaryReadOnly(&lib_, path, &s)) {
        Error("warning: cannot open the user dictionary " + path + ": " +
              s.ToString());
        continue;
      }
      const Status blocked =
          InspectDictionary(DictionaryAt(&lib_, 0)).WriteBlock;
      // Said once, though the dictionaries are opened again when the lock
      // is taken.
      if (!blocked.ok() && warned_.insert(path).second) {
        const std::string why = not_writable.ok() || blocked.IsCorruption()
                                    ? blocked.message()
                                    : WhyReadOnly(path, not_writable);
        Error("warning: " + why +
              "; its words are searched, none is added to it");
      }
    }
    return true;
  }

  // Why a user dictionary is open for reading only, naming it once: the
  // refusal to open it for writing, which starts with its path ("X has 2
  // names (hard links); ...", "X: Permission denied").
  static std::string WhyReadOnly(const std::string& path, const Status& s) {
    const std::string& m = s.message();
    if (m.size() > path.size() + 1 && m.compare(0, path.size(), path) == 0) {
      if (m.compare(path.size(), 2, ": ") == 0) {
        return path + " is open for reading only: " + m.substr(path.size() + 2);
      }
      if (m[path.size()] == ' ') return m;
    }
    return path + " is open for reading only: " + s.ToString();
  }

  void Command(std::string_view line) {
    if (line.empty()) {
      io_.out->Write("\n");
      return;
    }
    switch (line[0]) {
      case '^':
        CheckText(line.substr(1), 1);
        return;
      case '*':
      case '&':
        AddWord(line.substr(1));
        return;
      case '@':
        AcceptWord(line.substr(1));
        return;
      case '#':
        Save();
        return;
      case '!':
        terse_ = true;
        return;
      case '%':
        terse_ = false;
        return;
      case '~':  // a formatter's character set: nothing changes
      case '+':  // TeX mode: there is none
      case '-':  // back to plain text
        return;
      case '$':
        // $$cr, $$ra and other extended commands change nothing here; a
        // line with one dollar sign is text.
        if (line.size() >= 2 && line[1] == '$') return;
        break;
      default:
        break;
    }
    CheckText(line, 0);
  }

  bool IsLetter(uint8_t c) const {
    if (c >= '0' && c <= '9') return false;
    const CharCode code = lib_.Codes[c];
    if (code == 0) return c == 'A' || c == 'a';
    return code != 26 && code != 27 && code < 60;
  }
  static bool IsDigit(uint8_t c) { return c >= '0' && c <= '9'; }
  bool IsWordChar(uint8_t c) const { return IsLetter(c) || IsDigit(c); }

  // Checks the words of text; offsets count characters from the start of
  // the line as sent, base characters before text.
  void CheckText(std::string_view text, size_t base) {
    DecodeLine(text, &chars_);
    const size_t n = chars_.size();
    size_t i = 0;
    while (i < n) {
      if (!IsWordChar(chars_[i].Byte)) {
        ++i;
        continue;
      }
      const size_t start = i;
      while (i < n) {
        if (IsWordChar(chars_[i].Byte)) {
          ++i;
        } else if ((chars_[i].Byte == '\'' || chars_[i].Byte == '-') &&
                   i + 1 < n && IsWordChar(chars_[i + 1].Byte)) {
          i += 2;
        } else {
          break;
        }
      }
      // The word where a cut line ends may be only the start of one.
      if (!(cut_ && i == n)) CheckWord(text, start, i, base);
    }
    if (!list_) io_.out->Write("\n");
  }

  void CheckWord(std::string_view text, size_t start, size_t end, size_t base) {
    std::string word;
    for (size_t k = start; k < end; ++k) {
      if (IsDigit(chars_[k].Byte)) return;  // as ispell: words with digits
      word.push_back(static_cast<char>(chars_[k].Byte));
    }
    if (Known(word)) {
      if (!terse_ && !list_) io_.out->Write("*\n");
      return;
    }
    // A hyphenated word that is not known whole is checked part by part.
    if (word.find('-') != std::string::npos) {
      size_t part = start;
      for (size_t k = start; k <= end; ++k) {
        if (k == end || chars_[k].Byte == '-') {
          CheckWord(text, part, k, base);
          part = k + 1;
        }
      }
      return;
    }
    const size_t from = chars_[start].Start;
    const size_t to = end < chars_.size() ? chars_[end].Start : text.size();
    const std::string_view shown = text.substr(from, to - from);
    if (list_) {
      io_.out->Write(shown);
      io_.out->Write("\n");
      return;
    }
    std::vector<std::string> suggestions = SuggestWords(&lib_, word, suggest_);
    std::string answer;
    const std::string offset = std::to_string(base + start);
    if (suggestions.empty()) {
      answer = "# " + std::string(shown) + " " + offset + "\n";
    } else {
      answer = "& " + std::string(shown) + " " +
               std::to_string(suggestions.size()) + " " + offset + ":";
      for (size_t k = 0; k < suggestions.size(); ++k) {
        answer += k == 0 ? " " : ", ";
        AppendCp437AsUtf8(suggestions[k], &answer);
      }
      answer += "\n";
    }
    io_.out->Write(answer);
  }

  // A word accepted until the end, as lookup sees it: its first 30
  // characters, upper-cased.
  std::string SessionKey(const std::string& word) const {
    return UpcaseString(upcase_, word.substr(0, kMaxUserWordLength));
  }

  bool Known(const std::string& word) {
    if (IsKnownWord(&lib_, word)) return true;
    return accepted_.count(SessionKey(word)) > 0;
  }

  // The word of a command line: the text after the command character,
  // without surrounding blanks; false (reported) when it is not one word.
  bool CommandWord(std::string_view text, std::string* word) {
    while (!text.empty() && (text.front() == ' ' || text.front() == '\t')) {
      text.remove_prefix(1);
    }
    while (!text.empty() && (text.back() == ' ' || text.back() == '\t')) {
      text.remove_suffix(1);
    }
    const std::string shown(text.substr(0, 200));
    if (text.empty()) return false;
    char32_t offending = 0;
    switch (Utf8ToCp437(text, word, &offending)) {
      case TextError::kOk:
        break;
      case TextError::kInvalidUtf8:
        Error("cannot take a word that is not valid UTF-8");
        return false;
      case TextError::kNotInCp437: {
        char code[16];
        std::snprintf(code, sizeof code, "U+%04X",
                      static_cast<unsigned>(offending));
        Error("cannot store \"" + shown + "\": it holds " + code +
              ", which code page 437 cannot hold");
        return false;
      }
    }
    bool one_word =
        !word->empty() && IsLetter((*word)[0]) && IsLetter(word->back());
    for (size_t k = 0; one_word && k < word->size(); ++k) {
      const uint8_t c = static_cast<uint8_t>((*word)[k]);
      if (!IsLetter(c) && !((c == '\'' || c == '-') &&
                            IsLetter(static_cast<uint8_t>((*word)[k - 1])))) {
        one_word = false;
      }
    }
    if (!one_word) {
      Error("cannot store \"" + shown +
            "\": a dictionary word is letters, with an apostrophe or "
            "hyphen only between two of them");
      return false;
    }
    return true;
  }

  void AcceptWord(std::string_view text) {
    std::string word;
    if (CommandWord(text, &word)) {
      accepted_.insert(SessionKey(word));
    }
  }

  // *WORD: stored through AddUserWord, and brought to the disk at once.
  void AddWord(std::string_view text) {
    std::string word;
    if (!CommandWord(text, &word)) return;
    const std::string shown = Cp437ToUtf8(word);
    if (Known(word)) return;
    if (!TakeLock(shown)) return;
    if (word.size() > static_cast<size_t>(kMaxUserWordLength)) {
      Error("\"" + shown +
            "\" is longer than 30 letters: its first 30 are "
            "stored, as lookup looks at 30");
    }
    FileInfo info;
    if (NewestUserDictionary() == nullptr &&
        !io_.env->GetFileInfo(NumberedUserDictionary(directory_, 1), &info)
             .ok()) {
      // As update makes it.
      Status s =
          CreateUserDictionary(&lib_, NumberedUserDictionary(directory_, 1),
                               kUserDictionaryCapacity);
      if (!s.ok()) {
        NotStored(word, "cannot create " +
                            NumberedUserDictionary(directory_, 1) + ": " +
                            s.ToString());
        return;
      }
    }
    AddOutcome outcome = AddUserWord(&lib_, word, directory_);
    switch (outcome.Result) {
      case AddOutcome::kStored:
        SaveNow(shown);
        return;
      case AddOutcome::kKnown:
        return;
      case AddOutcome::kUnstorable:
        NotStored(word, "it holds a character the dictionaries cannot store");
        return;
      case AddOutcome::kAllFull:
        NotStored(word, NumberedUserDictionary(directory_, 1) +
                            " to VORNE9.USR are all full");
        return;
      case AddOutcome::kFailed:
        NotStored(word, outcome.Error.ToString());
        return;
    }
  }

  // A word that could not be stored is still accepted until the end.
  void NotStored(const std::string& word, const std::string& why) {
    accepted_.insert(SessionKey(word));
    // Appended piece by piece: GCC 12 warns wrongly (-Wrestrict) about the
    // same text made with operator+.
    std::string line = "\"";
    line += Cp437ToUtf8(word);
    line += "\" was not stored: ";
    line += why;
    line += "; it is accepted until the pipe ends";
    Error(line);
  }

  Dictionary* NewestUserDictionary() {
    Dictionary* d;
    for (int k = 0; (d = DictionaryAt(&lib_, k)) != nullptr; ++k) {
      if (!InspectDictionary(d).IsMain) return d;
    }
    return nullptr;
  }

  // One program at a time adds words to the user dictionaries of a
  // directory, as update does. The lock is taken at the first word to store
  // and kept to the end; the dictionaries are then opened again, so that
  // words another program stored meanwhile are known and kept.
  bool TakeLock(const std::string& shown) {
    if (lock_ != nullptr) return true;
    const std::string path = directory_.empty() ? "." : directory_;
    Status s = io_.env->LockFile(path, &lock_);
    if (!s.ok()) {
      lock_.reset();
      accepted_.insert(SessionKey(Utf8Cp437(shown)));
      Error("\"" + shown + "\" was not stored: " +
            (s.IsBusy() ? "another program (update?) is adding words to the "
                          "user dictionaries in " +
                              path + "; try again when it has finished"
                        : "cannot lock the user dictionaries in " + path +
                              ": " + s.ToString()) +
            "; it is accepted until the pipe ends");
      return false;
    }
    Status closed = CloseAllDictionaries(&lib_);
    if (!closed.ok()) Error("warning: " + closed.ToString());
    if (!OpenAll()) {
      Error("the dictionaries cannot be opened again; ending");
      broken_ = true;
      return false;
    }
    return true;
  }

  static std::string Utf8Cp437(const std::string& utf8) {
    std::string cp437;
    Utf8ToCp437(utf8, &cp437);
    return cp437;
  }

  // Brings every user dictionary with words in memory to the disk.
  bool Checkpoints(std::string* failure) {
    Dictionary* d;
    for (int k = 0; (d = DictionaryAt(&lib_, k)) != nullptr; ++k) {
      const DictionaryInfo info = InspectDictionary(d);
      if (info.IsMain || info.PendingWords == 0 || !info.WriteBlock.ok()) {
        continue;
      }
      Status s = Checkpoint(&lib_, d);
      if (!s.ok()) {
        *failure = s.ToString();
        return false;
      }
    }
    return true;
  }

  void SaveNow(const std::string& shown) {
    std::string failure;
    if (!Checkpoints(&failure)) {
      Error("\"" + shown + "\" was not saved: " + failure);
    }
  }

  void Save() {
    std::string failure;
    if (!Checkpoints(&failure)) Error("cannot save: " + failure);
  }

  ToolStreams io_;
  UpcaseTable upcase_{};
  // The exit chain is destroyed first, so that its step (closing every
  // dictionary) runs while the library still exists; the lock goes last.
  std::unique_ptr<FileLock> lock_;
  DictionaryLibrary lib_;
  ExitChain exits_;
  std::string main_;
  std::string directory_;
  bool list_ = false;
  SuggestOptions suggest_;
  bool terse_ = false;
  bool cut_ = false;     // the line being answered was longer than it is read
  bool broken_ = false;  // the dictionaries could not be opened again
  std::set<std::string> accepted_;  // upper case, code page 437
  std::set<std::string> warned_;    // user dictionaries warned about
  std::vector<TextChar> chars_;
};

}  // namespace

bool IsIspellCommandLine(const std::vector<std::string>& args) {
  if (args.empty() || args[0].size() < 2 || args[0][0] != '-') return false;
  for (const std::string& a : args) {
    if (a == "-a" || a == "-l" || a == "-v" || a == "-vv") return true;
  }
  return false;
}

int RunPipe(const std::vector<std::string>& args, const ToolStreams& io) {
  Pipe pipe(io);
  return pipe.Run(args);
}

}  // namespace lxv
