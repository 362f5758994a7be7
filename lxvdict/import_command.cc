// lxvdict import: the words of the files that today's spelling checkers
// keep (peer_formats.h), stored in the user dictionaries beside the main
// dictionary as update stores the words of an old dictionary: through
// AddUserWord, VORNE1.USR..VORNE9.USR, under update's lock on the
// directory, each file saved whole through a new file, each batch of
// words in the order of their letters (word_batch.h). Its closing lines
// and exit codes are update's.
#include <algorithm>
#include <array>
#include <chrono>
#include <memory>

#include "lxvdict/peer_formats.h"
#include "lxvdict/tool.h"
#include "lxvdict/word_batch.h"
#include "lxvdict/word_store.h"

namespace lxv {
namespace {

// Exit codes, as update's.
constexpr int kImportIncomplete = 10;
constexpr int kImportStopped = 255;

// Places named after each reason a word was not imported.
constexpr size_t kPlacesShown = 3;

struct ImportOptions {
  std::string Main;
  std::string Directory;
  bool HaveDirectory = false;
  std::vector<std::string> Files;
};

// Why entries of the files were not imported, in the order of the closing
// lines.
enum Reason {
  kForbidden,
  kTooLong,
  kUnstorable,
  kNotInCp437,
  kNotText,
  kAllFull,
  kWriteFailed,
  kReasonCount,
};

struct ReasonLine {
  const char* One;   // "1 word was"
  const char* Many;  // "2 words were"
  const char* Why;   // the rest of the line, after ": "
  bool Complete;     // the run is complete all the same
};

constexpr std::array<ReasonLine, kReasonCount> kReasonLines = {{
    {"forbidden word was", "forbidden words were",
     "not imported: the dictionaries hold words to accept, none to reject",
     true},
    {"word was", "words were",
     "skipped: longer than 30 letters, which the dictionaries cannot hold",
     true},
    {"word was", "words were",
     "skipped: holding a digit or a sign other than the apostrophe, the "
     "hyphen and the grave accent, which the dictionaries cannot hold",
     true},
    {"word was", "words were",
     "skipped: holding a character that code page 437, the dictionaries' "
     "character set, cannot hold",
     true},
    {"line was", "lines were",
     "skipped: no text (not valid UTF-8, or control characters), so the "
     "file is damaged there",
     false},
    {"word was", "words were",
     "not stored: VORNE1.USR to VORNE9.USR are all full", false},
    {"word was", "words were", "not stored: ", false},
}};

// The counter of stored words on a terminal, rewritten in place a few times
// a second; nothing where the output is no terminal.
class ProgressLine {
 public:
  explicit ProgressLine(Console* out) : out_(out), on_(out->IsTerminal()) {}

  // Called for every word to store; shows the count now and then.
  void Tick(int64_t stored) {
    if (!on_ || (++ticks_ & 255) != 0) return;
    const auto now = std::chrono::steady_clock::now();
    if (shown_ && now - last_ < kInterval) return;
    last_ = now;
    Show(stored);
  }

  // Shows the count and ends the line, so that other text may follow.
  void End(int64_t stored) {
    if (!on_ || !shown_) return;
    Show(stored);
    out_->Write("\n");
    out_->Flush();
    shown_ = false;
  }

 private:
  static constexpr std::chrono::milliseconds kInterval{100};

  void Show(int64_t stored) {
    out_->Write("\rImporting words: " + N(stored));
    out_->Flush();
    shown_ = true;
  }

  Console* out_;
  bool on_;
  bool shown_ = false;
  unsigned ticks_ = 0;
  std::chrono::steady_clock::time_point last_{};
};

class Import {
  // Where an entry was: the file (its number among those read) and line.
  struct Place {
    size_t File;
    int64_t Line;
    bool operator<(const Place& o) const {
      return File != o.File ? File < o.File : Line < o.Line;
    }
  };

 public:
  Import(Tool* tool, const ImportOptions& o)
      : tool_(tool),
        io_(tool->io()),
        lib_(tool->StartLibrary()),
        options_(o),
        progress_(io_.out),
        batch_(lib_->upcase) {}

