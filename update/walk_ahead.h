// WalkAhead: the sections of a large old dictionary walked two at a time.
//
// An old dictionary holds at most 131,071 nodes a section, so a large one
// has several. While the walk's thread walks one section, a thread of its
// own walks the next, which the walk's thread has read for it, and looks
// its words up in the main dictionary. The walk then takes that section
// back as the words the main dictionary does not hold and the words longer
// than 30 letters, in the walk's order, and hands them on as if it had
// walked the section itself: the words are stored in the same order, and
// the same counts are kept. Every file is read, and every word stored, on
// the walk's thread.
#ifndef LXV_UPDATE_WALK_AHEAD_H_
#define LXV_UPDATE_WALK_AHEAD_H_

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <optional>
#include <string_view>
#include <thread>
#include <vector>

#include "dictionary/dictionary.h"
#include "olddict/old_dictionary.h"

namespace lxv {

// Where the walk's words go, on the walk's thread: those of a section
// walked there one by one (OldWordSink), those of a section walked ahead as
// the words that the main dictionary does not hold.
class AheadSink : public OldWordSink {
 public:
  // A word of 2 to 30 letters that the main dictionary does not hold, as
  // the detached lookup found.
  virtual void UnheldWord(std::string_view word) = 0;
  // Whether the detached lookup still answers as the main dictionary's
  // lookup would now (MainDictionaryLookup::AnswersAs).
  virtual bool AnswersHold() = 0;

 protected:
  ~AheadSink() = default;
};

class WalkAhead final : public OldWalkAhead {
 public:
  // Starts the thread when start is true and the open old dictionary has
  // two sections or more to walk; else Take leaves every section to the
  // walk. The reader must stay open while the walk ahead is in use.
  WalkAhead(OldDictionaryReader* reader, bool start);
  ~WalkAhead();  // lets a section being walked end, and joins the thread
  WalkAhead(const WalkAhead&) = delete;
  WalkAhead& operator=(const WalkAhead&) = delete;

  // Before the walk: the lookup the thread answers with (detached from the
  // owner's MainDictionaryLookup once the set is as the walk finds it),
  // and where the words go.
  void Begin(const MainDictionaryLookup& detached, AheadSink* sink);

  Section Take(size_t index, int64_t work_left, int64_t words_left) override;

  bool Started() const { return thread_.joinable(); }

  // What a section walked ahead may leave for the walk's thread (words,
  // and their characters), and the node reads it may make: beyond, the
  // walk's thread walks the section itself.
  static constexpr size_t kMaxKeptWords = size_t{1} << 20;
  static constexpr size_t kMaxKeptChars = size_t{8} << 20;
  static int64_t ReadBound(int32_t nodes) {
    return std::max<int64_t>(int64_t{64} * nodes, int64_t{1} << 20);
  }

 private:
  // A word kept for the walk's thread, with its place among the section's
  // words (Word and LongWord both count).
  struct Kept {
    uint32_t Index;
    uint32_t Start;  // in kept_chars_
    uint32_t Length;
    bool Long;
  };
  class KeepingSink;
  class SkippingSink;

  enum JobState : uint32_t {
    kIdle,       // nothing handed over
    kPosted,     // handed over, not yet taken by the thread
    kTaken,      // being walked
    kDone,       // walked: the results are in
    kReclaimed,  // taken back before the thread came to it
    kClosing,    // the thread is to end
  };

  void Work();
  void Post(size_t index, int64_t work_left);
  Section Replay(int64_t work_left, int64_t words_left);
  // The section's words from the index-th on, walked on this thread.
  Section WalkRest(uint64_t index, int64_t work_left);

  OldDictionaryReader* reader_;
  AheadSink* sink_ = nullptr;
  int walk_cpu_ = -1;  // the processor the walk's thread was on
  std::thread thread_;
  alignas(64) std::atomic<uint32_t> state_{kIdle};

  // The job: written by the walk's thread before it is posted, read by the
  // thread walking ahead, whose results are read back once it is kDone.
  alignas(64) bool has_job_ = false;  // the walk's thread's: a job is out
  size_t job_index_ = 0;
  bool job_read_ = false;  // the section was read whole
  int64_t job_bound_ = 0;
  OldSectionNodes nodes_;
  std::optional<MainDictionaryLookup> lookup_;
  OldSectionWalk walk_;
  std::vector<Kept> kept_;
  std::vector<char> kept_chars_;
  bool kept_all_ = true;  // false: more than kMaxKeptWords or kMaxKeptChars
};

}  // namespace lxv

#endif  // LXV_UPDATE_WALK_AHEAD_H_
