// Fuzz target: a damaged suggestion file (VORNE.SUG) beside the sound main
// dictionary it was made for. Both are built once from the word list of
// suggestion_fixture.h by `lxvdict build` in memory; each input then makes
// a damaged copy of the suggestion file whose header still names that main
// dictionary (its size and hash put back), so that every damage reaches
// the reader. The first byte of the input says how:
//
//   bit 0 clear: the rest of the input is the file from its WordCount on
//                (the magic, size and hash are the real file's);
//   bit 0 set:   the rest is a list of edits of the real file, 4 bytes
//                each: an operation, a 2-byte little-endian position (taken
//                modulo the file's length plus one) and a byte
//                (operations: set, xor, insert, erase, cut there);
//   bit 1 set:   PoolSize and KeyTrieSize are then set so that the sizes
//                add up (a cut or grown file is read further).
//
// SuggestionIndex::Load must take the file or call it damaged; a file
// taken is read through every accessor. A Suggester over the main
// dictionary and the file then suggests for known, misspelt, name, long,
// non-ASCII and possessive words, and `lxvdict pipe` answers a text of
// them. Every suggestion (as the pipe sends it too) must be a word of the
// main dictionary in some case, as an independent reader of the format
// lists its words (or such a word with "'s"), at most 15, no repeats, and
// the pipe must keep its protocol.
//
// The walks of the suggester stop at a node budget, which no caller can
// read back: unbounded work shows as a hang under libFuzzer's -timeout
// (fuzz/run_campaign: 10 s).
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "dictionary/dictionary.h"
#include "fuzz/string_input.h"
#include "fuzz/suggestion_fixture.h"
#include "lxvdict/lxvdict.h"
#include "lxvdict/suggest.h"
#include "lxvdict/suggestion_file.h"
#include "platform/mem_env.h"
#include "platform/string_console.h"
#include "tests/support/format_reader.h"
#include "texttables/upcase.h"

