// Loading of older-format dictionaries and the depth-first walk of their
// words. The whole file is read once at open; nodes are served from memory.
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
  std::copy(in, in + kOldHeaderSize, header.Raw.begin());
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

// The file's contents and its sections, shared with a walk in progress.
struct OldDictionaryReader::Image {
  std::vector<uint8_t> Bytes;
  std::vector<OldDictionary> Sections;  // list order: last section first
};

namespace {

// Splits the contents into sections, in file order.
void LoadSections(const std::vector<uint8_t>& bytes,
                  std::vector<OldDictionary>* sections,
                  OldDictionaryDamage* damage) {
  // At most INT32_MAX bytes, so every position fits a longint.
  const int32_t size = static_cast<int32_t>(bytes.size());
  int32_t position = 0;
  for (;;) {
    // Only reached for the first section or with 7 bytes or more left.
    if (size - position < kOldHeaderSize) {
      ++damage->DroppedSections;
      return;
    }
    OldDictionary section;
    section.Header = DecodeOldHeader(bytes.data() + position);
    section.NodeBase = Add32(position, kOldNodeBaseOffset);
    const int32_t capacity = section.Header.NodeCapacity;
    const int32_t slots_in_file = (size - position - kOldHeaderSize) / 3;
    section.NodesPresent = std::clamp(capacity, 0, slots_in_file);
    sections->push_back(section);
    if (capacity < 0 || capacity > slots_in_file) {
      // Where a next section would start is unknown (or lies before this
      // one): this is the last.
      ++damage->CutSections;
      return;
    }
    // The format's rule (NodeBase + 10 + 3 * NodeCapacity against the size):
    // a next section only when 7 bytes follow. The section lies whole in the
    // file, so none of this wraps.
    const int32_t end_test =
        Add32(Add32(section.NodeBase, kOldNodeSize + kOldMinTrailingSection),
              Mul32(3, capacity));
    if (end_test > size) return;
    position = Add32(section.NodeBase, Mul32(3, Add32(capacity, 1)));
  }
}

// One section's walk: the word buffer and, per level, where its list began
// and the node it has reached.
class SectionWalk {
 public:
  SectionWalk(const std::vector<uint8_t>& bytes, const OldDictionary& section,
              const WordVisitor& visitor, OldDictionaryDamage* damage)
      : nodes_(bytes.data() + section.NodeBase),
        present_(section.NodesPresent),
        visitor_(visitor),
        damage_(damage),
        budget_(kOldWalkBaseBudget +
                kOldWalkBudgetPerNode * int64_t{section.NodesPresent}) {
    word_.reserve(kMaxOldWordLength);
  }

  void Run() {
    if (present_ == 0) return;
    WalkSiblingList(1);
    if (exhausted_) ++damage_->ExhaustedSections;
  }

 private:
  // Walks the list starting at node first below the letters in word_.
  void WalkSiblingList(int32_t first) {
    const size_t depth = word_.size();
    first_[depth] = first;
    for (int32_t n = first;; ++n) {
      if (n > present_) {
        ++damage_->UnendedLists;
        return;
      }
      if (budget_ == 0) {
        exhausted_ = true;
        return;
      }
      --budget_;
      reached_[depth] = n;
      const OldNode node = DecodeOldNode(nodes_ + 3 * static_cast<size_t>(n));
      const char letter = static_cast<char>(kOldAlphabet[node.LetterCode]);
      if (node.EndOfWord && depth > 0) {
        word_.push_back(letter);
        visitor_(word_);
        word_.pop_back();
      }
      const int32_t child = node.Child;
      if (child != 0 && child != kOldNoChildMark) {
        if (child > present_) {
          ++damage_->BadChildren;
        } else if (OnPath(child, depth)) {
          ++damage_->LoopingChildren;
        } else if (depth + 1 >= kMaxOldWordLength) {
          ++damage_->LongPaths;
        } else {
          word_.push_back(letter);
          WalkSiblingList(child);
          word_.pop_back();
          if (exhausted_) return;
        }
      }
      if (node.LastSibling) return;
    }
  }

