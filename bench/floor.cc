// The floor of the real migration: a program of the kit that starts as
// `update` does and reads the old and the new dictionary whole, and does
// nothing else. `update` is measured against it.
//
//   floor OLD NEW
#include <cstdio>
#include <memory>
#include <vector>

#include "platform/env.h"

int main(int argc, char** argv) {
  if (argc != 3) {
    std::fprintf(stderr, "usage: floor OLD NEW\n");
    return 2;
  }
  std::unique_ptr<lxv::Env> env =
      lxv::NewPosixEnv(lxv::DriveMap::FromEnvironment());
  for (int i = 1; i <= 2; ++i) {
    std::unique_ptr<lxv::File> file;
    uint64_t size = 0;
    if (!env->OpenReadOnly(argv[i], &file).ok() || !file->GetSize(&size).ok()) {
      std::fprintf(stderr, "floor: cannot read %s\n", argv[i]);
      return 1;
    }
    std::vector<uint8_t> bytes(size);
    size_t got = 0;
    if (!file->Read(0, bytes.size(), bytes.data(), &got).ok() || got != size) {
      std::fprintf(stderr, "floor: cannot read %s\n", argv[i]);
      return 1;
    }
  }
  return 0;
}
