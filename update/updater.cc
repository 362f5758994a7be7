// The updater: RunUpdate opens the dictionaries, moves the words (the
// per-word step is MoveOldWord) and reports the outcome.
#include "update/updater.h"

#include <algorithm>
#include <climits>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "dictionary/dictionary.h"
#include "olddict/old_dictionary.h"
#include "platform/exit_chain.h"
#include "texttables/upcase.h"

namespace lxv {
namespace {

constexpr char kNotice[] =
    "Carries user-added words into the Lexivore 3.0 dictionaries.";

// The words refused so far (skipped, not stored, too long), so that a word
// that several sections hold is counted once. Each word is kept as a 64-bit
// fingerprint in an open-addressed table, so that the budget (half the old
// dictionary's size, at least 1 MiB) holds about 65,000 words a MiB; two
// words share a fingerprint with a chance near n * n / 2^65, which for a
// million refused words is below one in ten million. Only a word first
// refused once the table is at its budget is counted each time it is met.
class RefusedWords {
 public:
  explicit RefusedWords(int64_t budget) : budget_(budget) {}

  // True the first time word is refused.
  bool First(std::string_view word) {
    const uint64_t print = Fingerprint(word);
    if (!slots_.empty()) {
      for (size_t i = print & (slots_.size() - 1);;
           i = (i + 1) & (slots_.size() - 1)) {
        if (slots_[i] == print) return false;
        if (slots_[i] == 0) break;
      }
    }
    // At most half the slots are used, so that a probe ends soon.
    if ((used_ + 1) * 2 > slots_.size() && !Grow()) return true;
    Insert(print);
    ++used_;
    return true;
  }

 private:
  // FNV-1a mixed by the splitmix64 finalizer; never 0, the empty slot.
  static uint64_t Fingerprint(std::string_view word) {
    uint64_t h = 14695981039346656037ull;
    for (char c : word) {
      h = (h ^ static_cast<uint8_t>(c)) * 1099511628211ull;
    }
    h ^= h >> 30;
    h *= 0xbf58476d1ce4e5b9ull;
    h ^= h >> 27;
    h *= 0x94d049bb133111ebull;
    h ^= h >> 31;
    return h == 0 ? 1 : h;
  }

  void Insert(uint64_t print) {
    size_t i = print & (slots_.size() - 1);
    while (slots_[i] != 0) i = (i + 1) & (slots_.size() - 1);
    slots_[i] = print;
  }

  // Doubles the table while the budget allows it.
  bool Grow() {
    const size_t size = slots_.empty() ? 1024 : slots_.size() * 2;
    if (static_cast<int64_t>(size * sizeof(uint64_t)) > budget_) return false;
    std::vector<uint64_t> old(size, 0);
    old.swap(slots_);
    for (uint64_t print : old) {
      if (print != 0) Insert(print);
    }
    return true;
  }

  std::vector<uint64_t> slots_;  // 0: empty; the size is a power of two
  size_t used_ = 0;
  int64_t budget_;
};

// The word transfer of one run: what it works on, and what it counted.
struct Transfer {
  DictionaryLibrary* Lib = nullptr;
  // The walk's words share their prefixes: the main dictionary answers
  // most of them from what it found for the word before, IsKnownWord the
  // rest.
  MainDictionaryLookup* Main = nullptr;
  Console* Out = nullptr;
  std::string Directory;  // of the dictionaries: empty or ending in a separator
  const volatile std::sig_atomic_t* Stop = nullptr;
  RefusedWords* Refused = nullptr;
  uint16_t MovedWordCount = 0;  // what the console shows; wraps at 65536
  int64_t Stored = 0;
  int64_t Unstorable = 0;
  int64_t AllFull = 0;
  int64_t Failed = 0;  // words not stored because a write failed
  int64_t TooLong = 0;
  Status FirstError;
  bool Stopped = false;
  int64_t OldFileSize = 0;  // bytes, for the line of the walk's word bound

  bool Stopping() {
    if (Stop != nullptr && *Stop) Stopped = true;
    return Stopped;
  }

