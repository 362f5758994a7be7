// Fuzz target: any bytes as VORNE1.USR, opened as the user dictionary, and
// any words added to it. Each word is either refused with every file left
// as it was, or stored; after closing, every user dictionary passes the
// check and the files hold exactly the words they held plus those stored,
// each of which a fresh library then knows.
//
// The refusals are judged too, by an independent reader of the format
// (tests/support/format_reader.h): a file it finds well formed must be
// accepted for writing, and a word of 2 to 30 plain letters must be stored
// exactly when the files do not hold it yet. A file of one byte stands for
// a well formed VORNE1.USR close to the 65000-node limit, so that the room
// test and the overflow into VORNE2.USR are reached. (Such inputs are slow,
// so none is in the seed corpus; mutation finds the one-byte file.)
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "dictionary/dictionary.h"
#include "fuzz/fuzz_input.h"
#include "fuzz/fuzz_library.h"
#include "platform/mem_env.h"
#include "tests/support/format_reader.h"

namespace {

constexpr size_t kMaxWords = 48;

std::map<std::string, std::string> Files(const lxv::MemEnv& env) {
  std::map<std::string, std::string> files;
  for (const std::string& name : env.FileNames()) {
    env.GetContents(name, &files[name]);
  }
  return files;
}

using Library = lxv::fuzz::FuzzLibrary;

// Every word of the user dictionaries in env, read by a fresh library.
std::set<std::string> AllWords(lxv::MemEnv* env) {
  Library fresh(env);
  std::set<std::string> words;
  for (const std::string& name : env->FileNames()) {
    if (!lxv::OpenDictionary(&fresh.lib, name, false)) std::abort();
    for (const std::string& w :
         lxv::ListWords(&fresh.lib, lxv::DictionaryAt(&fresh.lib, 0)))
      words.insert(w);
  }
  return words;
}

// Two to 30 ASCII letters: lookup holds such a word known exactly when a
// file stores it.
bool IsPlainWord(const std::string& w) {
  if (w.size() < 2 || w.size() > 30) return false;
  for (char c : w) {
    if (!((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'))) return false;
  }
  return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  lxv::fuzz::FuzzInput in = lxv::fuzz::SplitInput(data, size);
  if (in.Words.size() > kMaxWords) in.Words.resize(kMaxWords);
  const bool dense = in.File.size() == 1;
  if (dense) {
    // 64974 nodes, or 26 to 182 fewer: room for words of 25 letters or more.
    in.File = lxv::testing::DenseUserFileBytes(64999 - 26 * (in.File[0] & 7));
    if (in.Words.size() > 4) in.Words.resize(4);  // each save is 195 KB
  }
  lxv::MemEnv env;
  env.SetContents("VORNE1.USR", in.File);
  const std::map<std::string, std::string> initial = Files(env);

  std::set<std::string> expected;
  bool sound;
  {
    std::vector<uint8_t> image(in.File.begin(), in.File.end());
    sound = lxv::CheckUserDictionaryImage(image).ok();
  }
  if (sound) expected = AllWords(&env);
  // The independent reader's view: the file's words, when well formed.
  std::vector<std::string> listed;
  const bool readable = lxv::testing::ReadUserWords(in.File, &listed).empty();
  if (readable && !sound) std::abort();  // a well formed file refused
  std::set<std::string> known(listed.begin(), listed.end());

  Library run(&env);
  // Saves after 1 to 3 words; a file near the limit is saved only when
  // full and at the close, for speed.
  run.lib.CheckpointWords = dense ? 1000 : 1 + static_cast<int>(size % 3);
  if (!lxv::OpenDictionary(&run.lib, "VORNE1.USR", false)) std::abort();
  const lxv::DictionaryInfo info =
      lxv::InspectDictionary(lxv::DictionaryAt(&run.lib, 0));
  if (sound != info.WriteBlock.ok()) std::abort();

  std::vector<std::string> stored;
  for (const std::string& w : in.Words) {
    const std::map<std::string, std::string> before = Files(env);
    lxv::AddOutcome outcome = lxv::AddUserWord(&run.lib, w, "");
    if (readable && IsPlainWord(w)) {
      std::string upper = w;
      for (char& c : upper) c = static_cast<char>(c & ~0x20);
      if (outcome.Stored() == (known.count(upper) != 0)) {
        std::fprintf(stderr, "%s: %s, though the files %s it\n", w.c_str(),
                     outcome.Stored() ? "stored" : "refused",
                     known.count(upper) ? "hold" : "do not hold");
        std::abort();
      }
      known.insert(upper);
    }
    if (outcome.Stored()) {
      if (!sound) std::abort();
      stored.push_back(lxv::UpcaseString(run.upcase, w.substr(0, 30)));
      expected.insert(stored.back());
      known.insert(stored.back());
    } else {
      if (Files(env) != before) std::abort();
      // Only a damaged dictionary may refuse for a failure here.
      if (sound && outcome.Result == lxv::AddOutcome::kFailed) std::abort();
    }
  }
  lxv::Status closed = lxv::CloseAllDictionaries(&run.lib);
  if (!sound) {
    if (Files(env) != initial) std::abort();
    return 0;
  }
  if (!closed.ok()) std::abort();

  for (const auto& [name, bytes] : Files(env)) {
    if (name.size() != 10 || name.compare(0, 5, "VORNE") != 0 ||
        name.compare(6, 4, ".USR") != 0) {
      std::abort();  // a temporary file was left behind
    }
    std::vector<uint8_t> image(bytes.begin(), bytes.end());
    if (!lxv::CheckUserDictionaryImage(image).ok()) std::abort();
    std::vector<std::string> words;
    if (readable && !lxv::testing::ReadUserWords(bytes, &words).empty()) {
      std::abort();  // a well formed file written into a malformed one
    }
    // A numbered file made by the run starts with the word "A".
    if (name != "VORNE1.USR") expected.insert("A");
  }
  const std::set<std::string> held = AllWords(&env);
  if (held != expected) {
    for (const std::string& w : held) {
      if (expected.count(w) == 0)
        std::fprintf(stderr, "extra: %s\n", w.c_str());
    }
    for (const std::string& w : expected) {
      if (held.count(w) == 0) std::fprintf(stderr, "missing: %s\n", w.c_str());
    }
    std::abort();
  }
  Library fresh(&env);
  for (const std::string& name : env.FileNames()) {
    lxv::OpenDictionary(&fresh.lib, name, false);
  }
  for (const std::string& w : stored) {
    if (!lxv::IsKnownWord(&fresh.lib, w)) std::abort();
  }
  return 0;
}
