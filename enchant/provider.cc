// The Enchant provider "lexivore" (enchant_lexivore.so): Enchant's programs
// (gedit, Geany, Evolution, Python's enchant...) check and suggest against
// a Lexivore main dictionary found by name (dictionary/places.h) and the
// user's VORNE1.USR..VORNE9.USR, and the words they add are stored there as
// update stores them, one at a time under update's lock (word_store.h).
//
// Words are judged by the pipe's own rules (pipe_words.h): a word Enchant
// gives is what the pipe's scanner would cut from the text, and it is
// known, and given suggestions, exactly as the pipe answers it.
//
// A dictionary holds the main dictionary and the user dictionaries open
// for reading only; a word added is stored through a library of its own,
// which StoreUserWord opens afresh under the lock, and the dictionaries
// are then opened again. So nothing this provider holds is ever written
// back over what another program stored, and a store that fails leaves
// the dictionaries open for checking.
//
// Words arrive as UTF-8 of a given length. Whatever they hold (invalid
// UTF-8, NUL bytes, letters outside code page 437, a megabyte of text)
// they are answered: unknown, no suggestion, or refused with the error of
// Enchant's dictionary. No entry point lets an exception out, prints, or
// ends the host program; each dictionary takes a lock of its own, as the
// library it holds is not to be used by two threads at once.
#include <enchant-provider.h>
#include <glib.h>

#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "dictionary/dictionary.h"
#include "dictionary/places.h"
#include "lxvdict/lxvdict.h"
#include "lxvdict/pipe_text.h"
#include "lxvdict/pipe_words.h"
#include "lxvdict/suggest.h"
#include "lxvdict/word_store.h"
#include "platform/env.h"
#include "platform/exit_chain.h"
#include "texttables/upcase.h"

namespace lxv {
namespace {

// How long a store waits for the directory's lock (milliseconds).
constexpr int kProviderLockWaitMs = 500;

constexpr char32_t kRightQuote = 0x2019;  // ’, the typographic apostrophe
constexpr char kRightQuoteUtf8[] = "\xE2\x80\x99";

// A library of dictionaries with its exit chain, destroyed first, so that
// its step closes them while the library still exists, and the suggester
// of the dictionaries open for checking, destroyed before them.
struct OpenDictionaries {
  DictionaryLibrary Lib;
  ExitChain Exits;
  std::unique_ptr<Suggester> Suggest;
};

// A word as the pipe's scanner would give it: NFC, with ’ taken as ', and
// whether the text wrote its apostrophes as ’.
struct Word {
  std::string Nfc;
  bool RightQuotes = false;
};

bool IsJoiner(char32_t c) { return c == '\'' || c == '-'; }

// A character that goes into a word: a letter of any script, a mark, a
// digit (pipe_text.h).
bool InWord(char32_t c) {
  return c != kInvalidByte && KindOf(c) != CharKind::kOther;
}

class LexivoreDictionary {
 public:
  explicit LexivoreDictionary(const DictionaryLocation& location)
      : where_(CheckerDictionariesAt(location)),
        env_(NewPosixEnv(DriveMap::Default())) {
    InitUpcaseTable(&upcase_);
  }

  // Opens the dictionaries; false, with *error, when the main one cannot
  // be used.
  bool Open(std::string* error) {
    std::unique_ptr<OpenDictionaries> open = OpenAll(error);
    if (open == nullptr) return false;
    open_ = std::move(open);
    return true;
  }

  // 0 known, 1 unknown.
  int Check(std::string_view utf8) {
    std::lock_guard<std::mutex> hold(mutex_);
    if (!Decode(utf8, &checked_)) return 1;
    return IsKnownText(checked_.Nfc) ? 0 : 1;
  }

  // The pipe's suggestions; a hyphenated word gets those of its first
  // unknown part (the pipe answers the parts one by one), each in the
  // place of that part.
  std::vector<std::string> Suggest(std::string_view utf8) {
    std::lock_guard<std::mutex> hold(mutex_);
    std::vector<std::string> result;
    Word word;
    if (!Decode(utf8, &word)) return result;
    const std::string& text = word.Nfc;
    size_t from = 0, to = text.size();
    if (!Knows(text)) {
      for (size_t start = 0; start <= text.size();) {
        size_t end = text.find('-', start);
        if (end == std::string::npos) end = text.size();
        if (end > start && !IsKnownText(text.substr(start, end - start))) {
          from = start;
          to = end;
          break;
        }
        start = end + 1;
      }
    }
    for (const std::string& s :
         SuggestionsFor(open_->Lib.Codes, open_->Suggest.get(),
                        text.substr(from, to - from), SuggestOptions())) {
      std::string whole = text.substr(0, from);
      AppendCp437AsUtf8(s, &whole);
      whole += text.substr(to);
      result.push_back(word.RightQuotes ? WithRightQuotes(whole) : whole);
    }
    return result;
  }