  int Run() {
    // A main dictionary given by name has its user dictionaries in the
    // user's own directory for it (dictionary/places.h).
    DictionaryLocation location;
    Status found =
        LocateMainDictionary(PlacesFromEnvironment(), options_.Main, &location);
    if (!found.ok()) {
      tool_->Error(found.message() + "; no word was imported");
      return kImportIncomplete;
    }
    directory_ =
        options_.HaveDirectory ? options_.Directory : location.UserDirectory;
    if (!options_.HaveDirectory && !location.Name.empty()) {
      Status made = location.HasUserDirectory
                        ? MakePrivateDirectory(directory_)
                        : Status::InvalidArgument(kNoUserDirectory);
      if (!made.ok()) {
        tool_->Error("cannot import into the dictionary " + location.Name +
                     ": " + made.message());
        return kImportIncomplete;
      }
      lib_->PrivateNewFiles = true;
    }
    std::string problem;
    if (!OpenCheckedMainDictionary(lib_, io_.env, location.Main,
                                   "no word was imported", &problem)) {
      tool_->Error(problem);
      return kImportIncomplete;
    }
    // The lock is released after the dictionaries are closed and saved.
    std::unique_ptr<FileLock> lock;
    struct CloseFirst {
      DictionaryLibrary* lib;
      ~CloseFirst() { CloseAllDictionaries(lib); }
    } close_first{lib_};
    if (!OpenUserDictionaries(&lock)) return kImportIncomplete;

    for (const std::string& file : options_.Files) {
      if (Stopping()) break;
      ImportFile(file);
    }
    progress_.End(stored_);

    // Words of a dictionary whose write failed were counted as lost already.
    const int64_t pending = PendingWordCount(lib_);
    Status closed = CloseAllDictionaries(lib_);
    if (!closed.ok()) {
      counts_[kWriteFailed] += pending;
      stored_ -= pending;
      if (first_error_.ok()) first_error_ = closed;
    }
    return Report();
  }

 private:
  bool Stopping() {
    if (io_.Stop != nullptr && *io_.Stop) stopped_ = true;
    return stopped_;
  }

  bool OpenUserDictionaries(std::unique_ptr<FileLock>* lock) {
    const UserStoreOpening opening =
        OpenUserDictionariesToStore(lib_, directory_, lock);
    switch (opening.Result) {
      case UserStoreOpening::kOpened:
        return true;
      case UserStoreOpening::kBusy:
        tool_->Error("the user dictionaries in " + opening.LockPath +
                     " are held by " + HolderName(opening.Holder) +
                     "; no word was imported: run lxvdict import again when "
                     "it has finished");
        return false;
      case UserStoreOpening::kLockFailed:
        tool_->Error("cannot lock the user dictionaries in " +
                     opening.LockPath + ": " + opening.Error.ToString() +
                     "; no word was imported");
        return false;
      case UserStoreOpening::kCannotOpen:
        tool_->Error("cannot open the user dictionary " + opening.Path + ": " +
                     ReasonFor(opening.Path, opening.Error) +
                     "; no word was imported");
        return false;
      case UserStoreOpening::kCannotCreate:
        tool_->Error("cannot create the user dictionary " + opening.Path +
                     ": " + ReasonFor(opening.Path, opening.Error) +
                     "; no word was imported");
        return false;
      case UserStoreOpening::kDamaged:
        for (const std::string& why : opening.Damaged) {
          tool_->Error("cannot add words: " + why);
        }
        tool_->Error("no word was imported");
        return false;
    }
    return false;
  }

  // A file that cannot be read whole, or whose words are not taken.
  void FileNotRead(const std::string& text) {
    progress_.End(stored_);
    tool_->Error(text);
    files_not_read_ = true;
  }

