// install: the installation utility of Lexivore 3.0. It takes no arguments;
// the dialogue runs on standard input and output, and DOS drives map onto
// host directories through LXV_DRIVE_A to LXV_DRIVE_Z.
#include <unistd.h>

#include <new>

#include "install/install.h"

int main() {
  // The keyboard goes last, so that the terminal is put back after the
  // screen's final flush.
  std::unique_ptr<lxv::Keyboard> keyboard = lxv::NewPosixKeyboard(STDIN_FILENO);
  // Every path the installer forms is a DOS path, and none leads outside
  // the drives.
  std::unique_ptr<lxv::Env> files =
      lxv::NewDosEnv(lxv::DriveMap::FromEnvironment());
  std::unique_ptr<lxv::Console> screen = lxv::NewStdoutConsole();
  std::unique_ptr<lxv::MemoryPool> pool = lxv::NewHeapPool();

  lxv::InstallContext context;
  context.Files = files.get();
  context.Screen = screen.get();
  context.Keys = keyboard.get();
  context.Pool = pool.get();
  try {
    return lxv::RunInstall(&context);
  } catch (const std::bad_alloc&) {
    // The copy in progress went with its temporary file; older files are
    // as they were.
    screen->WriteLine();
    screen->WriteLine(
        "There is not enough memory to go on: the installation "
        "stopped.");
    screen->Flush();
    return 1;
  }
}
