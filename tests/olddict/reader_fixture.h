// The fixture of the old dictionary reader's tests: a reader over an
// in-memory file system, a file loaded from bytes, and its walk.
#ifndef LXV_TESTS_OLDDICT_READER_FIXTURE_H_
#define LXV_TESTS_OLDDICT_READER_FIXTURE_H_

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "olddict/old_dictionary.h"
#include "platform/mem_env.h"

namespace lxv::testing {

using Words = std::vector<std::string>;

constexpr char kPath[] = "OLD.DCT";

class OldDictionaryTest : public ::testing::Test {
 protected:
  bool Load(const std::string& bytes) {
    env_.SetContents(kPath, bytes);
    return reader_.OpenOldDictionary(kPath);
  }
  Words Walk() {
    Words words;
    reader_.ForEachOldWord(
        [&](std::string_view word) { words.emplace_back(word); });
    return words;
  }
  const OldDictionaryDamage& Damage() const { return reader_.Damage(); }

  MemEnv env_;
  OldDictionaryReader reader_{&env_};
};

}  // namespace lxv::testing

#endif  // LXV_TESTS_OLDDICT_READER_FIXTURE_H_
