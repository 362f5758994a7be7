// lxvdict pipe: the pipe protocol of ispell -a, through which editors
// check text. Lines are cut into words by the scanner of pipe_text.h (with
// the TeX or HTML filter when asked for), looked up in NFC by IsKnownWord,
// answered with suggestions from suggest.h, and new words stored in the
// user dictionaries (pipe_store.h) or in a personal word list
// (word_list.h).
#include <memory>
#include <set>

#include "dictionary/dictionary.h"
#include "lxvdict/line_reader.h"
#include "lxvdict/pipe_options.h"
#include "lxvdict/pipe_store.h"
#include "lxvdict/pipe_text.h"
#include "lxvdict/pipe_words.h"
#include "lxvdict/suggest.h"
#include "lxvdict/tool.h"
#include "lxvdict/word_list.h"
#include "lxvdict/word_store.h"
#include "platform/dos_path.h"
#include "texttables/upcase.h"

namespace lxv {
namespace {

// Editors read the version from this line: the protocol's version, then
// what really answers.
constexpr char kBanner[] =
    "@(#) International Ispell Version 3.1.20 (but really lxvdict " LXV_VERSION
    ")";

// The longest command line (*WORD, @WORD) taken.
constexpr size_t kMaxCommandBytes = 4096;

class Pipe {
 public:
  explicit Pipe(const ToolStreams& io)
      : io_(io),
        dictionaries_(io.env, &upcase_),
        scanner_([this](const TextWord& w) { Answer(w.Text, w.Start); }) {
    InitUpcaseTable(&upcase_);
  }

  int Run(const std::vector<std::string>& args) {
    PipeOptions o;
    std::string problem;
    if (!ParsePipeOptions(args, &o, &problem)) {
      Error(problem);
      io_.err->Write(
          "Usage: lxvdict pipe [-d MAIN] [-p DIR | -p FILE] [-t | -H]\n"
          "Try 'lxvdict --help' for more.\n");
      return kExitUsage;
    }
    if (o.Version > 0) {
      io_.out->Write(std::string(kBanner) + "\n");
      if (o.Version > 1) io_.out->Write(PipeConfiguration(o));
      return kExitOk;
    }
    list_ = o.List;
    suggest_ = o.Suggest;
    start_format_ = o.Format;
    SetFormat(o.Format);
    std::string directory = DirectoryOf(o.Main);
    bool writable = true;
    if (o.HavePersonal && !PersonalOf(o.Personal, &directory, &writable)) {
      return kExitFailed;
    }
    std::string error;
    if (!dictionaries_.Open(o.Main, directory, writable, &error)) {
      Error(error);
      return kExitFailed;
    }
    lib_ = dictionaries_.Library();
    suggester_ = std::make_unique<Suggester>(lib_);
    const Status sug = suggester_->UseMainDictionary(o.Main);
    if (!sug.ok()) {
      suggestion_warning_ = "warning: " + sug.message() +
                            "; suggestions are made without it (lxvdict "
                            "build makes it anew)";
    }
    if (!list_) io_.out->Write(std::string(kBanner) + "\n");

    // Answers are sent whenever the input has no more lines ready, so that
    // an editor waiting for them gets them.
    PieceReader pieces([this](char* b, size_t n, size_t* got) {
      io_.out->Flush();
      return io_.in->Read(b, n, got);
    });
    std::string_view piece;
    bool ends_line = false;
    bool in_line = false;
    while (!dictionaries_.Broken() && pieces.Next(&piece, &ends_line)) {
      if (!in_line) {
        StartLine(piece);
      } else if (text_line_) {
        scanner_.Feed(piece);
      } else {
        command_too_long_ = true;
      }
      in_line = !ends_line;
      if (ends_line) EndLine();
    }
    int code = dictionaries_.Broken() ? kExitFailed : kExitOk;
    if (!pieces.status().ok()) {
      Error("cannot read standard input: " + pieces.status().ToString());
      code = kExitFailed;
    }
    if (!list_) SayWarnings();
    const std::string closed = dictionaries_.Close();
    if (!closed.empty() && failed_.empty()) {
      Error("the user dictionaries were not closed cleanly: " + closed);
      code = kExitFailed;
    }
    if (!failed_.empty()) {
      std::string line = CountOf(static_cast<int64_t>(failed_.size()),
                                 "word was", "words were") +
                         " not stored (said above):";
      for (size_t k = 0; k < failed_.size() && k < 10; ++k) {
        line += (k == 0 ? " \"" : ", \"") + failed_[k] + "\"";
      }
      if (failed_.size() > 10) line += ", ...";
      Error(line);
      code = kExitFailed;
    }
    return code;
  }