  void ImportFile(const std::string& path) {
    std::unique_ptr<SequentialFile> file;
    ChunkReader read;
    const std::string source = path == "-" ? "standard input" : path;
    // A stop ends the reading: what was read is still stored, so that a
    // word typed on standard input before Ctrl-C is not lost.
    if (path == "-") {
      read = [this](char* b, size_t n, size_t* got) {
        *got = 0;
        return Stopping() ? Status::OK() : io_.in->Read(b, n, got);
      };
    } else {
      Status s = io_.env->OpenSequential(path, &file);
      if (!s.ok()) {
        FileNotRead("cannot open " + path + ": " + ReasonFor(path, s) +
                    "; none of its words was imported");
        return;
      }
      read = [this, &file](char* b, size_t n, size_t* got) {
        *got = 0;
        return Stopping() ? Status::OK()
                          : file->Read(n, reinterpret_cast<uint8_t*>(b), got);
      };
    }
    PeerFileReader reader(read);
    std::string problem;
    if (!reader.Recognise(&problem)) {
      FileNotRead(problem.empty() ? "cannot read " + source + ": " +
                                        ReasonFor(source, reader.status())
                                  : source + " " + problem);
      return;
    }
    const int64_t stored_before = stored_;
    int64_t known = 0;
    PeerEntry entry;
    std::string_view word;
    sources_.push_back(source);
    while (reader.Next(&entry)) {
      Reason reason;
      if (!Take(entry, &word, &reason)) {
        Refuse(reason, entry.Line);
        continue;
      }
      batch_.Add(word, entry.Line);
      if (batch_.Full()) StoreBatch(&known);
    }
    StoreBatch(&known);
    if (!reader.status().ok()) {
      FileNotRead("cannot read " + source + ": " +
                  ReasonFor(source, reader.status()) +
                  "; the words after the failure were not imported");
    }
    file_lines_.push_back(source + ": " + PeerFormatName(reader.format()) +
                          ", " +
                          CountOf(stored_ - stored_before, "word", "words") +
                          " imported, " + N(known) + " already known");
  }

  // The word of an entry in code page 437 (the entry's text, or
  // converted_); false, with the reason, when there is none to store.
  bool Take(const PeerEntry& entry, std::string_view* word, Reason* reason) {
    switch (entry.Type) {
      case PeerEntry::kForbidden:
        *reason = kForbidden;
        return false;
      case PeerEntry::kNotText:
        *reason = kNotText;
        return false;
      case PeerEntry::kTooLong:
        *reason = kTooLong;
        return false;
      case PeerEntry::kWord:
        break;
    }
    *word = entry.Text;  // ASCII is the same in code page 437
    if (!entry.Ascii) {
      switch (Utf8ToCp437(entry.Text, &converted_)) {
        case TextError::kOk:
          break;
        case TextError::kInvalidUtf8:
          *reason = kNotText;
          return false;
        case TextError::kNotInCp437:
          *reason = kNotInCp437;
          return false;
      }
      *word = converted_;
    }
    if (word->size() > static_cast<size_t>(kMaxUserWordLength)) {
      *reason = kTooLong;
      return false;
    }
    return true;
  }

  bool Storable(const std::string& word) const {
    const std::string upper = UpcaseString(*lib_->upcase, word);
    for (char c : upper) {
      if (!InCodeAlphabet(static_cast<uint8_t>(c))) return false;
    }
    return true;
  }

  // Stores a word unless a dictionary knows it; false, with the reason
  // (kReasonCount: none, it is known), when it was not stored.
  bool Store(const std::string& word, int64_t* known, Reason* reason) {
    *reason = kReasonCount;
    // After a failed write no word is stored any more, so that the files
    // hold the words up to the failure and a second run goes on from there.
    if (!first_error_.ok()) {
      if (IsKnownWord(lib_, word)) {
        ++*known;
      } else {
        *reason = Storable(word) ? kWriteFailed : kUnstorable;
      }
      return false;
    }
    const AddOutcome outcome = AddUserWord(lib_, word, directory_);
    switch (outcome.Result) {
      case AddOutcome::kStored:
        ++stored_;
        return true;
      case AddOutcome::kKnown:
        ++*known;
        return false;
      case AddOutcome::kUnstorable:
        *reason = kUnstorable;
        return false;
      case AddOutcome::kAllFull:
        *reason = kAllFull;
        return false;
      case AddOutcome::kFailed:
        counts_[kWriteFailed] += outcome.LostWords;
        stored_ -= outcome.LostWords;
        first_error_ = outcome.Error;
        *reason = kWriteFailed;
        return false;
    }
    return false;
  }

  // Stores the words of the batch in the order of their letters.
  void StoreBatch(int64_t* known) {
    batch_.Sort();
    std::string word;
    for (size_t i = 0; i < batch_.size(); ++i) {
      progress_.Tick(stored_);
      batch_.Word(i, &word);
      Reason reason;
      if (!Store(word, known, &reason) && reason != kReasonCount) {
        Refuse(reason, batch_.Line(i));
      }
    }
    batch_.Clear();
  }

