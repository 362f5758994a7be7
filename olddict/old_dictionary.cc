// The depth-first walk of an older-format dictionary's words, one section
// at a time, so that memory stays below the size of the file.
#include "olddict/old_dictionary.h"

#include <algorithm>
#include <limits>
#include <utility>

#include "olddict/reader_state.h"

namespace lxv {
namespace {

// What one walk counts as it goes, over every section.
struct WalkCounters {
  OldDictionaryDamage* damage;
  OldWalkLimits* limits;
  int64_t work_left;
  // The words (long ones included) the walk may still report.
  int64_t words_left = std::numeric_limits<int64_t>::max();
  // The sink is asked whether to stop when work_left comes down to this.
  int64_t ask_at = 0;

  void AskNext() {
    ask_at = std::max<int64_t>(work_left - kOldWalkStopInterval, 0);
  }
};

// One section's walk, without recursion. The list being walked is held in
// locals (where it began and the node reached); the lists above it wait on a
// stack, each with the node whose Child it is walking.
//
// The nodes on the path are those of every open list from its first node to
// the one reached; no Child or list may lead the walk back onto one of
// them. They are found without a mark per node while each list opened lies
// above the node that opened it, as in every file laid out parent before
// child: the open lists then form a rising run, and a node above the one
// reached cannot be on the path. Only a Child that leads below its node
// (not onto the path) marks the run's nodes in a bitmap, a bit per node, so
// that the test stays exact whatever the layout; the marks of a list go
// when it ends.
//
// The word is kept in letters_, the letter of depth d at letters_[d]: the
// letters before the current depth are those of the path, anything past it is
// left over from an earlier branch and is overwritten before it is reported.
// A letter of the path changes only where the walk moves on to the next
// node of a list; changed_from_ is the smallest depth where it did since the
// last word reported to Word. The next word shares the letters before it
// and before the end of that word (reported_length_).
class SectionWalk {
 public:
  // bytes holds the nodes 1 to count, 3 bytes each.
  SectionWalk(const uint8_t* bytes, int32_t count, OldWordSink* sink,
              WalkCounters* counters)
      : bytes_(bytes), count_(count), sink_(sink), counters_(counters) {}

