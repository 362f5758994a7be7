// The reliability rig: scenario files and the check of a run's leftovers.
#include "tests/reliability/rig.h"

#include <fcntl.h>
#include <grp.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <random>

#include "dictionary/dictionary.h"
#include "olddict/old_dictionary.h"
#include "tests/support/dictionary_images.h"
#include "tests/support/files.h"
#include "tests/support/format_reader.h"
#include "tests/support/old_dict_writer.h"
#include "tests/support/random_word.h"

namespace lxv::testing {
namespace {

struct Library {
  explicit Library(Env* env) {
    InitUpcaseTable(&upcase);
    InitDictionaryLibrary(&lib, env, &upcase, nullptr);
  }
  ~Library() { CloseAllDictionaries(&lib); }
  UpcaseTable upcase;
  DictionaryLibrary lib;
};

}  // namespace

bool IsUserDictionaryName(const std::string& name) {
  return name.size() == 10 && name.compare(0, 5, "VORNE") == 0 &&
         name[5] >= '1' && name[5] <= '9' && name.compare(6, 4, ".USR") == 0;
}

std::string FullUserFile(uint32_t seed) {
  std::mt19937 rng(seed);
  MemEnv env;
  Library l(&env);
  EXPECT_TRUE(CreateUserDictionary(&l.lib, "U", 50).ok());
  auto node_count = [&l] {
    return InspectDictionary(DictionaryAt(&l.lib, 0)).Header.NodeCount;
  };
  std::set<std::string> seen;
  // Words that still fit, shorter and shorter; each new, so that the lookup
  // can be left out.
  while (node_count() < kFreeNodeMark - 4) {
    const int room = kFreeNodeMark - 1 - node_count();
    std::string w = RandomWord(&rng, std::min(room, 8), std::min(room, 12));
    if (seen.insert(w).second) AddUserWord(&l.lib, w, "", true);
  }
  EXPECT_TRUE(CloseAllDictionaries(&l.lib).ok());
  std::string bytes;
  env.GetContents("U", &bytes);
  EXPECT_EQ(env.FileNames().size(), 1u);
  return bytes;
}

Scenario MakeScenario(int words, int room, uint32_t seed) {
  Scenario s;
  s.Main = ImageWithWords({"THE", "AND"});
  std::mt19937 rng(seed);
  {
    MemEnv env;
    Library l(&env);
    EXPECT_TRUE(CreateUserDictionary(&l.lib, "U", 50).ok());
    // Each word new, so that the lookup can be left out.
    std::set<std::string> seen;
    while (InspectDictionary(DictionaryAt(&l.lib, 0)).Header.NodeCount + 12 <
           kFreeNodeMark - room) {
      std::string w = RandomWord(&rng, 8, 12);
      if (seen.insert(w).second) AddUserWord(&l.lib, w, "", true);
    }
    // Saved first: listing a dictionary with words pending lays the whole
    // file out again at every node read.
    EXPECT_TRUE(Checkpoint(&l.lib, DictionaryAt(&l.lib, 0)).ok());
    for (const std::string& w : ListWords(&l.lib, DictionaryAt(&l.lib, 0))) {
      s.InitialWords.insert(w);
    }
    EXPECT_TRUE(CloseAllDictionaries(&l.lib).ok());
    env.GetContents("U", &s.FirstUser);
  }
  std::set<std::string> seen = s.InitialWords;
  seen.insert({"THE", "AND"});
  std::vector<std::string> list;
  while (static_cast<int>(list.size()) < words) {
    std::string w = RandomWord(&rng, 5, 9);
    if (seen.insert(w).second) list.push_back(w);
  }
  // Several sections, so that the walk's section order plays its part.
  std::vector<OldSectionLayout> sections;
  const size_t per_section = std::max<size_t>(1, list.size() / 3 + 1);
  for (size_t i = 0; i < list.size(); i += per_section) {
    size_t end = std::min(list.size(), i + per_section);
    sections.push_back(OldWordSection(
        std::vector<std::string>(list.begin() + i, list.begin() + end)));
  }
  s.Old = OldDictionaryBytes(sections);

  MemEnv env;
  env.SetContents("OLD.DIC", s.Old);
  OldDictionaryReader reader(&env);
  reader.InitOldDictionaryReader(nullptr);
  EXPECT_TRUE(reader.OpenOldDictionary("OLD.DIC"));
  reader.ForEachOldWord([&s](std::string_view w) { s.Order.emplace_back(w); });
  reader.CloseOldDictionary();
  EXPECT_EQ(s.Order.size(), list.size());
  return s;
}

void InstallScenario(const Scenario& scenario, MemEnv* env, bool with_user) {
  env->SetContents("VORNE.DCT", scenario.Main);
  env->SetContents("OLD.DIC", scenario.Old);
  if (with_user) env->SetContents("VORNE1.USR", scenario.FirstUser);
}

std::map<std::string, std::string> UserFiles(const MemEnv& env,
                                             const std::string& directory) {
  std::map<std::string, std::string> files;
  for (const std::string& name : env.FileNames()) {
    if (name.compare(0, directory.size(), directory) == 0 &&
        IsUserDictionaryName(name.substr(directory.size()))) {
      env.GetContents(name, &files[name]);
    }
  }
  return files;
}

std::map<std::string, std::string> UserFilesIn(const std::string& directory) {
  std::map<std::string, std::string> files;
  for (const std::string& name : ListDirectory(directory)) {
    if (IsUserDictionaryName(name)) {
      ReadFileBytes(directory + "/" + name, &files[name]);
    }
  }
  return files;
}

std::map<std::string, std::string> ScenarioUserFiles(const Scenario& scenario) {
  return {{"VORNE1.USR", scenario.FirstUser}};
}

namespace {

// The words each file holds beyond those it held before (or beyond the "A"
// of a new numbered file). Empty, or the problem.
std::string AddedWordsByFile(
    const std::map<std::string, std::string>& files,
    const std::map<std::string, std::string>& before,
    std::map<std::string, std::set<std::string>>* added) {
  for (const auto& [name, bytes] : before) {
    if (files.count(name) == 0) return name + " is gone";
  }
  for (const auto& [name, bytes] : files) {
    auto unchanged = before.find(name);
    if (unchanged != before.end() && unchanged->second == bytes) {
      (*added)[name] = {};  // the file as it was given
      continue;
    }
    std::vector<std::string> list;
    std::string problem = ReadUserWords(bytes, &list);
    if (!problem.empty()) return name + " is not well formed: " + problem;
    std::set<std::string> words(list.begin(), list.end());
    auto was = before.find(name);
    if (was != before.end()) {
      std::vector<std::string> old;
      problem = ReadUserWords(was->second, &old);
      if (!problem.empty()) return name + " was not well formed: " + problem;
      for (const std::string& w : old) {
        if (words.erase(w) == 0) return name + " lost the word " + w;
      }
    } else {
      words.erase("A");  // every numbered file starts with it
    }
    (*added)[name] = std::move(words);
  }
  return "";
}

}  // namespace

std::string ReadAddedWords(const std::map<std::string, std::string>& files,
                           const std::map<std::string, std::string>& before,
                           std::set<std::string>* added, size_t* duplicates) {
  added->clear();
  *duplicates = 0;
  std::map<std::string, std::set<std::string>> by_file;
  std::string problem = AddedWordsByFile(files, before, &by_file);
  if (!problem.empty()) return problem;
  for (const auto& [name, words] : by_file) {
    for (const std::string& w : words) {
      if (!added->insert(w).second) ++*duplicates;
    }
  }
  return "";
}

std::map<std::string, std::string> WhereWordsAre(
    const std::map<std::string, std::string>& files,
    const std::map<std::string, std::string>& before) {
  std::map<std::string, std::set<std::string>> by_file;
  EXPECT_EQ(AddedWordsByFile(files, before, &by_file), "");
  std::map<std::string, std::string> where;
  for (const auto& [name, words] : by_file) {
    for (const std::string& w : words) where[w] = name;
  }
  return where;
}

std::string CheckUserFiles(const std::map<std::string, std::string>& files,
                           const Scenario& scenario, size_t* stored,
                           size_t at_least,
                           const std::map<std::string, std::string>* before) {
  *stored = 0;
  std::set<std::string> words;
  size_t duplicates = 0;
  const std::map<std::string, std::string> first = ScenarioUserFiles(scenario);
  std::string problem = ReadAddedWords(
      files, before != nullptr ? *before : first, &words, &duplicates);
  if (!problem.empty()) return problem;
  if (duplicates != 0) {
    return std::to_string(duplicates) + " words are stored in two files";
  }
  const size_t n = words.size();
  if (n > scenario.Order.size()) return "more words than the run stores";
  for (size_t i = 0; i < n; ++i) {
    if (words.count(scenario.Order[i]) == 0) {
      return "the " + std::to_string(n) +
             " words stored are not the first ones of the run: " +
             scenario.Order[i] + " (word " + std::to_string(i + 1) +
             ") is missing";
    }
  }
  if (n < at_least) {
    return "only " + std::to_string(n) + " words survived, but the first " +
           std::to_string(at_least) + " had been made durable";
  }
  *stored = n;
  return "";
}

Process::Process(const std::string& program,
                 const std::vector<std::string>& args,
                 const std::string& output_file, int run_as) {
  std::vector<char*> argv;
  argv.push_back(const_cast<char*>(program.c_str()));
  for (const std::string& a : args)
    argv.push_back(const_cast<char*>(a.c_str()));
  argv.push_back(nullptr);
  pid_ = fork();
  if (pid_ == 0) {
    int out = open(output_file.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    int in = open("/dev/null", O_RDONLY);
    // The program is opened before the ids are dropped, so that it starts
    // even where the other user may not reach it through its path.
    int binary = open(program.c_str(), O_RDONLY | O_CLOEXEC);
    if (out < 0 || in < 0 || binary < 0) _exit(126);
    if (run_as != -1 && (setgroups(0, nullptr) != 0 || setgid(run_as) != 0 ||
                         setuid(run_as) != 0)) {
      _exit(125);
    }
    dup2(in, 0);
    dup2(out, 1);
    dup2(out, 2);
    fexecve(binary, argv.data(), environ);
    _exit(127);
  }
}

Process::~Process() {
  if (pid_ > 0 && !done_) {
    Kill();
    Wait(60000);
  }
}

void Process::Kill() {
  if (pid_ > 0 && !done_) kill(pid_, SIGKILL);
}

bool Process::Wait(int timeout_ms) {
  if (pid_ <= 0) return false;
  for (int waited = 0; !done_; ++waited) {
    int status = 0;
    pid_t r = waitpid(pid_, &status, waited <= timeout_ms ? WNOHANG : 0);
    if (r == pid_) {
      done_ = true;
      signaled_ = WIFSIGNALED(status);
      exit_code_ = signaled_ ? 128 + WTERMSIG(status) : WEXITSTATUS(status);
      return waited <= timeout_ms;
    }
    if (waited == timeout_ms) {
      kill(pid_, SIGKILL);
    } else {
      usleep(1000);
    }
  }
  return true;
}

std::string DescribeDifference(const std::map<std::string, std::string>& got,
                               const std::map<std::string, std::string>& want) {
  std::string out;
  for (const auto& [name, bytes] : want) {
    auto it = got.find(name);
    if (it == got.end()) {
      out += name + " is missing; ";
    } else if (it->second != bytes) {
      size_t at = 0;
      while (at < bytes.size() && at < it->second.size() &&
             bytes[at] == it->second[at]) {
        ++at;
      }
      out += name + " differs from byte " + std::to_string(at) + " (" +
             std::to_string(it->second.size()) + " bytes, want " +
             std::to_string(bytes.size()) + "); ";
    }
  }
  for (const auto& [name, bytes] : got) {
    if (want.count(name) == 0) out += name + " should not exist; ";
  }
  return out;
}

bool SaysWhatFailed(const std::string& text) {
  static const char* const kMessages[] = {
      "Could not find old dictionary: ",
      "Could not find new dictionary: ",
      "Could not open old dictionary: ",
      "Could not open new dictionary: ",
      "There is not enough memory to go on",
      "Another UPDATE is adding words",
      "holds the user dictionaries in ",
      "Cannot lock the user dictionaries",
      "Cannot open the user dictionary",
      "Cannot create the user dictionary",
      "Cannot add words: ",
      " not stored: ",
      "The old dictionary is damaged",
      "The main dictionary ",
  };
  for (const char* m : kMessages) {
    if (text.find(m) != std::string::npos) return true;
  }
  return false;
}

}  // namespace lxv::testing
