// lxvdict: lists, checks and builds the kit's dictionary files.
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
  int code =
      lxv::RunLxvdict(std::vector<std::string>(argv + 1, argv + argc), io);
  out.Flush();
  if (!out.status().ok()) {
    err.Write("lxvdict: cannot write standard output: " +
              out.status().message() + "\n");
    if (code == 0) code = 1;
  }
  return code;
}