  // False when a bound or a break stopped the walk.
  bool Run() {
    const int32_t count = count_;
    if (count == 0) return true;
    on_path_.assign(static_cast<size_t>(count) / 64 + 1, 0);
    letters_.resize(kMaxOldWordLength + 2);
    const uint8_t* const bytes = bytes_;
    Level* stack = nullptr;
    size_t stack_size = 0;
    // Open lists above the current one; the letters before the current one.
    size_t depth = 0;
    // Lists 0 to marked - 1 have their nodes marked in on_path_ (for the
    // current list, up to marked_to); those from marked on form the rising
    // run and are not marked.
    size_t marked = 0;
    int32_t marked_to = 0;
    int32_t first = 1;  // the current list began here
    int32_t n = 1;      // the node visited
    int64_t work_left = counters_->work_left;
    int64_t ask_at = counters_->ask_at;
    int64_t words_left = counters_->words_left;
    reads_from_ = work_left;
    for (;;) {
      // n is on no open list and lies in the section. One test serves the
      // work bound and the sink's question whether to stop.
      if (work_left == ask_at) [[unlikely]] {
        counters_->work_left = work_left;
        counters_->words_left = words_left;
        FlushReads(work_left);
        if (work_left == 0) {
          counters_->limits->WorkBoundReached = true;
          return false;
        }
        if (sink_->ShouldStop()) {
          counters_->limits->Stopped = true;
          return false;
        }
        counters_->AskNext();
        ask_at = counters_->ask_at;
      }
      --work_left;
      const uint8_t* node = bytes + size_t{3} * static_cast<uint32_t>(n - 1);
      uint32_t flags = node[2];
      if ((flags & 0x80) != 0 && depth != 0) {
        FlushReads(work_left);
        if (words_left == 0) [[unlikely]] {
          counters_->work_left = work_left;
          counters_->words_left = 0;
          counters_->limits->WordBoundReached = true;
          return false;
        }
        --words_left;
        Report(depth, Letter(flags));
      }
      const int32_t child = static_cast<int32_t>(
          node[0] | (uint32_t{node[1]} << 8) | ((flags & 1) << 16));
      if (child != 0 && child != kOldNoChildMark) {
        if (child > count) [[unlikely]] {
          ++counters_->damage->BadChildren;
        } else if (child > n ? marked != 0 && OnPath(child)
                             : child >= first || OnPath(child) ||
                                   InRun(stack, marked, depth, child))
            [[unlikely]] {
          ++counters_->damage->LoopingChildren;
        } else {
          // The current list becomes one above the new one.
          if (child < n) [[unlikely]] {
            // The new list does not lie above the path: every open list is
            // marked, so that the run starts afresh with it.
            for (size_t i = marked; i < depth; ++i) {
              Mark(stack[i].First, stack[i].Reached);
            }
            Mark(depth < marked ? marked_to + 1 : first, n);
            marked = depth + 1;
          } else if (depth < marked) [[unlikely]] {
            Mark(marked_to + 1, n);  // the rest of a marked list
          }
          if (depth == stack_size) [[unlikely]] {
            levels_.resize(std::max<size_t>(64, 2 * stack_size));
            stack = levels_.data();
            stack_size = levels_.size();
          }
          stack[depth] = {first, n};
          letters_[depth] = Letter(flags);
          ++depth;
          if (depth == letters_.size()) [[unlikely]] {
            letters_.resize(2 * depth);
          }
          first = child;
          n = child;
          continue;
        }
      }
      // On to the next node of the list, or out of the lists that end.
      for (;;) {
        if ((flags & 0x40) == 0) {
          const int32_t next = n + 1;
          if (next > count) [[unlikely]] {
            ++counters_->damage->UnendedLists;
          } else if (marked != 0 && OnPath(next)) [[unlikely]] {
            ++counters_->damage->LoopingChildren;  // runs onto the path
          } else {
            n = next;
            changed_from_ = std::min(changed_from_, depth);
            break;
          }
        }
        if (depth < marked) [[unlikely]] {
          Unmark(first, marked_to);
          marked = depth;
        }
        if (depth == 0) [[unlikely]] {
          counters_->work_left = work_left;
          counters_->words_left = words_left;
          FlushReads(work_left);
          return true;
        }
        --depth;
        first = stack[depth].First;
        n = stack[depth].Reached;
        if (depth < marked) marked_to = n;
        flags = bytes[size_t{3} * static_cast<uint32_t>(n - 1) + 2];
      }
    }
  }

 private:
  struct Level {
    int32_t First;
    int32_t Reached;  // the node whose Child is the list below
  };

  bool OnPath(int32_t n) const {
    const uint32_t bit = static_cast<uint32_t>(n);
    return ((on_path_[bit / 64] >> (bit % 64)) & 1) != 0;
  }

  // Whether n, below the current list, lies on one of the lists of the
  // rising run above it (lists marked to depth - 1), found by halving.
  static bool InRun(const Level* stack, size_t marked, size_t depth,
                    int32_t n) {
    size_t lo = marked;
    size_t hi = depth;  // the lists from hi on begin above n
    while (lo < hi) {
      const size_t mid = lo + (hi - lo) / 2;
      if (stack[mid].First <= n) {
        lo = mid + 1;
      } else {
        hi = mid;
      }
    }
    return lo > marked && n <= stack[lo - 1].Reached;
  }

  // Sets or clears the bits of nodes lo to hi (none when hi < lo), a word
  // at a time.
  void SetBits(int32_t lo, int32_t hi, bool set) {
    if (hi < lo) return;
    const uint32_t a = static_cast<uint32_t>(lo);
    const uint32_t b = static_cast<uint32_t>(hi);
    const uint64_t from = ~uint64_t{0} << (a % 64);
    const uint64_t to = ~uint64_t{0} >> (63 - b % 64);
    uint64_t* const bits = on_path_.data();
    auto apply = [set](uint64_t* word, uint64_t mask) {
      *word = set ? *word | mask : *word & ~mask;
    };
    if (a / 64 == b / 64) {
      apply(&bits[a / 64], from & to);
      return;
    }
    apply(&bits[a / 64], from);
    for (uint32_t w = a / 64 + 1; w < b / 64; ++w)
      bits[w] = set ? ~uint64_t{0} : 0;
    apply(&bits[b / 64], to);
  }
  void Mark(int32_t lo, int32_t hi) { SetBits(lo, hi, true); }
  void Unmark(int32_t lo, int32_t hi) { SetBits(lo, hi, false); }

