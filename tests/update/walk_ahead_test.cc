// The walk of the next section on a thread of its own: what a mover does
// with the words it is handed must come to what it does with the walk of
// the file, whatever the thread's timing, when the main dictionary's
// answers change half-way, and when the walk's work bound stops it.
#include "update/walk_ahead.h"

#include <gtest/gtest.h>

#include <random>
#include <set>

#include "platform/mem_env.h"
#include "tests/dictionary/fixture.h"
#include "tests/support/old_dict_writer.h"

namespace lxv {
namespace {

// A mover with its own rule for what the main dictionary holds (its words
// as they stand, or a word of two letters or more with "'S"): a word of a
// section walked here is moved unless that rule holds it; a word of a
// section walked ahead is moved as it comes, and must be one the rule does
// not hold.
class MovingSink final : public AheadSink {
 public:
  MovingSink(const std::set<std::string>* main, int64_t answers_held)
      : main_(main), answers_held_(answers_held) {}

  void Word(std::string_view word, size_t) override {
    if (!MainHolds(word)) Moved.emplace_back(word);
  }
  void LongWord(std::string_view word) override {
    Moved.push_back("long " + std::string(word));
  }
  void UnheldWord(std::string_view word) override {
    ++Unheld;
    EXPECT_FALSE(MainHolds(word)) << word;
    Moved.emplace_back(word);
  }
  // True for the first answers_held calls.
  bool AnswersHold() override { return answers_held_-- > 0; }

  std::vector<std::string> Moved;
  int Unheld = 0;

 private:
  bool MainHolds(std::string_view word) const {
    const std::string w(word);
    if (main_->count(w) != 0) return true;
    return w.size() >= 4 && w.ends_with("'S") &&
           main_->count(w.substr(0, w.size() - 2)) != 0;
  }

  const std::set<std::string>* main_;
  int64_t answers_held_;
};

class WalkAheadTest : public ::testing::Test {
 protected:
  WalkAheadTest() {
    std::mt19937 rng(5);
    auto word = [&](int longest) {
      std::string w;
      for (int n = 2 + static_cast<int>(rng() % (longest - 1)); n > 0; --n) {
        w.push_back("ABCDE"[rng() % 5]);
      }
      return w;
    };
    std::vector<std::string> main_words;
    for (int i = 0; i < 3000; ++i) main_words.push_back(word(7));
    main_.insert(main_words.begin(), main_words.end());
    env_.SetContents("VORNE.DCT", testing::ImageWithWords(main_words, 0));
    // Walked last section first: the big sections are walked here, the
    // small ones between them ahead, so that the thread has time.
    std::vector<testing::OldSection> sections;
    for (int s = 0; s < 6; ++s) {
      std::vector<std::string> words;
      const int count = s % 2 == 1 ? 9000 : 400;
      for (int i = 0; i < count; ++i) {
        std::string w = word(9);
        if (rng() % 5 == 0) w += "'S";
        if (rng() % 97 == 0) w = std::string(31, 'E') + w;
        words.push_back(w);
      }
      sections.push_back(testing::OldWordSection(words));
    }
    env_.SetContents("OLD.DIC", testing::OldDictionaryBytes(sections));
    InitUpcaseTable(&upcase_);
    InitDictionaryLibrary(&lib_, &env_, &upcase_, nullptr);
    EXPECT_TRUE(OpenDictionary(&lib_, "VORNE.DCT", true));
    EXPECT_TRUE(reader_.OpenOldDictionary("OLD.DIC"));
  }

  // What the mover does with the walk of the file.
  std::vector<std::string> Expected(int64_t bound) {
    MovingSink sink(&main_, 0);
    reader_.ForEachOldWord(&sink, bound);
    EXPECT_GT(sink.Moved.size(), 5000u);
    return sink.Moved;
  }

  // The same walk with sections walked ahead; the mover's count of the
  // words handed over from the thread.
  int WalkedAhead(int64_t bound, int64_t answers_held,
                  const std::vector<std::string>& expected) {
    MainDictionaryLookup lookup(&lib_);
    MovingSink sink(&main_, answers_held);
    WalkAhead ahead(&reader_, true);
    ahead.Begin(lookup.Detached(), &sink);
    reader_.ForEachOldWord(&sink, bound, &ahead);
    EXPECT_EQ(sink.Moved, expected);
    return sink.Unheld;
  }

  // A machine that gives the program one processor gets no second thread.
  bool SecondThread() { return WalkAhead(&reader_, true).Started(); }

  MemEnv env_;
  UpcaseTable upcase_;
  DictionaryLibrary lib_;
  OldDictionaryReader reader_{&env_};
  std::set<std::string> main_;
};

TEST_F(WalkAheadTest, TheWordsMovedAreThoseOfTheWalkOfTheFile) {
  if (!SecondThread()) GTEST_SKIP() << "one processor: no second thread";
  const std::vector<std::string> expected = Expected(kOldWalkWorkBound);
  // The thread may come late and leave a section to the walk; over a few
  // runs it hands sections back walked.
  int unheld = 0;
  for (int run = 0; run < 20 && unheld == 0; ++run) {
    unheld += WalkedAhead(kOldWalkWorkBound, int64_t{1} << 40, expected);
  }
  EXPECT_GT(unheld, 0);
}

TEST_F(WalkAheadTest, AnswersThatChangeHalfWayAreNotTaken) {
  if (!SecondThread()) GTEST_SKIP() << "one processor: no second thread";
  const std::vector<std::string> expected = Expected(kOldWalkWorkBound);
  // The main dictionary stops answering as the thread's lookup did before
  // the first section, before the first word and after some words handed
  // over: from there on the walk walks the words again itself.
  for (int64_t held : {0, 1, 2, 3, 50, 700}) {
    SCOPED_TRACE(held);
    WalkedAhead(kOldWalkWorkBound, held, expected);
  }
}

TEST_F(WalkAheadTest, TheWorkBoundStopsTheWalkWhereItWouldHave) {
  if (!SecondThread()) GTEST_SKIP() << "one processor: no second thread";
  MovingSink counting(&main_, 0);
  reader_.ForEachOldWord(&counting);
  const int64_t reads = reader_.LastWalk().NodeReads;
  for (int64_t bound : {reads / 2, reads / 3, reads - 7, reads * 5 / 6}) {
    SCOPED_TRACE(bound);
    MovingSink plain(&main_, 0);
    reader_.ForEachOldWord(&plain, bound);
    const OldWalkLimits limits = reader_.LastWalk();
    WalkedAhead(bound, int64_t{1} << 40, plain.Moved);
    EXPECT_EQ(reader_.LastWalk().NodeReads, limits.NodeReads);
    EXPECT_TRUE(reader_.LastWalk().WorkBoundReached);
  }
}

}  // namespace
}  // namespace lxv
