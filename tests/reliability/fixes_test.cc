// Faults the reliability campaign found, each shown on a small case: a user
// dictionary whose lists are shared, a node of the second or third code of
// the blank, a failed write in the middle of a run, and the count of words
// a failed save leaves unstored.
#include <gtest/gtest.h>

#include "platform/console.h"
#include "tests/dictionary/fixture.h"
#include "tests/reliability/rig.h"
#include "update/updater.h"

namespace lxv {
namespace {

using testing::MakeImage;

class FixesTest : public testing::LibraryTest {};

// A list that is the child list of two nodes: a word added below one of
// them would appear below the other too. Such a file is searched, never
// written.
TEST_F(FixesTest, SharedListIsNotWritten) {
  const std::string image = MakeImage(3, 3, 2,
                                      {TrieNode{3, 0x00},    // A -> 3
                                       TrieNode{3, 0x41},    // B -> 3, last
                                       TrieNode{0, 0xD7}});  // X, end, last
  env_.SetContents("VORNE1.USR", image);
  ASSERT_TRUE(OpenDictionary(&lib_, "VORNE1.USR", false));
  EXPECT_FALSE(lib_.Head->WriteBlock.ok());
  EXPECT_TRUE(IsKnownWord(&lib_, "AX"));
  EXPECT_TRUE(IsKnownWord(&lib_, "BX"));
  EXPECT_EQ(Add("AY"), AddOutcome::kFailed);
  EXPECT_FALSE(IsKnownWord(&lib_, "BY"));
  CloseAllDictionaries(&lib_);
  EXPECT_EQ(Contents("VORNE1.USR"), image);
}

// The blank has the codes 61, 62 and 63, and lookup finds it by code 63
// only. A word must not be stored below a node of code 61, where it could
// never be found again (and would be stored anew on every later run).
TEST_F(FixesTest, BlankOfAnotherCodeIsNotMatched) {
  env_.SetContents("VORNE1.USR",
                   MakeImage(3, 3, 1,
                             {TrieNode{2, 0x40},     // A -> 2, last
                              TrieNode{3, 0x7D},     // blank (61), last
                              TrieNode{0, 0xC1}}));  // B, end, last
  ASSERT_TRUE(OpenDictionary(&lib_, "VORNE1.USR", false));
  EXPECT_EQ(Add("A C"), AddOutcome::kStored);
  EXPECT_TRUE(IsKnownWord(&lib_, "A C"));
  EXPECT_EQ(Add("A C"), AddOutcome::kKnown);
  ASSERT_TRUE(CloseAllDictionaries(&lib_).ok());

  DictionaryLibrary fresh;
  InitDictionaryLibrary(&fresh, &env_, &upcase_, nullptr);
  ASSERT_TRUE(OpenDictionary(&fresh, "VORNE1.USR", false));
  EXPECT_TRUE(IsKnownWord(&fresh, "A C"));
  EXPECT_EQ(testing::HeaderOf(Contents("VORNE1.USR")).WordCount, 2);
  CloseAllDictionaries(&fresh);
}

// Fails every creation of one file name, the first `times` times.
class FailingCreate final : public Env {
 public:
  FailingCreate(Env* base, std::string name, int times)
      : base_(base), name_(std::move(name)), times_(times) {}
  Status Create(const std::string& path, std::unique_ptr<File>* file) override {
    if (path == name_ && times_ > 0) {
      --times_;
      return Status::IOError(path + ": the disk refused it");
    }
    return base_->Create(path, file);
  }
  Status OpenReadOnly(const std::string& p, std::unique_ptr<File>* f) override {
    return base_->OpenReadOnly(p, f);
  }
  Status OpenReadWrite(const std::string& p,
                       std::unique_ptr<File>* f) override {
    return base_->OpenReadWrite(p, f);
  }
  Status CreateNew(const std::string& p, std::unique_ptr<File>* f) override {
    return base_->CreateNew(p, f);
  }
  Status Rename(const std::string& a, const std::string& b) override {
    return base_->Rename(a, b);
  }
  Status Remove(const std::string& p) override { return base_->Remove(p); }
  Status SyncDirectory(const std::string& d) override {
    return base_->SyncDirectory(d);
  }
  Status GetFileInfo(const std::string& p, FileInfo* i) override {
    return base_->GetFileInfo(p, i);
  }
  Status MakeDirectory(const std::string& p) override {
    return base_->MakeDirectory(p);
  }
  Status LockFile(const std::string& p, std::unique_ptr<FileLock>* l) override {
    return base_->LockFile(p, l);
  }
  std::string CurrentDosDirectory() override {
    return base_->CurrentDosDirectory();
  }

 private:
  Env* base_;
  std::string name_;
  int times_;
};

int RunUpdateOn(Env* env, std::string* out) {
  StringConsole console;
  UpdateOptions options;
  options.CheckpointWords = 8;
  int code = RunUpdate({"OLD.DIC", "VORNE.DCT"}, env, &console, options);
  *out = console.Text();
  return code;
}

struct FailedSaveCase {
  const char* Name;  // the file whose creation fails
  int Times;
};

class FailedSaveTest : public ::testing::TestWithParam<FailedSaveCase> {};

// A save that fails stops the storing of words: the files hold the words up
// to the failure, the count of words not stored is exact, and a second run
// ends with the files of a run that never failed.
TEST_P(FailedSaveTest, FilesHoldAPrefixAndTheCountIsExact) {
  static const testing::Scenario* scenario =
      new testing::Scenario(testing::MakeScenario(40, 120, 11));
  MemEnv clean;
  testing::InstallScenario(*scenario, &clean);
  std::string out;
  ASSERT_EQ(RunUpdateOn(&clean, &out), 0) << out;
  const auto expected = testing::UserFiles(clean);
  ASSERT_EQ(expected.size(), 2u);

  MemEnv env;
  testing::InstallScenario(*scenario, &env);
  FailingCreate failing(&env, GetParam().Name, GetParam().Times);
  EXPECT_EQ(RunUpdateOn(&failing, &out), kFailureExitCode);
  size_t stored = 0;
  EXPECT_EQ(
      testing::CheckUserFiles(testing::UserFiles(env), *scenario, &stored), "");
  const size_t missing = scenario->Order.size() - stored;
  EXPECT_NE(out.find(std::to_string(missing) + " words were not stored: "),
            std::string::npos)
      << out;

  EXPECT_EQ(RunUpdateOn(&env, &out), 0) << out;
  EXPECT_TRUE(testing::UserFiles(env) == expected)
      << testing::DescribeDifference(testing::UserFiles(env), expected);
}

INSTANTIATE_TEST_SUITE_P(
    Saves, FailedSaveTest,
    ::testing::Values(FailedSaveCase{"VORNE1.USR.tmp", 1},
                      FailedSaveCase{"VORNE1.USR.tmp", 1000},
                      FailedSaveCase{"VORNE2.USR.tmp", 1}),
    [](const ::testing::TestParamInfo<FailedSaveCase>& info) {
      return std::string(info.param.Name[5] == '1' ? "First" : "Second") +
             (info.param.Times == 1 ? "Once" : "Always");
    });

}  // namespace
}  // namespace lxv
