// Loading of older-format dictionaries and the depth-first walk of their
// words. Open reads the section headers in passes over a small window; the
// walk reads the nodes of one section at a time, so that memory stays
// below the size of the file.
#include "olddict/old_dictionary.h"

#include <algorithm>
#include <limits>
#include <utility>

namespace lxv {

namespace {

constexpr std::array<uint8_t, 32> kOldLetters = {
    'A', 'B', 'C', 'D', 'E',  'F', 'G', 'H', 'I', 'J', 'K',
    'L', 'M', 'N', 'O', 'P',  'Q', 'R', 'S', 'T', 'U', 'V',
    'W', 'X', 'Y', 'Z', '\'', '-', '.', '/', '_', '*'};

constexpr std::array<uint8_t, 256> MakeOldAlphabet() {
  std::array<uint8_t, 256> alphabet{};
  for (size_t i = 0; i < alphabet.size(); ++i)
    alphabet[i] = kOldLetters[i % 32];
  return alphabet;
}

// Longint arithmetic as the format defines it: 32-bit, wrapping.
int32_t Add32(int32_t a, int32_t b) {
  return static_cast<int32_t>(static_cast<uint32_t>(a) +
                              static_cast<uint32_t>(b));
}
int32_t Mul32(int32_t a, int32_t b) {
  return static_cast<int32_t>(static_cast<uint32_t>(a) *
                              static_cast<uint32_t>(b));
}

int32_t DecodeLongint(const uint8_t* in) {
  uint32_t v = 0;
  for (int i = 0; i < 4; ++i) v |= static_cast<uint32_t>(in[i]) << (8 * i);
  return static_cast<int32_t>(v);
}

constexpr OldNode kNoNode = {0, 0, true, false};

}  // namespace

const std::array<uint8_t, 256> kOldAlphabet = MakeOldAlphabet();

OldHeader DecodeOldHeader(const uint8_t* in) {
  OldHeader header;
  std::copy(in, in + kOldHeaderTextSize, header.OldHeaderText.begin());
  header.NodeCapacity = DecodeLongint(in + 73);
  header.Skipped = in[81];
  header.HeaderPosition = DecodeLongint(in + 82);
  return header;
}

OldNode DecodeOldNode(const uint8_t* in) {
  OldNode node;
  node.Child = in[0] | (in[1] << 8) | ((in[2] & 1) << 16);
  node.LetterCode = (in[2] >> 1) & 31;
  node.LastSibling = (in[2] & 0x40) != 0;
  node.EndOfWord = (in[2] & 0x80) != 0;
  return node;
}

OldNode OldSectionNodes::ReadOldNode(int32_t n) const {
  if (n < 1 || n > count_) return kNoNode;
  return DecodeOldNode(bytes_.data() + size_t{3} * static_cast<size_t>(n - 1));
}

// The open file and its sections, shared with a walk in progress.
struct OldDictionaryReader::Image {
  std::unique_ptr<File> file;
  int32_t Size = 0;  // the bytes taken as the file: at most INT32_MAX
  std::vector<OldDictionary> Sections;  // list order: last section first
};

namespace {

// Reads everything asked for, continuing short reads; false when the read
// fails or the file ends first.
bool ReadFully(File* file, uint64_t offset, size_t n, uint8_t* out,
               size_t* have) {
  *have = 0;
  while (*have < n) {
    size_t got = 0;
    if (!file->Read(offset + *have, n - *have, out + *have, &got).ok()) {
      return false;
    }
    if (got == 0) return false;
    *have += std::min(got, n - *have);
  }
  return true;
}

// Sequential reads of header bytes through a window of the file.
class HeaderWindow {
 public:
  explicit HeaderWindow(File* file) : file_(file) {}

  // The 86 bytes at position, or null when they cannot be read.
  const uint8_t* At(int32_t position, int32_t size) {
    if (position < start_ || position + kOldHeaderSize > start_ + length_) {
      const size_t want = static_cast<size_t>(
          std::min<int64_t>(kWindow, int64_t{size} - position));
      size_t have = 0;
      ReadFully(file_, static_cast<uint64_t>(position), want, bytes_.data(),
                &have);
      start_ = position;
      length_ = static_cast<int32_t>(have);
      if (length_ < kOldHeaderSize) return nullptr;
    }
    return bytes_.data() + (position - start_);
  }

