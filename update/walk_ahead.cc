// The walk of the next section on a thread of its own.
#include "update/walk_ahead.h"

#include <pthread.h>
#include <sched.h>
#include <signal.h>

#include <algorithm>
#include <chrono>
#include <system_error>

namespace lxv {
namespace {

// Waits while state is old. A thread asleep on a virtual machine may take
// milliseconds to be woken, as long as a section's walk: the wait polls
// first, for up to kPollTime, and sleeps only after. Between two looks it
// yields the processor, so that a thread of the system that needs it (the
// one writing the journal of a sync) runs at once.
constexpr std::chrono::milliseconds kPollTime{20};

void WaitWhile(const std::atomic<uint32_t>& state, uint32_t old) {
  const auto until = std::chrono::steady_clock::now() + kPollTime;
  for (int i = 1;; ++i) {
    if (state.load(std::memory_order_acquire) != old) return;
    if (i % 64 == 0 && std::chrono::steady_clock::now() >= until) break;
    sched_yield();
  }
  state.wait(old, std::memory_order_acquire);
}

}  // namespace

// On the thread walking ahead: keeps the words the main dictionary does not
// hold, and the long ones, each with its place among the section's words.
class WalkAhead::KeepingSink final : public OldWordSink {
 public:
  KeepingSink(WalkAhead* ahead, const MainDictionaryLookup& lookup)
      : ahead_(ahead), lookup_(lookup) {}
  void Word(std::string_view word, size_t shared) override {
    const uint64_t index = index_++;
    if (!lookup_.Holds(word, shared)) Keep(word, index, false);
  }
  void LongWord(std::string_view word) override { Keep(word, index_++, true); }

 private:
  void Keep(std::string_view word, uint64_t index, bool is_long) {
    std::vector<char>& chars = ahead_->kept_chars_;
    if (!ahead_->kept_all_ || word.size() > kMaxKeptChars - chars.size() ||
        ahead_->kept_.size() == kMaxKeptWords) {
      ahead_->kept_all_ = false;
      return;
    }
    ahead_->kept_.push_back(Kept{static_cast<uint32_t>(index),
                                 static_cast<uint32_t>(chars.size()),
                                 static_cast<uint32_t>(word.size()), is_long});
    chars.insert(chars.end(), word.begin(), word.end());
  }

  WalkAhead* ahead_;
  MainDictionaryLookup lookup_;
  uint64_t index_ = 0;
};

// On the walk's thread: the section's words from the skip-th on, as the
// walk reports them.
class WalkAhead::SkippingSink final : public OldWordSink {
 public:
  SkippingSink(OldWordSink* to, uint64_t skip) : to_(to), skip_(skip) {}
  void Word(std::string_view word, size_t shared) override {
    if (index_++ < skip_) return;
    // The words before were not handed on: the first shares nothing.
    to_->Word(word, first_ ? 0 : shared);
    first_ = false;
  }
  void LongWord(std::string_view word) override {
    if (index_++ < skip_) return;
    to_->LongWord(word);
  }

