// A directory that words are imported into and exported from, for the
// tests of lxvdict import and export: the real lxvdict run there, a small
// main dictionary, user dictionaries made by the literal reference of word
// insertion (no code of the library's insertion), their words read back by
// the independent reader of the format, and the peer spelling checkers
// found on the PATH.
#ifndef LXV_TESTS_LXVDICT_WORDS_RIG_H_
#define LXV_TESTS_LXVDICT_WORDS_RIG_H_

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/support/dictionary_images.h"
#include "tests/support/files.h"
#include "tests/support/format_reader.h"
#include "tests/support/literal_dictionary.h"
#include "tests/support/program.h"
#include "tests/support/temp_dir.h"
#include "texttables/upcase.h"

namespace lxv::testing {

inline std::string DescribeRun(const ProgramResult& r) {
  return "exit " + std::to_string(r.ExitCode) + "\nstdout:\n" +
         Escape(r.Output) + "\nstderr:\n" + Escape(r.Errors);
}

class WordsRig : public ::testing::Test {
 protected:
  // The main dictionary knows APPLE and BANANA.
  void SetUp() override {
    WriteFileBytes(Path("VORNE.DCT"), ImageWithWords({"APPLE", "BANANA"}));
  }

  std::string Path(const std::string& name) const { return dir_.File(name); }

  ProgramResult Lxvdict(const std::vector<std::string>& args,
                        const std::string& input = "") const {
    ProgramOptions options;
    options.Input = input;
    options.WorkingDirectory = dir_.path();
    options.UnsetEnv = {"LXV_DICTIONARY"};
    return RunProgram(ProgramPath("lxvdict"), args, options);
  }

  // Writes a user dictionary at path holding words (code page 437), made
  // by the literal reference as AddUserWord stores them.
  void WriteUserDictionary(const std::vector<std::string>& words,
                           const std::string& path) const {
    UpcaseTable upcase;
    InitUpcaseTable(&upcase);
    LiteralRun run("", &upcase);
    run.CreateUser(1, 50);
    for (const std::string& w : words) EXPECT_TRUE(run.AddUserWord(w)) << w;
    ASSERT_EQ(run.Files().size(), 1u);
    WriteFileBytes(path, run.Files().at(1));
  }

  // The words of a user dictionary (code page 437, in byte order, the "A"
  // of a new file included), by the independent reader; the test fails
  // when the file is not well formed.
  static std::vector<std::string> UserWords(const std::string& path) {
    std::vector<std::string> words;
    std::string bytes;
    if (!ReadFileBytes(path, &bytes)) {
      ADD_FAILURE() << "no file " << path;
      return words;
    }
    const std::string problem = ReadUserWords(bytes, &words);
    EXPECT_EQ(problem, "") << path;
    return words;
  }

  TempDir dir_;
};

}  // namespace lxv::testing

#endif  // LXV_TESTS_LXVDICT_WORDS_RIG_H_
