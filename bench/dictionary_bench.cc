// Speed of word insertion. (a) Adding words with the library against the
// literal algorithm that moves nodes one by one through the file, and
// (b) adding many words against a second pass that finds them all known.
//
// Usage: dictionary_bench [words_a] [words_b] [directory]
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <random>
#include <set>
#include <string>
#include <vector>

#include "dictionary/dictionary.h"
#include "platform/env.h"
#include "tests/support/literal_dictionary.h"

namespace lxv {
namespace {

double Seconds(std::chrono::steady_clock::time_point start) {
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - start)
      .count();
}

std::vector<std::string> DistinctWords(size_t count, uint32_t seed) {
  std::mt19937 rng(seed);
  std::set<std::string> seen;
  std::vector<std::string> words;
  while (words.size() < count) {
    std::string w;
    int length = 3 + static_cast<int>(rng() % 6);
    for (int i = 0; i < length; ++i) w.push_back('A' + rng() % 26);
    if (seen.insert(w).second) words.push_back(w);
  }
  return words;
}

std::string ReadAll(Env* env, const std::string& path) {
  std::unique_ptr<File> file;
  if (!env->OpenReadOnly(path, &file).ok()) return "";
  uint64_t size = 0;
  file->GetSize(&size);
  std::string bytes(size, '\0');
  size_t got = 0;
  file->Read(0, size, reinterpret_cast<uint8_t*>(bytes.data()), &got);
  return bytes;
}

void RemoveUserFiles(Env* env, const std::string& dir) {
  for (int n = 1; n <= 9; ++n) {
    env->Remove(dir + "VORNE" + std::to_string(n) + ".USR");
  }
}

// The library: AddUserWord for every word, then close.
double AddWithLibrary(Env* env, const UpcaseTable& upcase,
                      const std::string& dir,
                      const std::vector<std::string>& words) {
  RemoveUserFiles(env, dir);
  auto start = std::chrono::steady_clock::now();
  DictionaryLibrary lib;
  InitDictionaryLibrary(&lib, env, &upcase, nullptr);
  CreateUserDictionary(&lib, dir + "VORNE1.USR", 50);
  for (const std::string& w : words) AddUserWord(&lib, w, dir);
  CloseAllDictionaries(&lib);
  return Seconds(start);
}

// The same words stored node by node through the file, as inserting in
// place does: every node above the insertion point moved, every Child
// rescanned, each a read or write of three bytes.
double AddLiterally(Env* env, const UpcaseTable& upcase, const std::string& dir,
                    const std::vector<std::string>& words) {
  RemoveUserFiles(env, dir);
  auto start = std::chrono::steady_clock::now();
  DictionaryLibrary lib;
  InitDictionaryLibrary(&lib, env, &upcase, nullptr);
  const std::string path = dir + "VORNE1.USR";
  CreateUserDictionary(&lib, path, 50);
  Dictionary* d = DictionaryAt(&lib, 0);
  testing::FileNodes nodes(&lib, d);
  testing::LiteralUserDictionary literal{&nodes, InspectDictionary(d).Header,
                                         &lib.Codes};
  // Work on the file alone from here on.
  WriteNode(&lib, d, 1, nodes.Read(1));
  for (const std::string& w : words) {
    std::string upper = UpcaseString(upcase, w);
    if (IsKnownWord(&lib, upper)) continue;
    testing::InsertWord(&literal, upper);
    ++literal.Header.WordCount;
    SetHeader(&lib, d, literal.Header);
  }
  CloseAllDictionaries(&lib);
  return Seconds(start);
}

double LookUpAll(Env* env, const UpcaseTable& upcase, const std::string& dir,
                 const std::vector<std::string>& words, size_t* known) {
  auto start = std::chrono::steady_clock::now();
  DictionaryLibrary lib;
  InitDictionaryLibrary(&lib, env, &upcase, nullptr);
  for (int n = 1; n <= 9; ++n) {
    std::string path = dir + "VORNE" + std::to_string(n) + ".USR";
    FileInfo info;
    if (env->GetFileInfo(path, &info).ok()) OpenDictionary(&lib, path, false);
  }
  *known = 0;
  for (const std::string& w : words) {
    if (AddUserWord(&lib, w, dir).Result == AddOutcome::kKnown) ++*known;
  }
  CloseAllDictionaries(&lib);
  return Seconds(start);
}

}  // namespace
}  // namespace lxv

int main(int argc, char** argv) {
  using namespace lxv;
  size_t words_a = argc > 1 ? std::strtoul(argv[1], nullptr, 10) : 5000;
  size_t words_b = argc > 2 ? std::strtoul(argv[2], nullptr, 10) : 100000;
  std::string dir = argc > 3 ? argv[3] : "";
  if (dir.empty()) {
    char pattern[] = "/tmp/lxv_bench_XXXXXX";
    if (mkdtemp(pattern) == nullptr) return 1;
    dir = pattern;
  }
  if (dir.back() != '/') dir.push_back('/');
  std::unique_ptr<Env> env = NewPosixEnv(DriveMap::Default());
  UpcaseTable upcase;
  InitUpcaseTable(&upcase);

  std::vector<std::string> a = DistinctWords(words_a, 1);
  double literal = AddLiterally(env.get(), upcase, dir, a);
  std::string literal_bytes = ReadAll(env.get(), dir + "VORNE1.USR");
  double fast = AddWithLibrary(env.get(), upcase, dir, a);
  std::string fast_bytes = ReadAll(env.get(), dir + "VORNE1.USR");
  std::printf(
      "(a) %zu words: literal through the file %.3f s, library %.4f s,"
      " ratio %.0fx, files %s\n",
      words_a, literal, fast, literal / fast,
      literal_bytes == fast_bytes ? "identical" : "DIFFER");

  std::vector<std::string> b = DistinctWords(words_b, 2);
  double insert = AddWithLibrary(env.get(), upcase, dir, b);
  int files = 0;
  for (int n = 1; n <= 9; ++n) {
    FileInfo info;
    files += env->GetFileInfo(dir + "VORNE" + std::to_string(n) + ".USR", &info)
                 .ok();
  }
  size_t known = 0;
  double lookup = LookUpAll(env.get(), upcase, dir, b, &known);
  std::printf(
      "(b) %zu words into %d user dictionaries: adding %.3f s, second"
      " pass (%zu known) %.3f s, ratio %.2f\n",
      words_b, files, insert, known, lookup, insert / lookup);
  RemoveUserFiles(env.get(), dir);
  return 0;
}