  // Stores a word in the user dictionaries; false, with *error, when it is
  // not stored (it is then accepted until the dictionary is closed).
  bool AddToPersonal(std::string_view utf8, std::string* error) {
    std::lock_guard<std::mutex> hold(mutex_);
    Word word;
    // Appended piece by piece: GCC 12 warns wrongly (-Wrestrict) about the
    // same text made with operator+.
    std::string shown = "\"";
    shown += Printable(utf8, 60);
    shown += '"';
    if (!Decode(utf8, &word) || !IsOneWord(word.Nfc)) {
      *error = "Lexivore cannot store " + shown +
               ": a dictionary word is letters, with an apostrophe or "
               "hyphen only between two of them";
      return false;
    }
    std::string cp437;
    char32_t lacking = 0;
    if (!HeldForm(open_->Lib.Codes, word.Nfc, &cp437, &lacking)) {
      *error = "Lexivore cannot store " + shown + ": it holds " +
               CodeName(lacking) + ", which the dictionaries cannot hold";
      return false;
    }
    if (cp437.size() > static_cast<size_t>(kMaxUserWordLength)) {
      *error = "Lexivore cannot store " + shown +
               ": it is longer than 30 letters, and lookup looks at 30";
      return false;
    }
    if (Knows(word.Nfc)) return true;
    // A name typed in lower case is stored, though lookup knows it, so
    // that its user dictionary knows it in lower case from then on, as the
    // pipe stores it.
    const bool known_in_another_case = IsKnownWord(&open_->Lib, cp437);
    OpenDictionaries store;
    InitDictionaryLibrary(&store.Lib, env_.get(), &upcase_, &store.Exits);
    // Long enough for another program's store, short enough not to hold
    // up the host program while update runs.
    StoreOptions options;
    options.LockWaitMs = kProviderLockWaitMs;
    options.KnownInAnotherCase = known_in_another_case;
    const StoreOutcome stored = StoreUserWord(
        &store.Lib, env_.get(), where_, cp437,
        [](const std::string&, const std::string&) {}, options);
    if (stored.Result == StoreOutcome::kNotStored) {
      session_.insert(FoldedKey(word.Nfc));
      *error = "Lexivore did not store " + shown + ": " + stored.Why +
               "; it is accepted until the dictionary is closed";
      return false;
    }
    // Opened again, to see the word and whatever else was stored; when
    // that fails (a directory is gone), the word is still accepted.
    std::string ignored;
    std::unique_ptr<OpenDictionaries> open = OpenAll(&ignored);
    if (open != nullptr) {
      open_ = std::move(open);
    } else {
      session_.insert(FoldedKey(word.Nfc));
    }
    return true;
  }

  void AddToSession(std::string_view utf8) {
    std::lock_guard<std::mutex> hold(mutex_);
    Word word;
    if (Decode(utf8, &word)) session_.insert(FoldedKey(word.Nfc));
  }

 private:
  std::unique_ptr<OpenDictionaries> OpenAll(std::string* error) {
    auto open = std::make_unique<OpenDictionaries>();
    InitDictionaryLibrary(&open->Lib, env_.get(), &upcase_, &open->Exits);
    // A host program has no place for warnings: a user dictionary that
    // cannot be used is searched as far as it can be, and a word stored
    // into it is refused with the reason.
    if (!OpenCheckerDictionaries(
            &open->Lib, env_.get(), where_, false,
            [](const std::string&, const std::string&) {}, error)) {
      return nullptr;
    }
    // Without its suggestion file (none, stale, damaged) suggestions come
    // from the dictionaries alone, as the pipe makes them.
    open->Suggest = std::make_unique<Suggester>(&open->Lib);
    open->Suggest->UseMainDictionary(where_.Main);
    return open;
  }