 private:
  // Answers written so far go first, so that where both streams are one
  // (an editor's pipe) the lines come in the order they were made.
  void Error(const std::string& text) {
    io_.out->Flush();
    io_.err->Write("lxvdict: " + text + "\n");
    io_.err->Flush();
  }

  // -p names the directory of the user dictionaries, one of them, or a
  // personal word list of ispell's and hunspell's kind.
  bool PersonalOf(const std::string& path, std::string* directory,
                  bool* writable) {
    if (UserDirectoryOf(io_.env, path, directory)) return true;
    FileInfo info;
    const bool exists = io_.env->GetFileInfo(path, &info).ok();
    // New words go to the list; the user dictionaries beside the main one
    // are searched.
    *writable = false;
    word_list_ = std::make_unique<PersonalWordList>(io_.env);
    if (exists && !info.IsRegular) {
      Error("cannot use " + path +
            " as a personal word list: it is no regular file");
      return false;
    }
    Status s = word_list_->Open(path);
    if (!s.ok()) {
      Error("cannot read the personal word list " + path + ": " + s.ToString());
      return false;
    }
    return true;
  }

  void SetFormat(TextFormat format) {
    markup_.reset();
    if (format == TextFormat::kTex) markup_ = NewTexMarkup();
    if (format == TextFormat::kHtml) markup_ = NewHtmlMarkup();
    scanner_.SetMarkup(markup_.get());
  }

  // Warnings about the user dictionaries wait until they matter (a word to
  // store) or the input ends: an editor takes a line on standard error
  // before the version line, or among answers, for a broken answer.
  void SayWarnings() {
    for (const std::string& w : dictionaries_.TakeWarnings()) Error(w);
    if (!suggestion_warning_.empty()) Error(suggestion_warning_);
    suggestion_warning_.clear();
  }

  // ---- Lines and commands
  // -----------------------------------------------------

  void StartLine(std::string_view piece) {
    text_line_ = false;
    command_too_long_ = false;
    command_ = 0;
    if (list_) return StartText(piece, 0);
    if (piece.empty()) return StartText(piece, 0);
    switch (piece[0]) {
      case '^':
        return StartText(piece.substr(1), 1);
      case '*':
      case '&':
      case '@':
        command_ = piece[0];
        command_text_.assign(piece.substr(1));
        return;
      case '#':
        return Save();
      case '!':
        terse_ = true;
        return;
      case '%':
        terse_ = false;
        return;
      case '+':
        // TeX mode, afresh: "+" and "+tex", "+latex"; "+nroff" is plain.
        SetFormat(piece.substr(1, 5) == "nroff" ? TextFormat::kPlain
                                                : TextFormat::kTex);
        return;
      case '-':
        // Back to the format of the command line.
        SetFormat(start_format_);
        return;
      case '~':  // a formatter's character set: nothing changes
        return;
      case '$':
        // $$cr, $$ra and other extended commands change nothing here; a
        // line with one dollar sign is text.
        if (piece.size() >= 2 && piece[1] == '$') return;
        break;
      default:
        break;
    }
    StartText(piece, 0);
  }

  void StartText(std::string_view text, size_t base) {
    text_line_ = true;
    scanner_.StartLine(base);
    scanner_.Feed(text);
  }