namespace {

constexpr size_t kFixedHeader = 24;  // magic, MainSize, MainHash
constexpr size_t kHeaderBytes = lxv::SuggestionIndex::kHeaderBytes;

// Aborts, naming what failed, when a condition does not hold.
void Check(bool ok, const char* what, std::string_view detail = {}) {
  if (ok) return;
  std::fprintf(stderr, "suggestion_file_fuzz: %s: %.*s\n", what,
               static_cast<int>(detail.size()), detail.data());
  std::abort();
}
#define CHECK(c) Check((c), #c)
#define CHECK_OF(c, detail) Check((c), #c, (detail))

struct Fixture {
  std::string Main;  // VORNE.DCT
  std::string Sug;   // VORNE.SUG
  // The main dictionary's words (upper case, code page 437), read by the
  // independent reader of the format.
  std::set<std::string> Words;
  lxv::UpcaseTable Upcase{};
};

int Lxvdict(lxv::MemEnv* env, const std::vector<std::string>& args,
            std::string input, std::string* out_text, std::string* err_text) {
  lxv::fuzz::StringInput in(std::move(input));
  lxv::StringConsole out, err;
  lxv::ToolStreams io{env, &in, &out, &err};
  const int code = lxv::RunLxvdict(args, io);
  *out_text = out.Text();
  *err_text = err.Text();
  return code;
}

const Fixture& TheFixture() {
  static const Fixture* fixture = [] {
    auto* f = new Fixture;
    lxv::InitUpcaseTable(&f->Upcase);
    lxv::MemEnv env;
    env.SetContents("words.txt", lxv::fuzz::kSuggestionWordList);
    env.SetContents("counts.txt", lxv::fuzz::kSuggestionFrequencies);
    std::string out, err;
    CHECK(Lxvdict(&env,
                  {"build", "words.txt", "VORNE.DCT", "--frequencies",
                   "counts.txt"},
                  "", &out, &err) == 0);
    CHECK(env.GetContents("VORNE.DCT", &f->Main));
    CHECK(env.GetContents("VORNE.SUG", &f->Sug));
    std::vector<std::string> words;
    CHECK(lxv::testing::ReadMainWords(f->Main, &words).empty());
    f->Words.insert(words.begin(), words.end());
    return f;
  }();
  return *fixture;
}

void PutLittle(uint64_t v, size_t at, int bytes, std::string* out) {
  for (int i = 0; i < bytes; ++i) {
    (*out)[at + i] = static_cast<char>(v >> (8 * i));
  }
}

uint64_t GetLittle(const std::string& s, size_t at, int bytes) {
  uint64_t v = 0;
  for (int i = bytes - 1; i >= 0; --i) {
    v = v << 8 | static_cast<uint8_t>(s[at + i]);
  }
  return v;
}

std::string DamagedFile(const uint8_t* data, size_t size) {
  const Fixture& f = TheFixture();
  const uint8_t how = data[0];
  ++data;
  --size;
  std::string file;
  if ((how & 1) == 0) {
    file = f.Sug.substr(0, kFixedHeader);
    file.append(reinterpret_cast<const char*>(data), size);
  } else {
    file = f.Sug;
    for (size_t i = 0; i + 4 <= size; i += 4) {
      const size_t at = (data[i + 1] | data[i + 2] << 8) % (file.size() + 1);
      const char value = static_cast<char>(data[i + 3]);
      switch (data[i] % 5) {
        case 0:
          if (at < file.size()) file[at] = value;
          break;
        case 1:
          if (at < file.size()) file[at] = static_cast<char>(file[at] ^ value);
          break;
        case 2:
          file.insert(file.begin() + static_cast<std::ptrdiff_t>(at), value);
          break;
        case 3:
          if (at < file.size()) file.erase(at, 1);
          break;
        default:
          file.resize(at);
          break;
      }
    }
  }
  // The header names the main dictionary it is beside.
  if (file.size() >= kFixedHeader) {
    PutLittle(f.Main.size(), 8, 8, &file);
    PutLittle(lxv::HashMainDictionary(f.Main), 16, 8, &file);
  }
  if ((how & 2) != 0 && file.size() >= kHeaderBytes) {
    const uint64_t records = kHeaderBytes + 12 * GetLittle(file, 24, 4);
    const uint64_t pool = GetLittle(file, 28, 4);
    if (records + pool <= file.size()) {
      PutLittle(file.size() - records - pool, 32, 4, &file);
    } else if (records <= file.size()) {
      PutLittle(file.size() - records, 28, 4, &file);
      PutLittle(0, 32, 4, &file);
    }
  }
  return file;
}

// A suggestion must be a word of the main dictionary in some case, or one
// with "'s" after it (lookup knows those through the word).
bool IsDictionaryWord(std::string_view cp437) {
  const Fixture& f = TheFixture();
  std::string upper = lxv::UpcaseString(f.Upcase, cp437);
  if (f.Words.count(upper) != 0) return true;
  if (upper.size() > 2 && upper.compare(upper.size() - 2, 2, "'S") == 0) {
    upper.resize(upper.size() - 2);
    return f.Words.count(upper) != 0;
  }
  return false;
}

void CheckSuggestions(const std::vector<std::string>& got) {
  CHECK(got.size() <= static_cast<size_t>(lxv::kMaxSuggestions));
  std::set<std::string> seen;
  for (const std::string& s : got) {
    CHECK_OF(IsDictionaryWord(s), s);
    CHECK_OF(seen.insert(s).second, s);
  }
}

// Words asked for (code page 437, between blanks): known, misspelt, names
// in lower case or misspelt, beyond ASCII, possessive, hyphenated, long and
// short.
constexpr std::string_view kAsked =
    "hello Paris the helo ah ii wrold teh fisiks nesesary seperate pariss "
    "paris mcdonlad iphnoe obrien zurich Z\x81rick cafe na\x8bve \x82lan "
    "wrold's well-knwn th nite antidisestablishmentarianizm "
    "counterrevolutionarys internationalizationsxxxxxxxxxx";

// The suggester over the main dictionary and the file; returns what it
// suggests for "mcdonlad".
std::vector<std::string> SuggestDirectly(const std::string& sug, bool loaded) {
  const Fixture& f = TheFixture();
  lxv::MemEnv env;
  env.SetContents("VORNE.DCT", f.Main);
  env.SetContents("VORNE.SUG", sug);
  lxv::UpcaseTable upcase = f.Upcase;
  lxv::DictionaryLibrary lib;
  lxv::InitDictionaryLibrary(&lib, &env, &upcase, nullptr);
  CHECK(lxv::OpenDictionary(&lib, "VORNE.DCT", true));
  lxv::Suggester suggester(&lib);
  const lxv::Status used = suggester.UseMainDictionary("VORNE.DCT");
  // Only a file the index takes can be taken whole by the suggester.
  CHECK(used.ok() ? loaded : used.IsCorruption());
  for (size_t at = 0; at < kAsked.size();) {
    size_t end = kAsked.find(' ', at);
    if (end == std::string_view::npos) end = kAsked.size();
    const std::string_view word = kAsked.substr(at, end - at);
    CheckSuggestions(suggester.Suggest(word));
    suggester.IsNameInLowerCase(word);
    at = end + 1;
  }
  lxv::SuggestOptions by_edits;
  by_edits.Ranking = lxv::SuggestRanking::kEdits;
  CheckSuggestions(suggester.Suggest("wrold", by_edits));
  CheckSuggestions(suggester.Suggest("mcdonlad", by_edits));
  std::vector<std::string> name = suggester.Suggest("mcdonlad");
  lxv::CloseAllDictionaries(&lib);
  return name;
}

// The pipe on a text of some of the same words: its protocol, and every
// suggestion a word of the dictionary.
constexpr const char kText[] =
    "hello helo pariss paris mcdonlad\n"
    "^Zürick cafe naïve wrold's well-knwn\n"
    "antidisestablishmentarianizm\n";
constexpr size_t kTextLines = 3;

void SuggestThroughThePipe(const std::string& sug) {
  const Fixture& f = TheFixture();
  lxv::MemEnv env;
  env.SetContents("VORNE.DCT", f.Main);
  env.SetContents("VORNE.SUG", sug);
  std::string out, err;
  CHECK(Lxvdict(&env, {"pipe", "-d", "VORNE.DCT"}, kText, &out, &err) == 0);
  CHECK(out.rfind("@(#) ", 0) == 0 && !out.empty() && out.back() == '\n');
  size_t empty = 0;
  for (size_t i = out.find('\n') + 1; i < out.size();) {
    const size_t end = out.find('\n', i);
    const std::string_view line(out.data() + i, end - i);
    i = end + 1;
    if (line.empty()) {
      ++empty;
      continue;
    }
    if (line == "*" || line.rfind("# ", 0) == 0) continue;
    CHECK(line.rfind("& ", 0) == 0);
    // "& WORD COUNT OFFSET: A, B, C"
    const size_t colon = line.find(": ");
    CHECK(colon != std::string_view::npos);
    const std::string_view head = line.substr(2, colon - 2);
    const size_t count_at = head.find(' ');
    CHECK(count_at != std::string_view::npos);
    const size_t count = std::strtoul(
        std::string(head.substr(count_at + 1)).c_str(), nullptr, 10);
    std::vector<std::string> got;
    std::string_view rest = line.substr(colon + 2);
    while (true) {
      const size_t comma = rest.find(", ");
      std::string cp437;
      CHECK(lxv::Utf8ToCp437(rest.substr(0, comma), &cp437) ==
            lxv::TextError::kOk);
      got.push_back(cp437);
      if (comma == std::string_view::npos) break;
      rest = rest.substr(comma + 2);
    }
    CHECK(got.size() == count);
    CheckSuggestions(got);
  }
  CHECK(empty == kTextLines);
}

}  // namespace