  // Counts an entry of the file being read that was not imported, and
  // keeps its place if it is among the first of its reason.
  void Refuse(Reason reason, int64_t line) {
    ++counts_[reason];
    std::vector<Place>& places = places_[reason];
    const Place place{sources_.size() - 1, line};
    if (places.size() == kPlacesShown) {
      more_places_[reason] = true;
      if (!(place < places.back())) return;
      places.pop_back();
    }
    places.insert(std::upper_bound(places.begin(), places.end(), place), place);
  }

  // The closing lines, as update's: what each file gave, then a line for
  // each reason words were not imported. Returns the exit code.
  int Report() {
    Console* out = io_.out;
    for (const std::string& line : file_lines_) out->WriteLine(line);
    bool complete = !files_not_read_;
    for (int r = 0; r < kReasonCount; ++r) {
      if (counts_[r] == 0) continue;
      const ReasonLine& line = kReasonLines[r];
      std::string text =
          CountOf(counts_[r], line.One, line.Many) + " " + line.Why;
      if (r == kWriteFailed) text += first_error_.ToString();
      if (r < kAllFull && !places_[r].empty()) {
        text += " (";
        for (size_t i = 0; i < places_[r].size(); ++i) {
          const Place& place = places_[r][i];
          text +=
              (i > 0 ? ", " : "") + sources_[place.File] + ":" + N(place.Line);
        }
        text += more_places_[r] ? ", ...)" : ")";
      }
      out->WriteLine(text + ".");
      if (!line.Complete) complete = false;
    }
    if (stopped_) {
      out->WriteLine("Stopped before the end: " +
                     CountOf(stored_, "word was", "words were") +
                     " imported. Run lxvdict import again to import the "
                     "rest.");
    }
    out->Flush();
    if (stopped_) return kImportStopped;
    return complete ? kExitOk : kImportIncomplete;
  }

  Tool* tool_;
  const ToolStreams& io_;
  DictionaryLibrary* lib_;
  const ImportOptions& options_;
  ProgressLine progress_;
  std::string directory_;
  int64_t stored_ = 0;
  std::array<int64_t, kReasonCount> counts_{};
  WordBatch batch_;
  std::string converted_;             // a word not in ASCII, in code page 437
  std::vector<std::string> sources_;  // the files read so far
  std::array<std::vector<Place>, kReasonCount> places_;
  std::array<bool, kReasonCount> more_places_{};
  std::vector<std::string> file_lines_;
  Status first_error_;
  bool files_not_read_ = false;
  bool stopped_ = false;
};

// The options of import; false (reported) on a usage error.
bool ParseImport(Tool* tool, const std::vector<std::string>& args,
                 ImportOptions* o) {
  o->Main = DefaultMainDictionary();
  bool operands_only = false;
  for (size_t i = 0; i < args.size(); ++i) {
    const std::string& a = args[i];
    auto value = [&](std::string* out) {
      if (OptionValue(args, &i, out)) return true;
      tool->Usage(a + " needs a value");
      return false;
    };
    if (operands_only || a == "-" || a.empty() || a[0] != '-') {
      o->Files.push_back(a);
    } else if (a == "--") {
      operands_only = true;
    } else if (a.rfind("-d", 0) == 0) {
      if (!value(&o->Main)) return false;
    } else if (a.rfind("-p", 0) == 0) {
      std::string path;
      if (!value(&path)) return false;
      if (!UserDirectoryOf(tool->io().env, path, &o->Directory)) {
        tool->Usage(
            "-p wants the directory of the user dictionaries or a "
            "VORNE<n>.USR in it, not " +
            path);
        return false;
      }
      o->HaveDirectory = true;
    } else {
      tool->Usage("unknown option '" + a + "' for import");
      return false;
    }
  }
  if (o->Files.empty()) {
    tool->Usage("import needs at least one file of words");
    return false;
  }
  return true;
}

}  // namespace

int RunImportCommand(Tool* tool, const std::vector<std::string>& args) {
  ImportOptions options;
  if (!ParseImport(tool, args, &options)) return kExitUsage;
  Import import(tool, options);
  return import.Run();
}

}  // namespace lxv
