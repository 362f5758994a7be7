// Suggestions of the pipe on damaged main dictionaries.
#include "lxvdict/suggest.h"

#include <gtest/gtest.h>

#include "dictionary/dictionary.h"
#include "platform/mem_env.h"
#include "tests/support/dictionary_images.h"

namespace lxv {
namespace {

// Tries no sound dictionary has: every list the child of every node (paths
// without end), and a root list that never ends. The walk of the
// suggestions ends on them, with nothing to suggest.
TEST(SuggestTest, DamagedMainDictionariesEndInBoundedTime) {
  for (const auto& [name, image] : testing::EndlessTries()) {
    SCOPED_TRACE(name);
    MemEnv env;
    env.SetContents("VORNE.DCT", image);
    UpcaseTable upcase{};
    InitUpcaseTable(&upcase);
    DictionaryLibrary lib;
    InitDictionaryLibrary(&lib, &env, &upcase, nullptr);
    ASSERT_TRUE(OpenDictionary(&lib, "VORNE.DCT", true));
    EXPECT_EQ(SuggestWords(&lib, "abcdefghij"), std::vector<std::string>{});
    EXPECT_EQ(SuggestWords(&lib, "qz"), std::vector<std::string>{});
    CloseAllDictionaries(&lib);
  }
}

}  // namespace
}  // namespace lxv
