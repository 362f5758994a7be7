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

PipeDictionaries::Stored PipeDictionaries::Store(const std::string& word,
                                                 const std::string& shown,
                                                 bool known_in_another_case,
                                                 int wait_ms) {
  StoreOptions options;
  options.LockWaitMs = wait_ms;
  options.KnownInAnotherCase = known_in_another_case;
  const StoreOutcome outcome =
      StoreUserWord(&lib_, env_, where_, word, Warn(), options);
  Stored result;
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
      word.size() > static_cast<size_t>(kMaxUserWordLength)) {
    result.Notes = "\"" + shown +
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
