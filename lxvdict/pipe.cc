// lxvdict pipe: the pipe protocol of ispell -a, through which editors
// check text. Lines are cut into words by the scanner of pipe_text.h (with
// the TeX or HTML filter when asked for), looked up in NFC by IsKnownWord,
// answered with suggestions from suggest.h, and new words stored in the
// user dictionaries (pipe_store.h) or in a personal word list
// (word_list.h).
#include <memory>
#include <set>

#include "dictionary/dictionary.h"
#include "dictionary/places.h"
#include "lxvdict/line_reader.h"
#include "lxvdict/pipe_options.h"
#include "lxvdict/pipe_store.h"
#include "lxvdict/pipe_text.h"
#include "lxvdict/pipe_words.h"
#include "lxvdict/suggest.h"
#include "lxvdict/tool.h"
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

// While words wait for the directory's lock, the pipe tries again this
// often when no line comes.
constexpr int kIdleRetryMs = 1000;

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
    // A main dictionary given by name has its user dictionaries in the
    // user's own directory for it (dictionary/places.h).
    DictionaryLocation location;
    Status found =
        LocateMainDictionary(PlacesFromEnvironment(), o.Main, &location);
    if (!found.ok()) {
      Error(found.message());
      return kExitFailed;
    }
    CheckerDictionaries where = CheckerDictionariesAt(location);
    bool writable = true;
    if (o.HavePersonal) {
      // What -p names is the user's: never made here.
      where.OwnDirectory = false;
      where.HasUserDirectory = true;
      if (!PersonalOf(o.Personal, &where.UserDirectory, &writable)) {
        return kExitFailed;
      }
    }
    std::string error;
    if (!dictionaries_.Open(where, writable, &error)) {
      Error(error);
      return kExitFailed;
    }
    lib_ = dictionaries_.Library();
    suggester_ = std::make_unique<Suggester>(lib_);
    const Status sug = suggester_->UseMainDictionary(where.Main);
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
      // An editor may end the pipe at any moment without closing its
      // input (Emacs kills it): words waiting for the lock are stored as
      // soon as they can be, not only at the next line.
      while (!pending_.empty() && !dictionaries_.Broken() &&
             !io_.in->WaitForInput(kIdleRetryMs)) {
        StorePending(0);
      }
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
    if (!dictionaries_.Broken()) StorePending(kStoreLockWaitMs);
    for (const WordToStore& p : pending_) failed_.push_back(p.Shown);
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
    // New words go to the list; the user dictionaries beside the main one
    // are searched.
    *writable = false;
    std::string error;
    if (!dictionaries_.UseWordList(path, &error)) {
      Error(error);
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
    if (!pending_.empty()) StorePending(0);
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
      case '#':  // every word is saved as it is stored
        return;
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
    const std::vector<std::string> suggestions =
        SuggestionsFor(lib_->Codes, suggester_.get(), nfc, suggest_);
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
  // word of the dictionaries (DictionariesKnow), of the personal word list
  // or of the session.
  bool Known(const std::string& nfc) {
    if (DictionariesKnow(lib_, suggester_.get(), nfc)) return true;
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
    return accepted_.count(key) > 0 || (dictionaries_.WordList() != nullptr &&
                                        dictionaries_.WordList()->Holds(key));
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
    WordToStore p;
    p.Shown = word;
    std::string cp437;
    char32_t lacking = 0;
    if (dictionaries_.WordList() != nullptr) {
      p.ListWord = lower ? Lowered(word) : word;
    } else if (!HeldForm(lib_->Codes, word, &cp437, &lacking)) {
      std::string shown;
      ForEachChar(word, [&](char32_t c, std::string_view bytes) {
        if (c == lacking && shown.empty()) shown = std::string(bytes);
      });
      NotStored(word, "it holds " + shown + " (" + CodeName(lacking) +
                          "), which the dictionaries cannot hold (a "
                          "personal word list given with -p can)");
      return;
    } else {
      p.Cp437 = cp437;
      // A name in lower case is stored, though lookup knows it, so that its
      // user dictionary knows it in lower case from then on.
      p.KnownInAnotherCase = IsKnownWord(lib_, cp437);
    }
    // While earlier words wait for the lock, this one waits behind them.
    if (!pending_.empty()) {
      accepted_.insert(FoldedKey(word));
      pending_.push_back(std::move(p));
      return;
    }
    const PipeDictionaries::Stored r = Store(p, kStoreLockWaitMs);
    if (!r.Busy) return;
    accepted_.insert(FoldedKey(word));
    pending_.push_back(std::move(p));
    Error("\"" + word + "\" is not stored yet: " + r.Why +
          "; it and the words added after it are stored when they are free "
          "(tried again at each line), and accepted until then");
  }

  // Stores a word, waiting up to wait_ms for the lock; said when it fails
  // for another reason than the lock.
  PipeDictionaries::Stored Store(const WordToStore& p, int wait_ms) {
    const PipeDictionaries::Stored r = dictionaries_.Store(p, wait_ms);
    SayWarnings();
    if (!r.Notes.empty()) Error(r.Notes);
    if (!r.Ok && !r.Busy)
      NotStored(p.Shown, r.Why, r.Saved ? "stored" : "saved");
    return r;
  }

  // Stores the words that wait for the lock, in the order they came, up to
  // the first that finds it held still.
  void StorePending(int wait_ms) {
    size_t done = 0;
    while (done < pending_.size() && !dictionaries_.Broken() &&
           !Store(pending_[done], wait_ms).Busy) {
      ++done;
    }
    pending_.erase(pending_.begin(), pending_.begin() + done);
  }

  // A word that could not be stored is still accepted until the end, and
  // named again there.
  void NotStored(const std::string& word, const std::string& why,
                 const char* what = "stored") {
    accepted_.insert(FoldedKey(word));
    failed_.push_back(word);
    // Appended piece by piece: GCC 12 warns wrongly (-Wrestrict) about the
    // same text made with operator+.
    std::string line = "\"";
    line += word;
    line += "\" was not ";
    line += what;
    line += ": ";
    line += why;
    line += "; it is accepted until the pipe ends";
    Error(line);
  }

  ToolStreams io_;
  UpcaseTable upcase_{};
  PipeDictionaries dictionaries_;
  DictionaryLibrary* lib_ = nullptr;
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
  std::set<std::string> accepted_;    // FoldedKey
  std::vector<std::string> failed_;   // words asked for and not stored
  std::vector<WordToStore> pending_;  // waiting for the directory's lock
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
