// The shared rig of the reliability tests: a run of `update` that stores a
// few hundred (or many thousand) words, starting from a VORNE1.USR so nearly
// full that the run goes on into VORNE2.USR, and the check of what a
// disturbed run left behind.
#ifndef LXV_TESTS_RELIABILITY_RIG_H_
#define LXV_TESTS_RELIABILITY_RIG_H_

#include <cstdint>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "platform/mem_env.h"

namespace lxv::testing {

struct Scenario {
  std::string Main;                    // VORNE.DCT
  std::string Old;                     // OLD.DIC
  std::string FirstUser;               // VORNE1.USR before the run
  std::set<std::string> InitialWords;  // the words of FirstUser
  // The words the run stores, in the order it stores them.
  std::vector<std::string> Order;
};

// words: how many new words the old dictionary holds; room: how many nodes
// VORNE1.USR has left below the limit of 65000.
Scenario MakeScenario(int words, int room, uint32_t seed);

// Puts the scenario's files into env (VORNE1.USR only when with_user).
void InstallScenario(const Scenario& scenario, MemEnv* env,
                     bool with_user = true);

// True for the names VORNE1.USR to VORNE9.USR.
bool IsUserDictionaryName(const std::string& name);

// A well formed user dictionary so full that no word of 5 letters or more
// fits (NodeCount 64996 or more), made by the library.
std::string FullUserFile(uint32_t seed);

// The user dictionaries VORNE<n>.USR of a file system (those in directory,
// a prefix of their paths) or a directory (temporary files left behind by a
// dead run are not included).
std::map<std::string, std::string> UserFiles(const MemEnv& env,
                                             const std::string& directory = "");
std::map<std::string, std::string> UserFilesIn(const std::string& directory);

// The user dictionaries before a run of the scenario: VORNE1.USR.
std::map<std::string, std::string> ScenarioUserFiles(const Scenario& scenario);

// Empty when the files are what a run of the scenario may leave at any
// moment: every file is well formed as the independent reader sees it;
// every file of before is there and holds every word it held; the words
// stored, each in one file only, are exactly the first *stored words of the
// scenario's order, and at least at_least of them. Otherwise the problem,
// in words. before defaults to ScenarioUserFiles(scenario).
std::string CheckUserFiles(
    const std::map<std::string, std::string>& files, const Scenario& scenario,
    size_t* stored, size_t at_least = 0,
    const std::map<std::string, std::string>* before = nullptr);

// Reads the words of the user dictionaries: every file must be well formed
// and every file of before still hold every word it held. *added gets the
// other words (the "A" of each new numbered file aside), *duplicates the
// count of words held by two files. Empty, or the problem in words.
std::string ReadAddedWords(const std::map<std::string, std::string>& files,
                           const std::map<std::string, std::string>& before,
                           std::set<std::string>* added, size_t* duplicates);

// The file holding each added word, by the word.
std::map<std::string, std::string> WhereWordsAre(
    const std::map<std::string, std::string>& files,
    const std::map<std::string, std::string>& before);

// A program of the kit started in the background, its standard output and
// error going to a file; run_as, when not -1, is the user (and group) id the
// program runs as, so that a test run by root can see a file it may not read.
class Process {
 public:
  Process(const std::string& program, const std::vector<std::string>& args,
          const std::string& output_file, int run_as = -1);
  ~Process();  // kills the program if it still runs
  int pid() const { return pid_; }
  void Kill();
  // Waits up to timeout_ms for the end. False when the program still runs
  // then: it is killed, and the result is a hang.
  bool Wait(int timeout_ms);
  bool Signaled() const { return signaled_; }
  int ExitCode() const { return exit_code_; }  // or 128 + the signal

 private:
  int pid_ = -1;
  bool done_ = false;
  bool signaled_ = false;
  int exit_code_ = -1;
};

// Differences between two sets of files, for a failure message.
std::string DescribeDifference(const std::map<std::string, std::string>& got,
                               const std::map<std::string, std::string>& want);

// True when text holds one of the messages with which `update` says why it
// did not finish.
bool SaysWhatFailed(const std::string& text);

}  // namespace lxv::testing

#endif  // LXV_TESTS_RELIABILITY_RIG_H_