  // A word longer than the new dictionaries hold: not moved, counted.
  void LongWord(std::string_view word) {
    if (!Stopping() && Refused->First(word)) ++TooLong;
  }

  bool Storable(std::string_view word) const {
    std::string w =
        UpcaseString(*Lib->upcase, word.substr(0, kMaxUserWordLength));
    for (char c : w) {
      if (!InCodeAlphabet(static_cast<uint8_t>(c))) return false;
    }
    return true;
  }

  // shared: how many first letters word shares with the walk's word before.
  void MoveOldWord(std::string_view word, size_t shared) {
    if (Stopping()) return;
    // Lets a counter held back by FlushSoon reach the screen soon, whatever
    // this word turns out to be.
    Out->FlushSoon();
    if (!Main->KnownByMain(word, shared)) MoveUnheldWord(word);
  }

  // A word the main dictionary does not hold as it stands. Kept out of line,
  // so that the step taken for most words stays small.
  __attribute__((noinline)) void MoveUnheldWord(std::string_view word) {
    if (IsKnownWord(Lib, std::string(word))) return;
    // After a failed write no word is stored any more, so that the files
    // hold the words up to the failure and a second run goes on from there.
    if (!FirstError.ok()) {
      if (Refused->First(word)) ++(Storable(word) ? Failed : Unstorable);
      return;
    }
    AddOutcome outcome = AddUserWord(Lib, std::string(word), Directory,
                                     /*known_checked=*/true);
    switch (outcome.Result) {
      case AddOutcome::kStored:
        break;
      case AddOutcome::kKnown:
        return;
      case AddOutcome::kUnstorable:
        if (Refused->First(word)) ++Unstorable;
        return;
      case AddOutcome::kAllFull:
        if (Refused->First(word)) ++AllFull;
        return;
      case AddOutcome::kFailed:
        Failed += (Refused->First(word) ? 1 : 0) + outcome.LostWords;
        Stored -= outcome.LostWords;
        if (FirstError.ok()) FirstError = outcome.Error;
        return;
    }
    ++Stored;
    ++MovedWordCount;
    std::string digits = std::to_string(MovedWordCount);
    Out->Write(digits);
    Out->Write(std::string(digits.size(), '\b'));
    Out->FlushSoon();
  }
};

// Hands the walk's words to the transfer.
class TransferSink final : public OldWordSink {
 public:
  explicit TransferSink(Transfer* transfer) : transfer_(transfer) {}
  void Word(std::string_view word, size_t shared) override {
    transfer_->MoveOldWord(word, shared);
  }
  void LongWord(std::string_view word) override { transfer_->LongWord(word); }
  bool ShouldStop() override { return transfer_->Stopping(); }

