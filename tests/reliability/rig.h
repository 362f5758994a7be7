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

// The user dictionaries VORNE<n>.USR of a file system or a directory
// (temporary files left behind by a dead run are not included).
std::map<std::string, std::string> UserFiles(const MemEnv& env);
std::map<std::string, std::string> UserFilesIn(const std::string& directory);

// Empty when the files are what a run of the scenario may leave at any
// moment: every file passes the check; VORNE1.USR holds every word it held
// before; the words stored, each in one file only, are exactly the first
// *stored words of the scenario's order. Otherwise the problem, in words.
std::string CheckUserFiles(const std::map<std::string, std::string>& files,
                           const Scenario& scenario, size_t* stored);

// Differences between two sets of files, for a failure message.
std::string DescribeDifference(const std::map<std::string, std::string>& got,
                               const std::map<std::string, std::string>& want);

// True when text holds one of the messages with which `update` says why it
// did not finish.
bool SaysWhatFailed(const std::string& text);

}  // namespace lxv::testing

#endif  // LXV_TESTS_RELIABILITY_RIG_H_