// The real file is taken, and gives the name as the list spells it: the
// fixture is one worth damaging.
extern "C" int LLVMFuzzerInitialize(int*, char***) {
  const Fixture& f = TheFixture();
  lxv::SuggestionIndex index;
  CHECK(index.Load(f.Sug, f.Main, f.Upcase).ok());
  CHECK(SuggestDirectly(f.Sug, true) == std::vector<std::string>{"McDonald"});
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0) return 0;
  const std::string sug = DamagedFile(data, size);
  const Fixture& f = TheFixture();
  lxv::SuggestionIndex index;
  const lxv::Status s = index.Load(sug, f.Main, f.Upcase);
  CHECK(s.ok() || s.IsCorruption());
  if (s.ok()) {
    for (uint32_t w = 0; w < index.size(); ++w) {
      CHECK(index.Find(index.Key(w)) >= 0);
      for (int k = 0; k < index.FormCount(w); ++k) index.Form(w, k);
      // The words of its sounds-like key, the word among them.
      uint32_t begin, end;
      index.SoundsRange(index.SoundsKey(w), &begin, &end);
      CHECK(begin <= end && end <= index.size());
      bool among = false;
      for (uint32_t p = begin; p < end; ++p) {
        CHECK(index.SoundsWord(p) < index.size());
        among = among || index.SoundsWord(p) == w;
      }
      CHECK(among);
    }
  }
  SuggestDirectly(sug, s.ok());
  SuggestThroughThePipe(sug);
  return 0;
}
