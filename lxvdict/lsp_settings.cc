// The language server's settings (from initializationOptions and
// workspace/didChangeConfiguration) and the dictionaries they name.
//
//   dictionary      the main dictionary's path
//   userDirectory   the directory of the user dictionaries, or a
//                   VORNE<n>.USR in it (default: the main dictionary's)
//   severity        "error", "warning", "information" or "hint" (or 1-4)
//   ignoreWords     words taken as known until the server ends
//
// They may stand at the top of the object or inside "lexivore". A setting
// that is not given stays as it was; null sets it back to the command
// line's.
#include <cctype>

#include "dictionary/places.h"
#include "lxvdict/lsp_server.h"
#include "platform/dos_path.h"

namespace lxv {
namespace {

std::string Lowered(std::string s) {
  for (char& c : s) c = static_cast<char>(std::tolower(c));
  return s;
}

}  // namespace

unsigned LanguageServer::ApplySettings(const Json& given) {
  const Json* nested = Field(given, "lexivore");
  const Json& settings =
      nested != nullptr && nested->is_object() ? *nested : given;
  if (!settings.is_object()) return kNothing;
  unsigned change = kNothing;
  auto wrong = [this](const char* name, const char* wants) {
    ShowMessage(kWarningMessage, std::string("the setting ") + name +
                                     " wants " + wants +
                                     "; it is left as it was");
  };

  if (const Json* d = Field(settings, "dictionary")) {
    if (d->is_null() || (d->is_string() && d->get<std::string>().empty())) {
      if (main_ != options_.Main) change |= kReopen;
      main_ = options_.Main;
    } else if (d->is_string()) {
      if (*d != main_) change |= kReopen;
      main_ = d->get<std::string>();
    } else {
      wrong("dictionary", "the path of a main dictionary");
    }
  }
  if (const Json* u = Field(settings, "userDirectory")) {
    std::string directory;
    if (u->is_null()) {
      change |= kReopen;
      user_directory_ = options_.UserDirectory;
      have_user_directory_ = options_.HaveUserDirectory;
    } else if (!u->is_string()) {
      wrong("userDirectory", "the directory of the user dictionaries");
    } else if (!UserDirectoryOf(io_.env, u->get<std::string>(), &directory)) {
      ShowMessage(kWarningMessage,
                  "the setting userDirectory wants the directory of the user "
                  "dictionaries or a VORNE<n>.USR in it, not " +
                      u->get<std::string>() + "; it is left as it was");
    } else {
      if (!have_user_directory_ || directory != user_directory_) {
        change |= kReopen;
      }
      user_directory_ = directory;
      have_user_directory_ = !u->get<std::string>().empty();
    }
  }
  if (const Json* s = Field(settings, "severity")) {
    static const char* const kNames[] = {"error", "warning", "information",
                                         "hint"};
    int severity = 0;
    if (s->is_number_integer() && *s >= 1 && *s <= 4) {
      severity = s->get<int>();
    } else if (s->is_string()) {
      const std::string name = Lowered(s->get<std::string>());
      for (int k = 0; k < 4; ++k) {
        if (name == kNames[k]) severity = k + 1;
      }
      if (name == "info") severity = 3;
    } else if (s->is_null()) {
      severity = 3;
    }
    if (severity == 0) {
      wrong("severity", "\"error\", \"warning\", \"information\" or \"hint\"");
    } else if (severity != severity_) {
      severity_ = severity;
      change |= kRepublish;
    }
  }
  if (const Json* words = Field(settings, "ignoreWords")) {
    std::vector<std::string> ignored;
    bool all_words = words->is_array() || words->is_null();
    if (words->is_array()) {
      for (const Json& w : *words) {
        std::string cp437;
        if (!w.is_string()) {
          all_words = false;
        } else if (DictionaryJudge::ToDictionaryWord(w.get<std::string>(),
                                                     &cp437)) {
          ignored.push_back(cp437);
        }
        // A word code page 437 cannot hold is never checked anyway.
      }
    }
    if (!all_words) wrong("ignoreWords", "a list of words");
    if (words->is_null() || all_words) {
      if (ignored != ignored_) change |= kRecheck;
      ignored_ = std::move(ignored);
      judge_->SetIgnored(ignored_);
    }
  }
  return change;
}

void LanguageServer::OpenDictionaries() {
  CloseAllDictionaries(&lib_);
  // A main dictionary given by name has its user dictionaries in the
  // user's own directory for it (dictionary/places.h).
  DictionaryLocation location;
  Status found =
      LocateMainDictionary(PlacesFromEnvironment(), main_, &location);
  if (!found.ok()) {
    judge_->SetOpen(false);
    ShowMessage(kErrorMessage,
                found.message() +
                    "; no word is checked until the settings name a main "
                    "dictionary that opens");
    return;
  }
  where_ = CheckerDictionariesAt(location);
  if (have_user_directory_) {
    where_.UserDirectory = user_directory_;
    where_.HasUserDirectory = true;
    where_.OwnDirectory = false;
  }
  std::string error;
  const bool open = OpenCheckerDictionaries(
      &lib_, io_.env, where_, true,
      [this](const std::string& path, const std::string& warning) {
        if (warned_.insert(path).second) {
          ShowMessage(kWarningMessage, warning);
        }
      },
      &error);
  judge_->SetOpen(open);
  suggester_ = std::make_unique<Suggester>(&lib_);
  if (open) {
    const Status sug = suggester_->UseMainDictionary(where_.Main);
    if (!sug.ok()) {
      ShowMessage(kWarningMessage,
                  sug.message() +
                      "; suggestions are made without it (lxvdict build "
                      "makes it anew)");
    }
  }
  if (!open) {
    ShowMessage(kErrorMessage,
                error +
                    "; no word is checked until the settings name a main "
                    "dictionary that opens");
  }
}

void LanguageServer::Apply(unsigned change) {
  if (change & kReopen) OpenDictionaries();
  if (change & (kReopen | kRecheck)) {
    for (auto& [uri, doc] : documents_) {
      if (doc.Held) Trace(uri, doc.Text.CheckAll(judge_.get()));
    }
  }
  if (change != kNothing) PublishAll();
}

}  // namespace lxv
