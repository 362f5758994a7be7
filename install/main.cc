// install: the installation utility of Lexivore 3.0. It takes no arguments
// but --help; the dialogue runs on standard input and output, and DOS
// drives map onto host directories through LXV_DRIVE_A to LXV_DRIVE_Z.
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <new>

#include "install/install.h"
#include "platform/mapped_drives_env.h"

namespace {

constexpr int kExitUsage = 2;

constexpr char kHelp[] =
    "Usage: install\n"
    "       install --help\n"
    "\n"
    "Installs Lexivore 3.0 from its distribution: the files INSTALL.EXE,\n"
    "LXV.EXE, VORNE.DCT, KESTO.EXE and UPDATE.EXE of your own Lexivore 3.0\n"
    "disks (this kit does not hold them). It looks for them in the current\n"
    "directory, then in the root of drive A:, then of B:, asks whether to\n"
    "install to a hard drive directory (C:\\LXV\\ is offered) or to a floppy\n"
    "in drive A: or B:, and copies the files there, asking for the disks\n"
    "when source and target share one floppy drive.\n"
    "\n"
    "Drives are host directories named by LXV_DRIVE_A to LXV_DRIVE_Z, for\n"
    "example LXV_DRIVE_C=$HOME/dos/c or LXV_DRIVE_A=/media/floppy. install\n"
    "writes only onto drives whose variable is set: without LXV_DRIVE_C,\n"
    "drive C: is the host's / for finding files, and nothing is made or\n"
    "written there. Every other drive without a setting is not ready.\n"
    "\n"
    "Keys: H or F, then A or B or the directory line (Backspace edits,\n"
    "Enter takes it); Esc leaves the dialogue, Ctrl-C breaks off. From a\n"
    "pipe or a file each byte is one key, so that an install can be\n"
    "scripted: printf 'h\\r' | install.\n"
    "\n"
    "Exit codes: 0 installed, left with Esc, or no distribution found;\n"
    "1 a file could not be copied; 2 a usage error; 255 the break key, the\n"
    "end of the input or a break during the copy. See lexivore(1).\n";

}  // namespace

int main(int argc, char** argv) {
  if (argc > 1) {
    if (argc == 2 && (std::strcmp(argv[1], "--help") == 0 ||
                      std::strcmp(argv[1], "-h") == 0)) {
      std::fputs(kHelp, stdout);
      return std::fflush(stdout) == 0 && !std::ferror(stdout) ? 0 : 1;
    }
    std::fprintf(stderr,
                 "install: takes no arguments but --help, not '%s'\n"
                 "Try 'install --help' for more.\n",
                 argv[1]);
    return kExitUsage;
  }
  // The keyboard goes last, so that the terminal is put back after the
  // screen's final flush.
  std::unique_ptr<lxv::Keyboard> keyboard = lxv::NewPosixKeyboard(STDIN_FILENO);
  // Every path the installer forms is a DOS path, none leads outside the
  // drives, and nothing is written but onto the drives the user mapped.
  const lxv::DriveMap drives = lxv::DriveMap::FromEnvironment();
  std::unique_ptr<lxv::Env> dos_files = lxv::NewDosEnv(drives);
  std::unique_ptr<lxv::Env> files =
      lxv::NewMappedDrivesEnv(dos_files.get(), drives);
  std::unique_ptr<lxv::Console> screen = lxv::NewStdoutConsole();
  std::unique_ptr<lxv::MemoryPool> pool = lxv::NewHeapPool();

  lxv::InstallContext context;
  context.Files = files.get();
  context.Screen = screen.get();
  context.Keys = keyboard.get();
  context.Pool = pool.get();
  context.Drives = &drives;
  try {
    return lxv::RunInstall(&context);
  } catch (const std::bad_alloc&) {
    // The copy in progress went with its temporary file; older files are
    // as they were.
    screen->WriteLine();
    screen->WriteLine(
        "There is not enough memory to go on: the installation stopped.");
    screen->Flush();
    return 1;
  }
}
