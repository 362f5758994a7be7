// update: carries the words of an older-format dictionary into the user
// dictionaries beside the new main dictionary.
#include <csignal>
#include <cstdlib>
#include <new>
#include <string>
#include <vector>

#include "platform/console.h"
#include "platform/dos_path.h"
#include "platform/env.h"
#include "update/updater.h"

namespace {

volatile std::sig_atomic_t stop_requested = 0;

void RequestStop(int) { stop_requested = 1; }

}  // namespace

int main(int argc, char** argv) {
  lxv::UpdateOptions options;
#ifdef LXV_CHECKPOINT_WORDS_ARGUMENT
  // The test-only build `update_checkpointed N OLDDICT NEWDICT` saves its
  // user dictionaries every N words, so that a test killing it at random
  // moments finds the files at many points of a run.
  if (argc < 2 || std::atoi(argv[1]) <= 0) return 2;
  options.CheckpointWords = std::atoi(argv[1]);
  --argc;
  ++argv;
#endif
  std::signal(SIGINT, RequestStop);
  std::signal(SIGTERM, RequestStop);
  // A console that goes away (a closed pipe) must not end the run: the
  // words are still moved, and the console stops taking text.
  std::signal(SIGPIPE, SIG_IGN);
  std::unique_ptr<lxv::Console> console = lxv::NewStdoutConsole();
  std::unique_ptr<lxv::Env> env =
      lxv::NewPosixEnv(lxv::DriveMap::FromEnvironment());
  options.StopRequested = &stop_requested;
  std::vector<std::string> args(argv + 1, argv + argc);
  try {
    return lxv::RunUpdate(args, env.get(), console.get(), options);
  } catch (const std::bad_alloc&) {
    // Every file was closed on the way here; each save is whole or not
    // made, so the files on disk are sound.
    console->WriteLine();
    console->WriteLine(
        "There is not enough memory to go on: the run stopped, and the user "
        "dictionaries keep the words saved before it did. Run UPDATE again "
        "with more memory.");
    console->WriteLine();
    console->Flush();
    return lxv::kFailureExitCode;
  }
}
