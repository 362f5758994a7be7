// A dictionary library of its own for one fuzz input, with its upper-case
// table and exit chain, over the file system the target gives it.
#ifndef LXV_FUZZ_FUZZ_LIBRARY_H_
#define LXV_FUZZ_FUZZ_LIBRARY_H_

#include "dictionary/dictionary.h"
#include "platform/env.h"
#include "platform/exit_chain.h"
#include "texttables/upcase.h"

namespace lxv::fuzz {

struct FuzzLibrary {
  explicit FuzzLibrary(Env* env) {
    InitUpcaseTable(&upcase);
    InitDictionaryLibrary(&lib, env, &upcase, &exits);
  }
  UpcaseTable upcase;
  DictionaryLibrary lib;
  ExitChain exits;
};

}  // namespace lxv::fuzz

#endif  // LXV_FUZZ_FUZZ_LIBRARY_H_