  // Converts text to a word as the pipe's scanner cuts it from a line (’
  // taken as ', NFC, the apostrophes and hyphens at its ends left out).
  // False when it is no such word: invalid UTF-8, a character that is no
  // letter, mark, digit, apostrophe or hyphen, or an apostrophe or hyphen
  // that is not between two of those.
  bool Decode(std::string_view utf8, Word* word) {
    word->RightQuotes = false;
    std::string_view text = utf8;
    if (utf8.find('\xE2') != std::string_view::npos) {
      quotes_.clear();
      size_t piece = 0;
      for (size_t at;
           (at = utf8.find(kRightQuoteUtf8, piece)) != std::string_view::npos;
           piece = at + 3) {
        quotes_.append(utf8.substr(piece, at - piece));
        quotes_.push_back('\'');
        word->RightQuotes = true;
      }
      quotes_.append(utf8.substr(piece));
      text = quotes_;
    }
    // ASCII, the most common case, is its own NFC, and its kinds are
    // plain; other text goes through Unicode's tables.
    bool ascii = true;
    for (char ch : text) ascii = ascii && static_cast<uint8_t>(ch) < 0x80;
    bool valid = true;
    if (ascii) {
      word->Nfc.assign(text);
    } else {
      ForEachChar(text, [&](char32_t c, std::string_view) {
        valid = valid && (InWord(c) || IsJoiner(c));
      });
      if (!valid) return false;
      word->Nfc = ToNfc(text);
    }
    std::string& w = word->Nfc;
    size_t end = w.size();
    while (end > 0 && IsJoiner(static_cast<unsigned char>(w[end - 1]))) --end;
    w.resize(end);
    size_t start = 0;
    while (start < w.size() && IsJoiner(static_cast<unsigned char>(w[start]))) {
      ++start;
    }
    w.erase(0, start);
    // As the scanner cuts a word: it starts with a letter or digit, and a
    // joiner stands between a character of the word and a letter or digit.
    bool first = true;
    bool after_joiner = false;
    auto next = [&](char32_t c, CharKind kind) {
      const bool starts = kind == CharKind::kLetter || kind == CharKind::kDigit;
      if (first || after_joiner) {
        valid = valid && starts;
        after_joiner = false;
      } else if (IsJoiner(c)) {
        after_joiner = true;
      }
      first = false;
    };
    if (ascii) {
      for (char ch : w) {
        const char32_t c = static_cast<uint8_t>(ch);
        const CharKind kind = (c >= '0' && c <= '9') ? CharKind::kDigit
                              : ((c | 0x20) >= 'a' && (c | 0x20) <= 'z')
                                  ? CharKind::kLetter
                                  : CharKind::kOther;
        if (kind == CharKind::kOther && !IsJoiner(c)) return false;
        next(c, kind);
      }
    } else {
      ForEachChar(w, [&](char32_t c, std::string_view) { next(c, KindOf(c)); });
    }
    return valid && !w.empty();
  }

  // Known by the dictionaries as the pipe answers it, or accepted for the
  // session (a known word with 's too, as in the dictionaries).
  bool Knows(const std::string& nfc) {
    if (DictionariesKnow(&open_->Lib, open_->Suggest.get(), nfc)) return true;
    if (session_.empty()) return false;
    std::string key = FoldedKey(nfc);
    if (session_.count(key) > 0) return true;
    if (key.size() > 2 && key.compare(key.size() - 2, 2, "'s") == 0) {
      key.resize(key.size() - 2);
      return session_.count(key) > 0;
    }
    return false;
  }

  // What the pipe answers for a word of the text: known whole, or
  // hyphenated with every part known.
  bool IsKnownText(const std::string& w) {
    if (Knows(w)) return true;
    if (w.find('-') == std::string::npos) return false;
    for (size_t start = 0; start <= w.size();) {
      size_t end = w.find('-', start);
      if (end == std::string::npos) end = w.size();
      if (end > start && !IsKnownText(w.substr(start, end - start))) {
        return false;
      }
      start = end + 1;
    }
    return true;
  }

  static std::string WithRightQuotes(const std::string& utf8) {
    std::string out;
    for (char c : utf8) {
      if (c == '\'') {
        out += kRightQuoteUtf8;
      } else {
        out.push_back(c);
      }
    }
    return out;
  }

