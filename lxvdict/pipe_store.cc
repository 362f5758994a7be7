// The main and user dictionaries of lxvdict's pipe, and the store of new
// words into VORNE1.USR..VORNE9.USR.
#include "lxvdict/pipe_store.h"

namespace lxv {

PipeDictionaries::PipeDictionaries(Env* env, const UpcaseTable* upcase)
    : env_(env), upcase_(upcase) {}

PipeDictionaries::~PipeDictionaries() = default;

bool PipeDictionaries::Open(const CheckerDictionaries& where, bool writable,
                            std::string* error) {
  where_ = where;
  InitDictionaryLibrary(&lib_, env_, upcase_, &exits_);
  if (where_.OwnDirectory) lib_.PrivateNewFiles = true;
  return OpenCheckerDictionaries(&lib_, env_, where_, writable, Warn(), error);
}

// Each warning said once, though the dictionaries may be opened again at a
// store.
DictionaryWarning PipeDictionaries::Warn() {
  return [this](const std::string& path, const std::string& warning) {
    if (warned_.insert(path).second) warnings_.push_back("warning: " + warning);
  };
}

std::vector<std::string> PipeDictionaries::TakeWarnings() {
  std::vector<std::string> taken;
  taken.swap(warnings_);
  return taken;
}

bool PipeDictionaries::UseWordList(const std::string& path,
                                   std::string* error) {
  FileInfo info;
  if (env_->GetFileInfo(path, &info).ok() && !info.IsRegular) {
    *error = "cannot use " + path +
             " as a personal word list: it is no regular file";
    return false;
  }
  word_list_ = std::make_unique<PersonalWordList>(env_);
  const Status s = word_list_->Open(path);
  if (!s.ok()) {
    *error = "cannot read the personal word list " + path + ": " + s.ToString();
  }
  return s.ok();
}

PipeDictionaries::Stored PipeDictionaries::Store(const WordToStore& w,
                                                 int wait_ms) {
  Stored result;
  if (word_list_ != nullptr) {
    const Status s = word_list_->Add(w.ListWord, wait_ms);
    result.Ok = s.ok();
    result.Busy = s.IsBusy();
    result.Why = s.IsBusy() ? s.message() : s.ToString();
    return result;
  }
  StoreOptions options;
  options.LockWaitMs = wait_ms;
  options.KnownInAnotherCase = w.KnownInAnotherCase;
  const StoreOutcome outcome =
      StoreUserWord(&lib_, env_, where_, w.Cp437, Warn(), options);
  result.Ok = outcome.Result != StoreOutcome::kNotStored;
  result.Why = outcome.Why;
  result.Saved = !outcome.SaveFailed;
  result.Busy = outcome.Busy;
  if (!outcome.DictionariesOpen) {
    warnings_.push_back(outcome.Why);
    warnings_.push_back("the dictionaries cannot be opened again; ending");
    broken_ = true;
  }
  if (outcome.Result == StoreOutcome::kStored &&
      w.Cp437.size() > static_cast<size_t>(kMaxUserWordLength)) {
    result.Notes = "\"" + w.Shown +
                   "\" is longer than 30 letters: its first 30 are stored, as "
                   "lookup looks at 30";
  }
  return result;
}

std::string PipeDictionaries::Close() {
  Status closed = CloseAllDictionaries(&lib_);
  return closed.ok() ? std::string() : closed.ToString();
}

}  // namespace lxv