  // True when a list starting at node lies back on the path: walking it
  // would come to a node already on the path (lists run forward).
  bool OnPath(int32_t node, size_t depth) const {
    for (size_t i = 0; i <= depth; ++i) {
      if (first_[i] <= node && node <= reached_[i]) return true;
    }
    return false;
  }

  const uint8_t* nodes_;  // the notional node 0
  const int32_t present_;
  const WordVisitor& visitor_;
  OldDictionaryDamage* damage_;
  int64_t budget_;
  bool exhausted_ = false;
  std::string word_;
  std::array<int32_t, kMaxOldWordLength> first_{};
  std::array<int32_t, kMaxOldWordLength> reached_{};
};

}  // namespace

OldDictionaryReader::OldDictionaryReader(Env* env) : env_(env) {}
OldDictionaryReader::~OldDictionaryReader() = default;

void OldDictionaryReader::InitOldDictionaryReader(ExitChain* exits) {
  image_.reset();
  damage_ = OldDictionaryDamage();
  if (exits != nullptr) exits->Register([this] { OldDictionaryExitHandler(); });
}

bool OldDictionaryReader::OpenOldDictionary(const std::string& path) {
  std::unique_ptr<File> file;
  if (!env_->OpenReadOnly(path, &file).ok()) return false;

  OldDictionaryDamage damage;
  auto image = std::make_shared<Image>();
  uint64_t size = 0;
  if (!file->GetSize(&size).ok()) {
    damage.ReadIncomplete = true;
    size = 0;
  }
  constexpr uint64_t kMaxSize = std::numeric_limits<int32_t>::max();
  if (size > kMaxSize) {
    damage.ReadIncomplete = true;
    size = kMaxSize;
  }
  image->Bytes.resize(size);
  size_t have = 0;
  while (have < size) {
    size_t got = 0;
    if (!file->Read(have, size - have, image->Bytes.data() + have, &got).ok()) {
      damage.ReadIncomplete = true;
      break;
    }
    if (got == 0) break;  // the file is shorter than it was
    have += std::min<size_t>(got, size - have);
  }
  image->Bytes.resize(have);
  file->Close();

  LoadSections(image->Bytes, &image->Sections, &damage);
  std::reverse(image->Sections.begin(), image->Sections.end());
  image_ = std::move(image);
  damage_ = damage;
  return true;
}

OldNode OldDictionaryReader::ReadOldNode(const OldDictionary& section,
                                         int32_t n) const {
  if (image_ == nullptr || n < 1 || n > section.NodesPresent) return kNoNode;
  const int64_t position = int64_t{section.NodeBase} + int64_t{3} * n;
  if (position < 0 ||
      position + kOldNodeSize > static_cast<int64_t>(image_->Bytes.size())) {
    return kNoNode;
  }
  return DecodeOldNode(image_->Bytes.data() + position);
}

void OldDictionaryReader::ForEachOldWord(const WordVisitor& visitor) {
  damage_.BadChildren = 0;
  damage_.LoopingChildren = 0;
  damage_.UnendedLists = 0;
  damage_.LongPaths = 0;
  damage_.ExhaustedSections = 0;
  // Holds the contents even if the visitor breaks the rule and closes.
  const std::shared_ptr<const Image> image = image_;
  if (image == nullptr) return;
  for (const OldDictionary& section : image->Sections) {
    if (section.Header.Skipped != 0) continue;
    SectionWalk(image->Bytes, section, visitor, &damage_).Run();
  }
}

void OldDictionaryReader::CloseOldDictionary() { image_.reset(); }

void OldDictionaryReader::OldDictionaryExitHandler() { CloseOldDictionary(); }

const std::vector<OldDictionary>& OldDictionaryReader::Sections() const {
  static const std::vector<OldDictionary> kNone;
  return image_ == nullptr ? kNone : image_->Sections;
}

}  // namespace lxv