 private:
  Transfer* transfer_;
};

// The line for an old or new dictionary that could not be opened: "not
// found" only when there is no such file.
std::string CouldNotOpen(const char* which, const std::string& path,
                         const Status& error) {
  if (error.IsNotFound()) {
    return std::string("Could not find ") + which + " dictionary: " + path;
  }
  return std::string("Could not open ") + which + " dictionary: " + path +
         ": " + ReasonFor(path, error);
}

// Why the run cannot take the directory: another run of update holds it,
// or (for longer than a store takes) another program.
std::string BusyLine(const UserStoreOpening& opening) {
  const std::string in = " the user dictionaries in " + opening.LockPath +
                         "; run UPDATE again when it has finished.";
  if (HolderIsUpdate(opening.Holder))
    return "Another UPDATE is adding words to" + in;
  if (opening.Holder.Process > 0) {
    return "Another program, " + HolderName(opening.Holder) + ", holds" + in;
  }
  return "Another UPDATE or another program holds" + in;
}

// The first step: the old dictionary, the main dictionary, the lock on the
// directory of the user dictionaries (one run at a time writes them), and
// the user dictionaries. False, with a line that says why, when the run
// cannot go on.
bool OpenDictionaries(Console* console, OldDictionaryReader* reader,
                      DictionaryLibrary* lib, const std::string& old_path,
                      const std::string& main_path,
                      const std::string& directory,
                      std::unique_ptr<FileLock>* lock) {
  Status opened;
  if (!reader->OpenOldDictionary(old_path, &opened)) {
    console->WriteLine(CouldNotOpen("old", old_path, opened));
    return false;
  }
  if (!OpenDictionary(lib, main_path, true, &opened)) {
    console->WriteLine(CouldNotOpen("new", main_path, opened));
    return false;
  }
  // The lock, then every user dictionary, VORNE1.USR created when missing.
  const UserStoreOpening opening =
      OpenUserDictionariesToStore(lib, directory, lock);
  switch (opening.Result) {
    case UserStoreOpening::kOpened:
      return true;
    case UserStoreOpening::kBusy:
      console->WriteLine(BusyLine(opening));
      return false;
    case UserStoreOpening::kLockFailed:
      console->WriteLine("Cannot lock the user dictionaries in " +
                         opening.LockPath + ": " + opening.Error.ToString());
      return false;
    case UserStoreOpening::kCannotOpen:
      console->WriteLine("Cannot open the user dictionary " + opening.Path +
                         ": " + ReasonFor(opening.Path, opening.Error));
      return false;
    case UserStoreOpening::kCannotCreate:
      console->WriteLine("Cannot create the user dictionary " + opening.Path +
                         ": " + ReasonFor(opening.Path, opening.Error));
      return false;
    case UserStoreOpening::kDamaged:
      for (const std::string& why : opening.Damaged) {
        console->WriteLine("Cannot add words: " + why);
      }
      return false;
  }
  return false;
}

// The second step: every word of the old dictionary that no dictionary
// knows is stored, the counter showing how many.
void MoveWords(Env* env, OldDictionaryReader* reader,
               const std::string& old_path, const UpdateOptions& options,
               Transfer* transfer) {
  FileInfo old_info;
  transfer->OldFileSize =
      env->GetFileInfo(old_path, &old_info).ok()
          ? static_cast<int64_t>(std::min<uint64_t>(old_info.Size, INT32_MAX))
          : 0;
  RefusedWords refused(
      std::max<int64_t>(transfer->OldFileSize / 2, int64_t{1} << 20));
  transfer->Refused = &refused;
  transfer->Out->Write("Moving words: ");
  transfer->Out->Flush();
  TransferSink sink(transfer);
  reader->ForEachOldWord(&sink, options.OldWalkWorkBound > 0
                                    ? options.OldWalkWorkBound
                                    : kOldWalkWorkBound);
  // A break during a stretch without words is heard by the walk alone.
  if (reader->LastWalk().Stopped) transfer->Stopped = true;
  transfer->Refused = nullptr;
  transfer->Out->WriteLine();
}

// The last step: the dictionaries are saved and closed, and a line says
// each thing that was not done. Returns the exit code.
int ReportOutcome(OldDictionaryReader* reader, DictionaryLibrary* lib,
                  const std::string& main_path, Transfer* transfer) {
  Console* console = transfer->Out;
  // A lookup that met a list no sound file holds could not see every word
  // of the main dictionary, so some of them may have been moved.
  bool main_damaged = false;
  for (int i = 0; Dictionary* d = DictionaryAt(lib, i); ++i) {
    const DictionaryInfo info = InspectDictionary(d);
    if (info.IsMain && info.ListDamage) main_damaged = true;
  }
  // Words of a dictionary whose write failed were counted as lost already.
  int64_t pending = PendingWordCount(lib);
  Status closed = CloseAllDictionaries(lib);
  if (!closed.ok()) {
    transfer->Failed += pending;
    transfer->Stored -= pending;
    if (transfer->FirstError.ok()) transfer->FirstError = closed;
  }
  reader->CloseOldDictionary();

  bool complete = true;
  if (transfer->Unstorable > 0) {
    console->WriteLine(CountOf(transfer->Unstorable, "word was", "words were") +
                       " skipped: the new dictionaries cannot hold "
                       "the full stop, slash, underscore or asterisk.");
  }
  if (transfer->TooLong > 0) {
    console->WriteLine(CountOf(transfer->TooLong, "word was", "words were") +
                       " skipped: longer than 30 letters, which the new "
                       "dictionaries cannot hold.");
  }
  if (transfer->AllFull > 0) {
    console->WriteLine(CountOf(transfer->AllFull, "word was", "words were") +
                       " not stored: VORNE1.USR to VORNE9.USR are all full.");
    complete = false;
  }
  if (transfer->Failed > 0) {
    console->WriteLine(CountOf(transfer->Failed, "word was", "words were") +
                       " not stored: " + transfer->FirstError.ToString());
    complete = false;
  }
  if (reader->IsDamaged()) {
    console->WriteLine(
        "The old dictionary is damaged: only the words that could be read "
        "were moved.");
    complete = false;
  }
  if (reader->LastWalk().WordBoundReached) {
    console->WriteLine(
        "The old dictionary leads to more words than a real dictionary of "
        "its size holds (" +
        std::to_string(transfer->OldFileSize) + " bytes in " +
        CountOf(reader->LastWalk().WordBound, "node", "nodes") +
        " hold at most " +
        CountOf(reader->LastWalk().WordBound, "word", "words") +
        "): the walk stopped there, and only those words were moved.");
    complete = false;
  }
  if (reader->LastWalk().WorkBoundReached) {
    console->WriteLine(
        "The old dictionary leads to more words than any real dictionary "
        "holds: the walk stopped after " +
        std::to_string(reader->LastWalk().NodeReads) +
        " node reads, and only the words read until then were moved.");
    complete = false;
  }
  if (main_damaged) {
    console->WriteLine("The main dictionary " + main_path +
                       " is damaged: words it holds may have been moved "
                       "as well.");
    complete = false;
  }
  if (transfer->Stopped) {
    console->WriteLine("Stopped before the end: " +
                       CountOf(transfer->Stored, "word was", "words were") +
                       " moved. Run UPDATE again to move the rest.");
  }
  console->WriteLine();
  if (transfer->Stopped) return kStoppedExitCode;
  return complete ? 0 : kFailureExitCode;
}

}  // namespace

int RunUpdate(const std::vector<std::string>& args, Env* env, Console* console,
              const UpdateOptions& options) {
  // The libraries start in this order; each registers its exit step, and
  // the exit steps run, newest first, when `exits` goes out of scope on
  // every way out of this function.
  OldDictionaryReader reader(env);
  UpcaseTable upcase;
  DictionaryLibrary lib;
  std::unique_ptr<FileLock> lock;  // released after the exit steps ran
  ExitChain exits;
  reader.InitOldDictionaryReader(&exits);
  InitUpcaseTable(&upcase);
  InitDictionaryLibrary(&lib, env, &upcase, &exits);
  if (options.CheckpointWords > 0) {
    lib.CheckpointWords = options.CheckpointWords;
  }

  console->WriteLine();
  console->WriteLine("Dictionary Updater v1.0");
  console->WriteLine(kNotice);
  console->WriteLine();
  if (args.size() < 2 || args[0].empty() || args[1].empty()) {
    console->WriteLine("Usage: UPDATE olddictionary newdictionary");
    console->Flush();
    return kFailureExitCode;
  }
  const std::string& old_path = args[0];
  const std::string& main_path = args[1];
  const std::string directory = DirectoryOf(main_path);
  if (!OpenDictionaries(console, &reader, &lib, old_path, main_path, directory,
                        &lock)) {
    console->Flush();
    return kFailureExitCode;
  }

  MainDictionaryLookup main_lookup(&lib);
  Transfer transfer;
  transfer.Lib = &lib;
  transfer.Main = &main_lookup;
  transfer.Out = console;
  transfer.Directory = directory;
  transfer.Stop = options.StopRequested;
  MoveWords(env, &reader, old_path, options, &transfer);

  const int code = ReportOutcome(&reader, &lib, main_path, &transfer);
  console->Flush();
  return code;
}

}  // namespace lxv
