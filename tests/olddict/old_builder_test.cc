// The older-format builder, checked through the old dictionary's reader.
#include "olddict/old_builder.h"

#include <gtest/gtest.h>

#include <algorithm>

#include "platform/mem_env.h"

namespace lxv {
namespace {

using WordList = std::vector<std::string>;

class OldBuildTest : public ::testing::Test {
 protected:
  WordList Walk(const std::string& bytes) {
    env_.SetContents("OLD.DIC", bytes);
    OldDictionaryReader reader(&env_);
    reader.InitOldDictionaryReader(nullptr);
    EXPECT_TRUE(reader.OpenOldDictionary("OLD.DIC"));
    WordList words;
    reader.ForEachOldWord([&](std::string_view w) { words.emplace_back(w); });
    EXPECT_FALSE(reader.IsDamaged());
    headers_.clear();
    for (const OldSection& section : reader.Sections()) {
      headers_.emplace_back();
      EXPECT_TRUE(reader.ReadOldHeader(section, &headers_.back()));
    }
    return words;
  }

  MemEnv env_;
  std::vector<OldHeader> headers_;  // the last section first
};

TEST_F(OldBuildTest, SectionsOfGivenSizeWalkLastFirst) {
  BuiltOldDictionary built;
  ASSERT_TRUE(BuildOldDictionary({"DOG", "CAT", "E.G.", "DOG", "X", "AND/OR",
                                  "O'BRIEN", "CATS"},
                                 3, kMaxOldSectionNodes, &built)
                  .ok());
  EXPECT_EQ(built.Sections, 2);
  EXPECT_EQ(built.Duplicates, 1);
  EXPECT_EQ(built.OneLetter, 1);
  EXPECT_EQ(built.WordCount, 6);
  EXPECT_EQ(Walk(built.Bytes),
            (WordList{"AND/OR", "CATS", "O'BRIEN", "CAT", "DOG", "E.G."}));
  ASSERT_EQ(headers_.size(), 2u);
  // The list holds the last section first.
  const OldHeader& second = headers_[0];
  const OldHeader& first = headers_[1];
  EXPECT_EQ(first.HeaderPosition, 0);
  EXPECT_EQ(second.HeaderPosition, 86 + 3 * first.NodeCapacity);
  EXPECT_EQ(std::string(first.OldHeaderText.begin(),
                        first.OldHeaderText.begin() + 24),
            "Dictionary Version 2.0\r\n");
  EXPECT_EQ(first.OldHeaderText[68], 0x1A);
  EXPECT_EQ(first.Skipped, 0);
  // CAT, DOG, E.G.: C A T, D O G, E . G . = 10 nodes, no sharing.
  EXPECT_EQ(first.NodeCapacity, 10);
  EXPECT_EQ(built.Bytes.size(),
            86u * 2 + 3u * (first.NodeCapacity + second.NodeCapacity));
}

TEST_F(OldBuildTest, SplitsOnItsOwnWhenASectionIsFull) {
  WordList words;
  for (char a = 'A'; a <= 'Z'; ++a) {
    for (char b = 'A'; b <= 'Z'; ++b) words.push_back({a, b, 'Q'});
  }
  BuiltOldDictionary built;
  // 26 * (1 + 26 + 26) nodes in all; at most 100 a section.
  ASSERT_TRUE(BuildOldDictionary(words, 0, 100, &built).ok());
  EXPECT_GT(built.Sections, 1);
  WordList walked = Walk(built.Bytes);
  std::sort(walked.begin(), walked.end());
  EXPECT_EQ(walked, words);
  for (const OldHeader& h : headers_) EXPECT_LE(h.NodeCapacity, 100);
}

TEST_F(OldBuildTest, RefusesASectionThatNeedsTooManyNodes) {
  BuiltOldDictionary built;
  Status s = BuildOldDictionary({"ABCDEF", "GHIJKL", "MNOPQR"}, 2, 11, &built);
  EXPECT_TRUE(s.IsInvalidArgument());
  EXPECT_NE(s.message().find("section 1 needs 12 nodes"), std::string::npos)
      << s.message();
  EXPECT_TRUE(
      BuildOldDictionary({"ABCDEF", "GHIJKL", "MNOPQR"}, 2, 12, &built).ok());
}
}  // namespace
}  // namespace lxv