  void EndLine() {
    if (text_line_) {
      scanner_.EndLine();
      if (!list_) io_.out->Write("\n");
      return;
    }
    if (command_ == 0) return;
    if (command_too_long_ || command_text_.size() > kMaxCommandBytes) {
      Error("cannot take a word of more than " +
            std::to_string(kMaxCommandBytes) + " bytes");
      if (command_ != '@') failed_.push_back(Printable(command_text_, 40));
      return;
    }
    std::string word;
    if (Trimmed(command_text_).empty()) return;
    if (!CommandWord(command_text_, &word)) {
      if (command_ != '@') {
        failed_.push_back(Printable(Trimmed(command_text_), 200));
      }
      return;
    }
    if (command_ == '@') {
      accepted_.insert(FoldedKey(word));
    } else {
      AddWord(word, command_ == '&');
    }
  }

  // ---- Answers
  // ----------------------------------------------------------------

  // Answers one word of the text (as sent; start counts the characters
  // before it on its line).
  void Answer(std::string_view text, size_t start) {
    const std::string nfc = ToNfc(text);
    if (Known(nfc)) {
      if (!terse_ && !list_) io_.out->Write("*\n");
      return;
    }
    // A hyphenated word that is not known whole is checked part by part.
    if (text.find('-') != std::string_view::npos) {
      size_t part = 0;
      size_t chars = 0;
      size_t part_chars = 0;
      for (size_t k = 0; k <= text.size(); ++k) {
        if (k == text.size() || text[k] == '-') {
          Answer(text.substr(part, k - part), start + part_chars);
          part = k + 1;
          part_chars = chars + 1;
        }
        if (k < text.size() && (static_cast<uint8_t>(text[k]) & 0xC0) != 0x80) {
          ++chars;
        }
      }
      return;
    }
    if (list_) {
      io_.out->Write(text);
      io_.out->Write("\n");
      return;
    }
    const std::string base = SuggestionBase(lib_->Codes, nfc);
    std::vector<std::string> suggestions;
    if (!base.empty()) suggestions = suggester_->Suggest(base, suggest_);
    std::string answer;
    const std::string offset = std::to_string(start);
    if (suggestions.empty()) {
      answer = "# " + std::string(text) + " " + offset + "\n";
    } else {
      answer = "& " + std::string(text) + " " +
               std::to_string(suggestions.size()) + " " + offset + ":";
      for (size_t k = 0; k < suggestions.size(); ++k) {
        answer += k == 0 ? " " : ", ";
        AppendCp437AsUtf8(suggestions[k], &answer);
      }
      answer += "\n";
    }
    io_.out->Write(answer);
  }

  // Whether a word of the text (NFC) is known: a number, an ordinal, a
  // word of the dictionaries, of the personal word list or of the session.
  bool Known(const std::string& nfc) {
    const WordMakeup makeup = MakeupOf(nfc);
    if (!makeup.Letters) return true;
    if (makeup.Digits && IsOrdinal(nfc)) return true;
    std::string cp437;
    // A name typed in lower case ("paris") is known to lookup, which has no
    // case, but not as typed: it is known only as the session knows it.
    if (!makeup.Digits && HeldForm(lib_->Codes, nfc, &cp437) &&
        IsKnownWord(lib_, cp437) && !suggester_->IsNameInLowerCase(cp437)) {
      return true;
    }
    std::string key = FoldedKey(nfc);
    if (SessionKnows(key)) return true;
    // As in the dictionaries, a known word with 's is known.
    if (key.size() > 2 && key.compare(key.size() - 2, 2, "'s") == 0) {
      key.resize(key.size() - 2);
      return SessionKnows(key);
    }
    return false;
  }

  bool SessionKnows(const std::string& key) const {
    return accepted_.count(key) > 0 ||
           (word_list_ != nullptr && word_list_->Holds(key));
  }

  // ---- New words
  // --------------------------------------------------------------