  CheckerDictionaries where_;
  std::unique_ptr<Env> env_;
  UpcaseTable upcase_{};
  std::unique_ptr<OpenDictionaries> open_;
  std::set<std::string> session_;  // FoldedKey of each word
  Word checked_;                   // the word Check works on
  std::string quotes_;             // the text with ’ taken as '
  std::mutex mutex_;
};

LexivoreDictionary* Of(EnchantDict* me) {
  return static_cast<LexivoreDictionary*>(me->user_data);
}

// A list that Enchant frees with g_strfreev.
char** StringList(const std::vector<std::string>& items, size_t* count) {
  *count = items.size();
  if (items.empty()) return nullptr;
  char** list = g_new0(char*, items.size() + 1);
  for (size_t k = 0; k < items.size(); ++k)
    list[k] = g_strdup(items[k].c_str());
  return list;
}

// ---- The entry points ------------------------------------------------------

int DictCheck(EnchantDict* me, const char* word, size_t len) {
  try {
    return Of(me)->Check(std::string_view(word, len));
  } catch (...) {
    enchant_dict_set_error(me, "Lexivore ran out of memory checking a word");
    return -1;
  }
}

char** DictSuggest(EnchantDict* me, const char* word, size_t len,
                   size_t* out_n_suggs) {
  *out_n_suggs = 0;
  try {
    return StringList(Of(me)->Suggest(std::string_view(word, len)),
                      out_n_suggs);
  } catch (...) {
    enchant_dict_set_error(me, "Lexivore ran out of memory suggesting words");
    *out_n_suggs = 0;
    return nullptr;
  }
}

void DictAddToPersonal(EnchantDict* me, const char* word, size_t len) {
  try {
    std::string error;
    if (!Of(me)->AddToPersonal(std::string_view(word, len), &error)) {
      enchant_dict_set_error(me, error.c_str());
    }
  } catch (...) {
    enchant_dict_set_error(me, "Lexivore ran out of memory storing a word");
  }
}

void DictAddToSession(EnchantDict* me, const char* word, size_t len) {
  try {
    Of(me)->AddToSession(std::string_view(word, len));
  } catch (...) {
    enchant_dict_set_error(me, "Lexivore ran out of memory");
  }
}

const char* DictExtraWordCharacters(EnchantDict*) { return "'\xE2\x80\x99-"; }

// The characters of the pipe's words (letters of any script, marks and
// digits) anywhere, an apostrophe or hyphen inside a word (n is 0 for the
// first character, 1 for one inside, 2 for the last). A word with a letter
// that code page 437 lacks is then whole, and unknown.
int DictIsWordCharacter(EnchantDict*, uint32_t uc, size_t n) {
  if (uc == '\'' || uc == kRightQuote || uc == '-') return n == 1;
  if (uc > 0x10FFFF) return 0;
  return InWord(static_cast<char32_t>(uc)) ? 1 : 0;
}

EnchantDict* RequestDict(EnchantProvider* me, const char* tag) {
  try {
    DictionaryLocation location;
    if (!FindDictionaryByName(PlacesFromEnvironment(), tag, &location).ok()) {
      return nullptr;  // another provider's language, most likely
    }
    auto dictionary = std::make_unique<LexivoreDictionary>(location);
    std::string error;
    if (!dictionary->Open(&error)) {
      enchant_provider_set_error(me, ("Lexivore: " + error).c_str());
      return nullptr;
    }
    EnchantDict* dict = g_new0(EnchantDict, 1);
    dict->user_data = dictionary.release();
    dict->check = DictCheck;
    dict->suggest = DictSuggest;
    dict->add_to_personal = DictAddToPersonal;
    dict->add_to_session = DictAddToSession;
    dict->get_extra_word_characters = DictExtraWordCharacters;
    dict->is_word_character = DictIsWordCharacter;
    return dict;
  } catch (...) {
    enchant_provider_set_error(me, "Lexivore ran out of memory");
    return nullptr;
  }
}

void DisposeDict(EnchantProvider*, EnchantDict* dict) {
  delete Of(dict);
  g_free(dict);
}

int DictionaryExists(EnchantProvider*, const char* tag) {
  try {
    DictionaryLocation location;
    return FindDictionaryByName(PlacesFromEnvironment(), tag, &location).ok();
  } catch (...) {
    return 0;
  }
}

char** ListDicts(EnchantProvider*, size_t* out_n_dicts) {
  *out_n_dicts = 0;
  try {
    std::vector<std::string> names;
    for (const DictionaryLocation& at :
         ListDictionaries(PlacesFromEnvironment())) {
      names.push_back(at.Name);
    }
    return StringList(names, out_n_dicts);
  } catch (...) {
    *out_n_dicts = 0;
    return nullptr;
  }
}

const char* Identify(EnchantProvider*) { return "lexivore"; }
const char* Describe(EnchantProvider*) { return "Lexivore Provider"; }
void Dispose(EnchantProvider* me) { g_free(me); }

}  // namespace
}  // namespace lxv

extern "C" {

// What Enchant calls when it loads the module.
__attribute__((visibility("default"))) EnchantProvider* init_enchant_provider(
    void) {
  EnchantProvider* provider = g_new0(EnchantProvider, 1);
  provider->dispose = lxv::Dispose;
  provider->request_dict = lxv::RequestDict;
  provider->dispose_dict = lxv::DisposeDict;
  provider->dictionary_exists = lxv::DictionaryExists;
  provider->identify = lxv::Identify;
  provider->describe = lxv::Describe;
  provider->list_dicts = lxv::ListDicts;
  return provider;
}

}  // extern "C"
