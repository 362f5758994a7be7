// The main and user dictionaries of lxvdict's pipe, and the store of new
// words into VORNE1.USR..VORNE9.USR.
#include "lxvdict/pipe_store.h"

#include "lxvdict/suggest.h"
#include "lxvdict/tool.h"
#include "lxvdict/word_store.h"
#include "platform/dos_path.h"

namespace lxv {

PipeDictionaries::PipeDictionaries(Env* env, const UpcaseTable* upcase)
    : env_(env), upcase_(upcase) {}

PipeDictionaries::~PipeDictionaries() = default;

bool PipeDictionaries::Open(const std::string& main,
                            const std::string& directory, bool writable,
                            std::string* error) {
  main_ = main;
  directory_ = directory;
  writable_ = writable;
  InitDictionaryLibrary(&lib_, env_, upcase_, &exits_);
  return OpenAll(error);
}

std::vector<std::string> PipeDictionaries::TakeWarnings() {
  std::vector<std::string> taken;
  taken.swap(warnings_);
  return taken;
}

bool PipeDictionaries::OpenAll(std::string* error) {
  // Each warning said once, though the dictionaries are opened again when
  // the lock is taken.
  return OpenCheckerDictionaries(
      &lib_, env_, CheckerDictionaries{main_, directory_}, writable_,
      [this](const std::string& path, const std::string& warning) {
        if (warned_.insert(path).second) {
          warnings_.push_back("warning: " + warning);
        }
      },
      error);
}

// One program at a time adds words to the user dictionaries of a
// directory, as update does. The lock is taken at the first word to store
// and kept to the end; the dictionaries are then opened again, so that
// words another program stored meanwhile are known and kept.
bool PipeDictionaries::TakeLock(std::string* why) {
  if (lock_ != nullptr) return true;
  const std::string path = directory_.empty() ? "." : directory_;
  Status s = env_->LockFile(path, &lock_);
  if (!s.ok()) {
    lock_.reset();
    *why = s.IsBusy() ? "another program (update?) is adding words to the "
                        "user dictionaries in " +
                            path + "; try again when it has finished"
                      : "cannot lock the user dictionaries in " + path + ": " +
                            s.ToString();
    return false;
  }
  Status closed = CloseAllDictionaries(&lib_);
  if (!closed.ok()) warnings_.push_back("warning: " + closed.ToString());
  std::string error;
  if (!OpenAll(&error)) {
    warnings_.push_back(error);
    warnings_.push_back("the dictionaries cannot be opened again; ending");
    broken_ = true;
    *why = "the dictionaries cannot be opened again";
    return false;
  }
  return true;
}

Dictionary* PipeDictionaries::NewestUserDictionary() {
  Dictionary* d;
  for (int k = 0; (d = DictionaryAt(&lib_, k)) != nullptr; ++k) {
    if (!InspectDictionary(d).IsMain) return d;
  }
  return nullptr;
}

PipeDictionaries::Stored PipeDictionaries::Store(const std::string& word,
                                                 const std::string& shown,
                                                 bool known_in_another_case) {
  Stored result;
  if (!TakeLock(&result.Why)) return result;
  // The lock may have opened the dictionaries again with another
  // program's words.
  if (known_in_another_case &&
      UserDictionariesHold(&lib_, UpcaseString(*upcase_, word))) {
    result.Ok = true;
    return result;
  }
  if (word.size() > static_cast<size_t>(kMaxUserWordLength)) {
    result.Notes = "\"" + shown +
                   "\" is longer than 30 letters: its first 30 are stored, as "
                   "lookup looks at 30";
  }
  const std::string first = NumberedUserDictionary(directory_, 1);
  FileInfo info;
  if (NewestUserDictionary() == nullptr &&
      !env_->GetFileInfo(first, &info).ok()) {
    // As update makes it.
    Status s = CreateUserDictionary(&lib_, first, 50);
    if (!s.ok()) {
      result.Why = "cannot create " + first + ": " + s.ToString();
      return result;
    }
  }
  AddOutcome outcome =
      AddUserWord(&lib_, word, directory_, known_in_another_case);
  switch (outcome.Result) {
    case AddOutcome::kStored: {
      std::string failure;
      result.Ok = Checkpoints(&failure);
      result.Saved = result.Ok;
      result.Why = failure;
      return result;
    }
    case AddOutcome::kKnown:
      result.Ok = true;
      return result;
    case AddOutcome::kUnstorable:
      result.Why = "it holds a character the dictionaries cannot store";
      return result;
    case AddOutcome::kAllFull:
      result.Why = first + " to VORNE9.USR are all full";
      return result;
    case AddOutcome::kFailed:
      result.Why = outcome.Error.ToString();
      return result;
  }
  return result;
}

// Brings every user dictionary with words in memory to the disk.
bool PipeDictionaries::Checkpoints(std::string* failure) {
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
    if (InspectDictionary(d).Rereads > info.Rereads) {
      warnings_.push_back(
          "note: " + info.Path +
          " was replaced or changed by another program; the words it holds "
          "now are kept, and the words added are stored into it");
    }
  }
  return true;
}

std::string PipeDictionaries::Save() {
  std::string failure;
  return Checkpoints(&failure) ? std::string() : failure;
}

std::string PipeDictionaries::Close() {
  Status closed = CloseAllDictionaries(&lib_);
  return closed.ok() ? std::string() : closed.ToString();
}

}  // namespace lxv