  // The word of a command line: the text after the command character,
  // without surrounding blanks, in NFC; false (reported) when it is not
  // one word.
  static std::string_view Trimmed(std::string_view text) {
    while (!text.empty() && (text.front() == ' ' || text.front() == '\t')) {
      text.remove_prefix(1);
    }
    while (!text.empty() && (text.back() == ' ' || text.back() == '\t')) {
      text.remove_suffix(1);
    }
    return text;
  }

  bool CommandWord(std::string_view text, std::string* word) {
    text = Trimmed(text);
    std::string ignored;
    if (Utf8ToCp437(text, &ignored) == TextError::kInvalidUtf8) {
      Error("cannot take a word that is not valid UTF-8");
      return false;
    }
    *word = ToNfc(text);
    if (!IsOneWord(*word)) {
      Error("cannot store \"" + Printable(text, 200) +
            "\": a dictionary word is letters, with an apostrophe or "
            "hyphen only between two of them");
      return false;
    }
    return true;
  }

  // *WORD, &WORD (lower-cased): into the personal word list, or the user
  // dictionaries, and brought to the disk at once.
  void AddWord(const std::string& word, bool lower) {
    if (Known(word)) return;
    SayWarnings();
    if (word_list_ != nullptr) {
      const std::string stored = lower ? Lowered(word) : word;
      Status s = word_list_->Add(stored);
      if (!s.ok()) NotStored(word, s.ToString());
      return;
    }
    std::string cp437;
    char32_t lacking = 0;
    if (!HeldForm(lib_->Codes, word, &cp437, &lacking)) {
      std::string shown;
      ForEachChar(word, [&](char32_t c, std::string_view bytes) {
        if (c == lacking && shown.empty()) shown = std::string(bytes);
      });
      NotStored(word, "it holds " + shown + " (" + CodeName(lacking) +
                          "), which the dictionaries cannot hold (a "
                          "personal word list given with -p can)");
      return;
    }
    // A name in lower case is stored, though lookup knows it, so that its
    // user dictionary knows it in lower case from then on.
    PipeDictionaries::Stored r = dictionaries_.Store(
        cp437, word, /*known_in_another_case=*/IsKnownWord(lib_, cp437));
    SayWarnings();
    if (!r.Notes.empty()) Error(r.Notes);
    if (r.Ok) return;
    if (!r.Saved) {
      Error("\"" + word + "\" was not saved: " + r.Why);
      failed_.push_back(word);
      return;
    }
    NotStored(word, r.Why);
  }

  // A word that could not be stored is still accepted until the end, and
  // named again there.
  void NotStored(const std::string& word, const std::string& why) {
    accepted_.insert(FoldedKey(word));
    failed_.push_back(word);
    // Appended piece by piece: GCC 12 warns wrongly (-Wrestrict) about the
    // same text made with operator+.
    std::string line = "\"";
    line += word;
    line += "\" was not stored: ";
    line += why;
    line += "; it is accepted until the pipe ends";
    Error(line);
  }

  void Save() {
    const std::string failure = dictionaries_.Save();
    if (!failure.empty()) Error("cannot save: " + failure);
  }

  ToolStreams io_;
  UpcaseTable upcase_{};
  PipeDictionaries dictionaries_;
  DictionaryLibrary* lib_ = nullptr;
  std::unique_ptr<PersonalWordList> word_list_;
  std::unique_ptr<Markup> markup_;
  WordScanner scanner_;
  TextFormat start_format_ = TextFormat::kPlain;
  bool list_ = false;
  SuggestOptions suggest_;
  std::unique_ptr<Suggester> suggester_;
  std::string suggestion_warning_;  // said with the other warnings
  bool terse_ = false;
  bool text_line_ = false;  // the line being read is text
  char command_ = 0;        // else the command it starts with, or 0
  std::string command_text_;
  bool command_too_long_ = false;
  std::set<std::string> accepted_;   // FoldedKey
  std::vector<std::string> failed_;  // words asked for and not stored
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
