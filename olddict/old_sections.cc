// Opening an older-format dictionary: the section headers found in passes
// over a small window, a section's nodes read when the walk comes to it,
// and the decoding of headers and nodes.
#include <algorithm>
#include <limits>
#include <utility>

#include "olddict/old_dictionary.h"
#include "olddict/reader_state.h"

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
                     std::vector<OldSection>* sections,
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
    OldSection section;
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

bool OldDictionaryReader::ReadOldHeader(const OldSection& section,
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

bool OldDictionaryReader::LoadOldSection(const OldSection& section,
                                         OldSectionNodes* nodes) {
  nodes->bytes_.clear();
  nodes->count_ = 0;
  if (image_ == nullptr) return section.NodesPresent <= 0;
  return LoadFrom(*image_, section, nodes);
}

int64_t OldDictionaryReader::NodesRead(const Image& image,
                                       const OldSection& section) {
  if (section.NodesPresent <= 0) return 0;
  // Node 1 lies at NodeBase + 3; nothing is read past the file's size.
  const int64_t first = int64_t{section.NodeBase} + kOldNodeSize;
  const int64_t room = int64_t{image.Size} - first;
  if (first < 0) return 0;
  return std::min<int64_t>(section.NodesPresent,
                           std::max<int64_t>(room, 0) / 3);
}

bool OldDictionaryReader::LoadFrom(const Image& image,
                                   const OldSection& section,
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

void OldDictionaryReader::CloseOldDictionary() { image_.reset(); }

void OldDictionaryReader::OldDictionaryExitHandler() { CloseOldDictionary(); }

const std::vector<OldSection>& OldDictionaryReader::Sections() const {
  static const std::vector<OldSection> kNone;
  return image_ == nullptr ? kNone : image_->Sections;
}

}  // namespace lxv
