// The dictionary updater: carries every word of an older-format dictionary
// into the user dictionaries VORNE1.USR..VORNE9.USR beside the new main
// dictionary, skipping the words that an open dictionary already holds.
#ifndef LXV_UPDATE_UPDATER_H_
#define LXV_UPDATE_UPDATER_H_

#include <csignal>
#include <cstdint>
#include <string>
#include <vector>

#include "platform/console.h"
#include "platform/env.h"

namespace lxv {

constexpr int kFailureExitCode = 10;
// The run was stopped (interrupt or termination) before its end.
constexpr int kStoppedExitCode = 255;

struct UpdateOptions {
  // Set from a signal handler: the walk stops storing words, what was
  // stored is saved, and the run ends with kStoppedExitCode.
  const volatile std::sig_atomic_t* StopRequested = nullptr;
  // Words stored between two saves of a user dictionary (0: the default).
  int CheckpointWords = 0;
  // Node reads after which the walk of the old dictionary stops (0: the
  // reader's kOldWalkWorkBound).
  int64_t OldWalkWorkBound = 0;
};

// Runs `update` with the command-line arguments (without the program name)
// and returns the exit code. All text goes to console.
int RunUpdate(const std::vector<std::string>& args, Env* env, Console* console,
              const UpdateOptions& options = {});

}  // namespace lxv

#endif  // LXV_UPDATE_UPDATER_H_