 private:
  // Real files hold a few sections, each far longer than this: a window
  // holds one header, or several of a file of short sections.
  static constexpr int32_t kWindow = 4096;
  File* file_;
  std::array<uint8_t, kWindow> bytes_;
  int32_t start_ = 0;
  int32_t length_ = 0;
};

// Finds the sections, in file order, and appends them to sections (when
// not null); returns how many there are. A header that cannot be read ends
// the file there.
int64_t LoadSections(File* file, int32_t size,
                     std::vector<OldDictionary>* sections,
                     OldDictionaryDamage* damage) {
  HeaderWindow window(file);
  int64_t count = 0;
  int32_t position = 0;
  for (;;) {
    // Only reached for the first section or with 7 bytes or more left.
    const uint8_t* bytes =
        size - position < kOldHeaderSize ? nullptr : window.At(position, size);
    if (bytes == nullptr) {
      if (size - position >= kOldHeaderSize) damage->ReadIncomplete = true;
      ++damage->DroppedSections;
      return count;
    }
    const OldHeader header = DecodeOldHeader(bytes);
    OldDictionary section;
    section.Start = position;
    section.NodeBase = Add32(position, kOldNodeBaseOffset);
    section.NodeCapacity = header.NodeCapacity;
    section.HeaderPosition = header.HeaderPosition;
    section.Skipped = header.Skipped;
    const int32_t capacity = header.NodeCapacity;
    const int32_t slots_in_file = (size - position - kOldHeaderSize) / 3;
    section.NodesPresent = std::clamp(capacity, 0, slots_in_file);
    ++count;
    if (sections != nullptr) sections->push_back(section);
    if (capacity < 0 || capacity > slots_in_file) {
      // Where a next section would start is unknown (or lies before this
      // one): this is the last.
      ++damage->CutSections;
      return count;
    }
    // The format's rule (NodeBase + 10 + 3 * NodeCapacity against the size):
    // a next section only when 7 bytes follow. The section lies whole in the
    // file, so none of this wraps.
    const int32_t end_test =
        Add32(Add32(section.NodeBase, kOldNodeSize + kOldMinTrailingSection),
              Mul32(3, capacity));
    if (end_test > size) return count;
    position = Add32(section.NodeBase, Mul32(3, Add32(capacity, 1)));
  }
}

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

