// The personal word list of the pipe, in-process over the in-memory file
// system: a list that another program (one that does not take the
// directory's lock) changes while a word is saved is read again, so that
// its words and the new one are all kept.
#include "lxvdict/word_list.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>

#include "platform/fault_env.h"
#include "platform/mem_env.h"

namespace lxv {
namespace {

TEST(WordListTest, AListChangedDuringASaveIsReadAgain) {
  struct Case {
    const char* Name;
    std::function<void(MemEnv*)> Change;  // what the other program does
    std::string Want;
  };
  const Case cases[] = {
      {"replaced by a new file",
       [](MemEnv* env) { env->SetContents("words.txt", "alpha\nbeta\n"); },
       "alpha\nbeta\ngamma\n"},
      {"written in place",
       [](MemEnv* env) {
         std::unique_ptr<File> file;
         ASSERT_TRUE(env->OpenReadWrite("words.txt", &file).ok());
         const std::string more = "delta\n";
         ASSERT_TRUE(file->Write(6,
                                 reinterpret_cast<const uint8_t*>(more.data()),
                                 more.size())
                         .ok());
       },
       "alpha\ndelta\ngamma\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Name);
    MemEnv env;
    env.SetContents("words.txt", "alpha\n");
    FaultEnv watched(&env);
    PersonalWordList list(&watched);
    ASSERT_TRUE(list.Open("words.txt").ok());
    // The change comes while the new list is written beside the old one.
    bool changed = false;
    watched.SetOperationHandler([&](const std::string& path) {
      if (!changed && path.ends_with(".tmp")) {
        changed = true;
        c.Change(&env);
      }
    });
    Status s = list.Add("gamma", /*wait_ms=*/0);
    ASSERT_TRUE(s.ok()) << s.ToString();
    EXPECT_TRUE(changed);
    std::string bytes;
    ASSERT_TRUE(env.GetContents("words.txt", &bytes));
    EXPECT_EQ(bytes, c.Want);
    EXPECT_EQ(env.FileNames(), std::vector<std::string>{"words.txt"});
  }
}

}  // namespace
}  // namespace lxv
