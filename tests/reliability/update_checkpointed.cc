// A test-only build of `update` that saves its user dictionaries every N
// words instead of every 16,384, so that a test killing it at random
// moments finds the files at many different points of a run.
//
//   update_checkpointed N OLDDICT NEWDICT
//
// Everything else is the real program: the same RunUpdate, console, file
// layer and signal handling.
#include <csignal>
#include <cstdlib>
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
  if (argc < 2 || std::atoi(argv[1]) <= 0) return 2;
  std::signal(SIGINT, RequestStop);
  std::signal(SIGTERM, RequestStop);
  std::signal(SIGPIPE, SIG_IGN);
  std::unique_ptr<lxv::Console> console = lxv::NewStdoutConsole();
  std::unique_ptr<lxv::Env> env =
      lxv::NewPosixEnv(lxv::DriveMap::FromEnvironment());
  lxv::UpdateOptions options;
  options.StopRequested = &stop_requested;
  options.CheckpointWords = std::atoi(argv[1]);
  std::vector<std::string> args(argv + 2, argv + argc);
  return lxv::RunUpdate(args, env.get(), console.get(), options);
}
