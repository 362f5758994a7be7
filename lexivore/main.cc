// lexivore: the kit's one command on the PATH. `lexivore update OLD NEW`,
// `lexivore install` and `lexivore dict ...` replace themselves (exec) with
// update, install and lxvdict and the remaining arguments as given, so that
// the output, the terminal, the signals and the exit code are the program's
// own.
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "lexivore/launcher.h"

namespace {

constexpr int kExitUsage = 2;
constexpr int kExitNotExecutable = 126;
constexpr int kExitNotFound = 127;

constexpr char kUsage[] =
    "Usage: lexivore update OLDDICT NEWDICT\n"
    "       lexivore install [--help]\n"
    "       lexivore dict COMMAND [ARGUMENT...]\n"
    "       lexivore --help | --version\n";

constexpr char kHelp[] =
    "\n"
    "Runs the programs of the Lexivore 3.0 support kit.\n"
    "\n"
    "  update OLDDICT NEWDICT\n"
    "           moves the words of the older-format dictionary OLDDICT into\n"
    "           the user dictionaries VORNE1.USR to VORNE9.USR beside the\n"
    "           main dictionary NEWDICT\n"
    "  install  copies the Lexivore 3.0 distribution (the files of your own\n"
    "           disks) onto a hard drive or a floppy disk, in a dialogue;\n"
    "           see lexivore install --help\n"
    "  dict     lists, checks and builds dictionaries: lexivore dict ... is\n"
    "           lxvdict ...; see lexivore dict --help\n"
    "\n"
    "The arguments after the command go to the program unchanged, and the\n"
    "exit code is the program's. lexivore's own: 2 usage error, 126 or 127\n"
    "a program of the kit that cannot be run. See lexivore(1).\n";

int Usage(const std::string& problem) {
  std::fprintf(stderr, "lexivore: %s\n%sTry 'lexivore --help' for more.\n",
               problem.c_str(), kUsage);
  return kExitUsage;
}

// Flushes standard output; 0, or 1 with a message when it cannot be written.
int Finish() {
  if (std::fflush(stdout) != 0 || std::ferror(stdout)) {
    std::fprintf(stderr, "lexivore: cannot write standard output: %s\n",
                 std::strerror(errno));
    return 1;
  }
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) return Usage("no command given");
  const std::string command = argv[1];
  if (command == "--help" || command == "-h" || command == "help") {
    std::fputs(kUsage, stdout);
    std::fputs(kHelp, stdout);
    return Finish();
  }
  if (command == "--version") {
    std::printf("lexivore %s\n", LXV_VERSION);
    return Finish();
  }
  const lxv::KitProgram program = lxv::ProgramForCommand(command);
  if (program == lxv::KitProgram::kNone) {
    std::string message = "unknown command '";
    message += command;
    message += "'";
    return Usage(message);
  }

  const std::string self = lxv::FindSelf(argv[0], std::getenv("PATH"));
  if (self.empty()) {
    std::fprintf(stderr, "lexivore: cannot find its own file from '%s'\n",
                 argv[0]);
    return kExitNotFound;
  }
  std::string path = lxv::ProgramPath(self, program, LXV_PROGRAM_DIR_FROM_BIN);
  std::vector<char*> args;
  args.push_back(path.data());
  for (int i = 2; i < argc; ++i) args.push_back(argv[i]);
  args.push_back(nullptr);
  execv(path.c_str(), args.data());

  const int error = errno;
  std::fprintf(stderr, "lexivore: cannot run %s: %s\n", path.c_str(),
               std::strerror(error));
  return error == ENOENT ? kExitNotFound : kExitNotExecutable;
}