  // Adds the reads since the last call to the walk's count, so that it is
  // up to date whenever a visitor runs.
  void FlushReads(int64_t work_left) {
    counters_->limits->NodeReads += reads_from_ - work_left;
    reads_from_ = work_left;
  }

  // kOldAlphabet repeats, so the flags need no masking.
  static char Letter(uint32_t flags) {
    return static_cast<char>(kOldAlphabet[flags >> 1]);
  }

  // Reports the path's letters followed by letter.
  void Report(size_t depth, char letter) {
    letters_[depth] = letter;
    const std::string_view word(letters_.data(), depth + 1);
    if (depth < static_cast<size_t>(kMaxOldWordLength)) {
      sink_->Word(word, std::min({changed_from_, reported_length_, depth}));
      changed_from_ = kNothingChanged;
      reported_length_ = depth + 1;
    } else {
      ++counters_->limits->LongWords;
      sink_->LongWord(word);
    }
  }

  static constexpr size_t kNothingChanged = ~size_t{0};

  const uint8_t* const bytes_;
  const int32_t count_;
  OldWordSink* const sink_;
  WalkCounters* counters_;
  size_t changed_from_ = 0;        // nothing is shared with an earlier section
  size_t reported_length_ = 0;     // of the last word reported to Word
  int64_t reads_from_ = 0;         // work left at the last FlushReads
  std::vector<uint64_t> on_path_;  // a bit per node, node n at bit n
  std::vector<Level> levels_;      // the lists above the current one
  std::vector<char> letters_;      // longer than the path
};

}  // namespace

namespace {

// Hands a walk's words to a pair of WordVisitors.
class VisitorSink final : public OldWordSink {
 public:
  VisitorSink(const WordVisitor& visitor, const WordVisitor& long_visitor)
      : visitor_(visitor), long_visitor_(long_visitor) {}
  void Word(std::string_view word, size_t) override { visitor_(word); }
  void LongWord(std::string_view word) override {
    if (long_visitor_) long_visitor_(word);
  }

 private:
  const WordVisitor& visitor_;
  const WordVisitor& long_visitor_;
};

}  // namespace

void OldDictionaryReader::ForEachOldWord(const WordVisitor& visitor,
                                         const WordVisitor& long_visitor,
                                         int64_t work_bound) {
  VisitorSink sink(visitor, long_visitor);
  ForEachOldWord(&sink, work_bound);
}

void OldDictionaryReader::ForEachOldWord(OldWordSink* sink,
                                         int64_t work_bound) {
  damage_.BadChildren = 0;
  damage_.LoopingChildren = 0;
  damage_.UnendedLists = 0;
  limits_ = OldWalkLimits();
  // Holds the file and the sections even if a visitor closes the reader.
  const std::shared_ptr<Image> image = image_;
  if (image == nullptr) return;
  WalkCounters counters{&damage_, &limits_, std::max<int64_t>(work_bound, 0)};
  counters.AskNext();
  // Room for the largest section walked, taken once: every section is read
  // into the same pages, which are not faulted in again for the next one.
  // Each word of a trie ends on a node of its own, so the sections walked
  // hold at most as many words as they have nodes.
  int64_t most = 0;
  int64_t nodes_walked = 0;
  for (const OldSection& section : image->Sections) {
    if (section.Skipped != 0) continue;
    most = std::max(most, NodesRead(*image, section));
    nodes_walked += NodesRead(*image, section);
  }
  counters.words_left = nodes_walked;
  limits_.WordBound = nodes_walked;
  OldSectionNodes nodes;
  nodes.bytes_.reserve(static_cast<size_t>(most) * 3);
  for (const OldSection& section : image->Sections) {
    if (section.Skipped != 0) continue;
    // A section that cannot be read ends the walk, so that the words
    // reported are those of the file up to the failed read.
    if (!LoadFrom(*image, section, &nodes)) {
      damage_.ReadIncomplete = true;
      return;
    }
    if (!SectionWalk(nodes.bytes_.data(), nodes.count_, sink, &counters)
             .Run()) {
      return;
    }
  }
}

}  // namespace lxv