 private:
  OldWordSink* to_;
  uint64_t skip_;
  uint64_t index_ = 0;
  bool first_ = true;
};

WalkAhead::WalkAhead(OldDictionaryReader* reader, bool start)
    : reader_(reader) {
  int sections = 0;
  for (const OldDictionary& section : reader->Sections()) {
    if (section.Skipped == 0) ++sections;
  }
  if (!start || sections < 2 || std::thread::hardware_concurrency() < 2) {
    return;
  }
#ifdef __linux__
  // With one processor to run on, a second thread only takes its time.
  cpu_set_t allowed;
  CPU_ZERO(&allowed);
  if (sched_getaffinity(0, sizeof allowed, &allowed) == 0 &&
      CPU_COUNT(&allowed) < 2) {
    return;
  }
#endif
  walk_cpu_ = sched_getcpu();
  try {
    thread_ = std::thread(&WalkAhead::Work, this);
  } catch (const std::system_error&) {
    // No thread to be had: the walk walks every section itself.
  }
}

WalkAhead::~WalkAhead() {
  if (!thread_.joinable()) return;
  for (uint32_t s = state_.load(std::memory_order_acquire);;) {
    if (s == kTaken) {
      WaitWhile(state_, s);
      s = state_.load(std::memory_order_acquire);
    } else if (state_.compare_exchange_weak(s, kClosing,
                                            std::memory_order_acq_rel)) {
      break;
    }
  }
  state_.notify_one();
  thread_.join();
}

void WalkAhead::Begin(const MainDictionaryLookup& detached, AheadSink* sink) {
  lookup_.emplace(detached);
  sink_ = sink;
}

void WalkAhead::Work() {
  // Signals stay with the walk's thread, as before there was a second.
  sigset_t signals;
  sigfillset(&signals);
  pthread_sigmask(SIG_BLOCK, &signals, nullptr);
#ifdef __linux__
  // Kept off the processor of the walk's thread: two threads that share one
  // run at half speed each, which is slower than one thread alone.
  cpu_set_t allowed;
  CPU_ZERO(&allowed);
  if (walk_cpu_ >= 0 && walk_cpu_ < CPU_SETSIZE &&
      pthread_getaffinity_np(pthread_self(), sizeof allowed, &allowed) == 0 &&
      CPU_ISSET(walk_cpu_, &allowed) && CPU_COUNT(&allowed) > 1) {
    CPU_CLR(walk_cpu_, &allowed);
    pthread_setaffinity_np(pthread_self(), sizeof allowed, &allowed);
  }
#endif
  for (;;) {
    uint32_t s = state_.load(std::memory_order_acquire);
    if (s == kClosing) return;
    if (s == kPosted) {
      if (state_.compare_exchange_strong(s, kTaken,
                                         std::memory_order_acq_rel)) {
        KeepingSink keep(this, *lookup_);
        OldDictionaryReader::WalkOldSection(nodes_, &keep, job_bound_, &walk_);
        state_.store(kDone, std::memory_order_release);
        state_.notify_one();
      }
      continue;
    }
    WaitWhile(state_, s);
  }
}

OldWalkAhead::Section WalkAhead::Take(size_t index, int64_t work_left,
                                      int64_t words_left) {
  if (has_job_ && job_index_ == index) {
    has_job_ = false;
    return Replay(work_left, words_left);
  }
  // The walk walks this section itself: the next one is read now and
  // walked meanwhile.
  if (thread_.joinable() && !has_job_ && sink_ != nullptr) {
    const std::vector<OldDictionary>& sections = reader_->Sections();
    for (size_t next = index + 1; next < sections.size(); ++next) {
      if (sections[next].Skipped == 0) {
        Post(next, work_left);
        break;
      }
    }
  }
  return Section();
}

void WalkAhead::Post(size_t index, int64_t work_left) {
  has_job_ = true;
  job_index_ = index;
  kept_.clear();
  kept_chars_.clear();
  kept_all_ = true;
  walk_ = OldSectionWalk();
  job_read_ = reader_->LoadOldSection(reader_->Sections()[index], &nodes_);
  if (!job_read_) return;  // Take says so: nothing to walk
  // The work left now is at least what is left when the walk comes to the
  // section; a damaged section stops early, so that the walk never waits
  // long for a result it cannot use.
  job_bound_ = std::min(work_left, ReadBound(nodes_.Count()));
  state_.store(kPosted, std::memory_order_release);
  state_.notify_one();
}

OldWalkAhead::Section WalkAhead::Replay(int64_t work_left, int64_t words_left) {
  Section section;
  if (!job_read_) {
    section.Result = Section::kReadFailed;
    return section;
  }
  section.Result = Section::kRead;
  section.Nodes = &nodes_;
  uint32_t s = kPosted;
  if (state_.compare_exchange_strong(s, kReclaimed,
                                     std::memory_order_acq_rel)) {
    return section;  // the thread did not come to it: the walk walks it
  }
  while ((s = state_.load(std::memory_order_acquire)) != kDone) {
    WaitWhile(state_, s);
  }
  // Stopped by its bound, which the walk's own may not stop at; more words
  // than the walk may still report, or more kept than allowed; the main
  // dictionary would not answer as the thread's lookup did: the walk walks
  // the section itself.
  if (walk_.WorkBoundReached || walk_.NodeReads > work_left ||
      walk_.Words > words_left || !kept_all_ || !sink_->AnswersHold()) {
    return section;
  }
  // Storing a word may change what the main dictionary's lookup answers:
  // the words from there on are then walked again here.
  uint64_t next = 0;  // the section's words before this one are handed on
  for (const Kept& kept : kept_) {
    if (!sink_->AnswersHold()) return WalkRest(next, work_left);
    const std::string_view word(kept_chars_.data() + kept.Start, kept.Length);
    if (kept.Long) {
      sink_->LongWord(word);
    } else {
      sink_->UnheldWord(word);
    }
    next = uint64_t{kept.Index} + 1;
  }
  if (!sink_->AnswersHold()) return WalkRest(next, work_left);
  section.Result = Section::kWalked;
  section.Walk = walk_;
  return section;
}

OldWalkAhead::Section WalkAhead::WalkRest(uint64_t index, int64_t work_left) {
  // The walk the thread made, made again: the same words, the same counts.
  Section section;
  section.Result = Section::kWalked;
  SkippingSink rest(sink_, index);
  OldDictionaryReader::WalkOldSection(nodes_, &rest, work_left, &section.Walk);
  return section;
}

}  // namespace lxv