  // False when the work bound stopped the walk.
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
    reads_from_ = work_left;
    for (;;) {
      // n is on no open list and lies in the section. One test serves the
      // work bound and the sink's question whether to stop.
      if (work_left == ask_at) [[unlikely]] {
        counters_->work_left = work_left;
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
        if (!Report(depth, Letter(flags))) {
          counters_->work_left = work_left;
          return false;
        }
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

  // Reports the path's letters followed by letter; false, with nothing
  // reported, at the word bound.
  bool Report(size_t depth, char letter) {
    if (counters_->words_left == 0) [[unlikely]] {
      counters_->limits->WordBoundReached = true;
      return false;
    }
    --counters_->words_left;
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
    return true;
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

OldDictionaryReader::OldDictionaryReader(Env* env) : env_(env) {}
OldDictionaryReader::~OldDictionaryReader() = default;

void OldDictionaryReader::InitOldDictionaryReader(ExitChain* exits) {
  image_.reset();
  damage_ = OldDictionaryDamage();
  limits_ = OldWalkLimits();
  if (exits != nullptr) exits->Register([this] { OldDictionaryExitHandler(); });
}

bool OldDictionaryReader::OpenOldDictionary(const std::string& path,
                                            Status* error) {
  auto image = std::make_shared<Image>();
  Status opened = env_->OpenReadOnly(path, &image->file);
  if (!opened.ok()) {
    if (error != nullptr) *error = opened;
    return false;
  }

  OldDictionaryDamage damage;
  uint64_t size = 0;
  if (!image->file->GetSize(&size).ok()) {
    damage.ReadIncomplete = true;
    size = 0;
  }
  constexpr uint64_t kMaxSize = std::numeric_limits<int32_t>::max();
  if (size > kMaxSize) {
    damage.ReadIncomplete = true;
    size = kMaxSize;
  }
  image->Size = static_cast<int32_t>(size);
  // A first pass counts the sections, so that the list takes no more room
  // than they need.
  OldDictionaryDamage first_pass;
  image->Sections.reserve(static_cast<size_t>(
      LoadSections(image->file.get(), image->Size, nullptr, &first_pass)));
  LoadSections(image->file.get(), image->Size, &image->Sections, &damage);
  std::reverse(image->Sections.begin(), image->Sections.end());
  image_ = std::move(image);
  damage_ = damage;
  limits_ = OldWalkLimits();
  if (error != nullptr) *error = Status::OK();
  return true;
}

bool OldDictionaryReader::ReadOldHeader(const OldDictionary& section,
                                        OldHeader* header) {
  *header = OldHeader();
  if (image_ == nullptr) return false;
  uint8_t bytes[kOldHeaderSize];
  size_t have = 0;
  if (int64_t{section.Start} + kOldHeaderSize > image_->Size ||
      section.Start < 0 ||
      !ReadFully(image_->file.get(), static_cast<uint64_t>(section.Start),
                 kOldHeaderSize, bytes, &have)) {
    return false;
  }
  *header = DecodeOldHeader(bytes);
  return true;
}

bool OldDictionaryReader::LoadOldSection(const OldDictionary& section,
                                         OldSectionNodes* nodes) {
  nodes->bytes_.clear();
  nodes->count_ = 0;
  if (image_ == nullptr) return section.NodesPresent <= 0;
  return LoadFrom(*image_, section, nodes);
}

int64_t OldDictionaryReader::NodesRead(const Image& image,
                                       const OldDictionary& section) {
  if (section.NodesPresent <= 0) return 0;
  // Node 1 lies at NodeBase + 3; nothing is read past the file's size.
  const int64_t first = int64_t{section.NodeBase} + kOldNodeSize;
  const int64_t room = int64_t{image.Size} - first;
  if (first < 0) return 0;
  return std::min<int64_t>(section.NodesPresent,
                           std::max<int64_t>(room, 0) / 3);
}

bool OldDictionaryReader::LoadFrom(const Image& image,
                                   const OldDictionary& section,
                                   OldSectionNodes* nodes) {
  nodes->bytes_.clear();
  nodes->count_ = 0;
  if (section.NodesPresent <= 0) return true;
  const int64_t first = int64_t{section.NodeBase} + kOldNodeSize;
  const int64_t count = NodesRead(image, section);
  if (count <= 0) return false;
  nodes->bytes_.resize(static_cast<size_t>(count) * 3);
  size_t have = 0;
  const bool whole =
      ReadFully(image.file.get(), static_cast<uint64_t>(first),
                nodes->bytes_.size(), nodes->bytes_.data(), &have);
  nodes->count_ = static_cast<int32_t>(have / 3);
  nodes->bytes_.resize(static_cast<size_t>(nodes->count_) * 3);
  return whole && count == section.NodesPresent;
}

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

void OldDictionaryReader::WalkOldSection(const OldSectionNodes& nodes,
                                         OldWordSink* sink, int64_t work_bound,
                                         OldSectionWalk* walk) {
  OldDictionaryDamage damage;
  OldWalkLimits limits;
  WalkCounters counters{&damage, &limits, std::max<int64_t>(work_bound, 0)};
  counters.AskNext();
  SectionWalk(nodes.bytes_.data(), nodes.count_, sink, &counters).Run();
  walk->Words = std::numeric_limits<int64_t>::max() - counters.words_left;
  walk->NodeReads = limits.NodeReads;
  walk->WorkBoundReached = limits.WorkBoundReached;
  walk->LongWords = limits.LongWords;
  walk->BadChildren = damage.BadChildren;
  walk->LoopingChildren = damage.LoopingChildren;
  walk->UnendedLists = damage.UnendedLists;
}

void OldDictionaryReader::ForEachOldWord(OldWordSink* sink, int64_t work_bound,
                                         OldWalkAhead* ahead) {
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
  for (const OldDictionary& section : image->Sections) {
    if (section.Skipped != 0) continue;
    most = std::max(most, NodesRead(*image, section));
    nodes_walked += NodesRead(*image, section);
  }
  counters.words_left = nodes_walked;
  limits_.WordBound = nodes_walked;
  OldSectionNodes nodes;
  nodes.bytes_.reserve(static_cast<size_t>(most) * 3);
  for (size_t i = 0; i < image->Sections.size(); ++i) {
    const OldDictionary& section = image->Sections[i];
    if (section.Skipped != 0) continue;
    OldWalkAhead::Section taken;
    if (ahead != nullptr) {
      taken = ahead->Take(i, counters.work_left, counters.words_left);
    }
    const OldSectionNodes* walked = &nodes;
    switch (taken.Result) {
      case OldWalkAhead::Section::kNotAhead:
        // A section that cannot be read ends the walk, so that the words
        // reported are those of the file up to the failed read.
        if (!LoadFrom(*image, section, &nodes)) {
          damage_.ReadIncomplete = true;
          return;
        }
        break;
      case OldWalkAhead::Section::kReadFailed:
        damage_.ReadIncomplete = true;
        return;
      case OldWalkAhead::Section::kRead:
        walked = taken.Nodes;
        break;
      case OldWalkAhead::Section::kWalked: {
        const OldSectionWalk& walk = taken.Walk;
        limits_.NodeReads += walk.NodeReads;
        limits_.LongWords += walk.LongWords;
        damage_.BadChildren += walk.BadChildren;
        damage_.LoopingChildren += walk.LoopingChildren;
        damage_.UnendedLists += walk.UnendedLists;
        counters.work_left -= walk.NodeReads;
        counters.words_left -= walk.Words;
        counters.AskNext();
        continue;
      }
    }
    if (!SectionWalk(walked->bytes_.data(), walked->count_, sink, &counters)
             .Run()) {
      return;
    }
  }
}

void OldDictionaryReader::CloseOldDictionary() { image_.reset(); }

void OldDictionaryReader::OldDictionaryExitHandler() { CloseOldDictionary(); }

const std::vector<OldDictionary>& OldDictionaryReader::Sections() const {
  static const std::vector<OldDictionary> kNone;
  return image_ == nullptr ? kNone : image_->Sections;
}

}  // namespace lxv
