// lxvdict: lists, checks and builds the kit's dictionary files.
#include <new>
#include <string>
#include <vector>

#include "lxvdict/lxvdict.h"
#include "platform/dos_path.h"
#include "platform/env.h"

int main(int argc, char** argv) {
  std::unique_ptr<lxv::Env> env =
      lxv::NewPosixEnv(lxv::DriveMap::FromEnvironment());
  std::unique_ptr<lxv::TextInput> in = lxv::NewFdInput(0);
  lxv::FdConsole out(1);
  lxv::FdConsole err(2);
  lxv::ToolStreams io{env.get(), in.get(), &out, &err};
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
    return 1;
  }
  out.Flush();
  if (!out.status().ok()) {
    err.Write("lxvdict: cannot write standard output: " +
              out.status().message() + "\n");
    if (code == 0) code = 1;
  }
  return code;
}
