// A fresh dictionary library over an in-memory file system, for the tests
// of the library and of what is built on it.
#ifndef LXV_TESTS_SUPPORT_LIBRARY_TEST_H_
#define LXV_TESTS_SUPPORT_LIBRARY_TEST_H_

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "dictionary/dictionary.h"
#include "platform/mem_env.h"
#include "tests/support/dictionary_images.h"

namespace lxv::testing {

class LibraryTest : public ::testing::Test {
 protected:
  LibraryTest() {
    InitUpcaseTable(&upcase_);
    InitDictionaryLibrary(&lib_, &env_, &upcase_, &exits_);
  }

  std::string Contents(const std::string& path) {
    std::string bytes;
    EXPECT_TRUE(env_.GetContents(path, &bytes)) << path;
    return bytes;
  }

  AddOutcome::Kind Add(const std::string& word,
                       const std::string& directory = "") {
    return AddUserWord(&lib_, word, directory).Result;
  }

  std::vector<std::string> Words(Dictionary* d) { return ListWords(&lib_, d); }

  // The dictionary at position of the set (0 the newest), as the library
  // shows it.
  DictionaryInfo Info(int position = 0) {
    Dictionary* d = DictionaryAt(&lib_, position);
    EXPECT_NE(d, nullptr) << "no dictionary at " << position;
    return d == nullptr ? DictionaryInfo() : InspectDictionary(d);
  }

  MemEnv env_;
  UpcaseTable upcase_;
  DictionaryLibrary lib_;
  ExitChain exits_;
};

}  // namespace lxv::testing

#endif  // LXV_TESTS_SUPPORT_LIBRARY_TEST_H_
