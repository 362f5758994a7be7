// lxvdict: lists, checks and builds the kit's dictionary files.
#include <csignal>
#include <cstring>
#include <new>
#include <string>
#include <vector>

#include "lxvdict/lxvdict.h"
#include "platform/dos_path.h"
#include "platform/env.h"

namespace {

volatile std::sig_atomic_t stop_requested = 0;

void RequestStop(int) { stop_requested = 1; }

// import stores words in batches, as update does: an interrupt or a
// termination ends its reading, and the words read until then are stored
// and saved. A read from the terminal is interrupted too (no SA_RESTART),
// so that a stop does not wait for the next line. A closed console does not
// end it.
void StopBetweenWords() {
  struct sigaction action = {};
  action.sa_handler = RequestStop;
  sigemptyset(&action.sa_mask);
  ::sigaction(SIGINT, &action, nullptr);
  ::sigaction(SIGTERM, &action, nullptr);
  std::signal(SIGPIPE, SIG_IGN);
}

}  // namespace

int main(int argc, char** argv) {
  const bool import = argc > 1 && std::strcmp(argv[1], "import") == 0;
  if (import) StopBetweenWords();
  std::unique_ptr<lxv::Env> env =
      lxv::NewPosixEnv(lxv::DriveMap::FromEnvironment());
  std::unique_ptr<lxv::TextInput> in =
      lxv::NewFdInput(0, import ? &stop_requested : nullptr);
  lxv::FdConsole out(1);
  lxv::FdConsole err(2);
  lxv::ToolStreams io{env.get(), in.get(), &out, &err,
                      import ? &stop_requested : nullptr};
  int code = 1;
  try {
    code = lxv::RunLxvdict(std::vector<std::string>(argv + 1, argv + argc), io);
  } catch (const std::bad_alloc&) {
    // A file being written is whole or not made: nothing on disk is harmed.
    out.Flush();
    err.Write(
        "lxvdict: there is not enough memory to go on; files written before "
        "are whole, the one being written is left as it was\n");
    err.Flush();
    return import ? 10 : 1;  // import's exit codes are update's
  }
  out.Flush();
  if (!out.status().ok()) {
    err.Write("lxvdict: cannot write standard output: " +
              out.status().message() + "\n");
    // import's words are stored all the same; only its report is lost.
    if (code == 0 && !import) code = 1;
  }
  return code;
}
