// Writing, reading and searching the suggestion file.
#include "lxvdict/suggestion_file.h"

#include <unistd.h>

#include <algorithm>
#include <array>
#include <cctype>
#include <cmath>
#include <cstring>
#include <map>

#include "dictionary/format.h"
#include "dictionary/main_builder.h"
#include "lxvdict/lxvdict.h"
#include "lxvdict/sounds_like.h"
#include "platform/replace_file.h"

namespace lxv {
namespace {

constexpr char kMagic[8] = {'L', 'X', 'V', 'S', 'U', 'G', '2', '\x1A'};
constexpr size_t kRecordBytes = 8;
constexpr size_t kMaxKey = 30;

void PutLittle(uint64_t v, int bytes, std::string* out) {
  for (int i = 0; i < bytes; ++i) {
    out->push_back(static_cast<char>(v >> (8 * i)));
  }
}

uint64_t GetLittle(const char* p, int bytes) {
  uint64_t v = 0;
  for (int i = bytes - 1; i >= 0; --i) v = v << 8 | static_cast<uint8_t>(p[i]);
  return v;
}

// FNV-1a, 64 bits.
uint64_t Fnv1a(std::string_view bytes) {
  uint64_t h = 14695981039346656037ull;
  for (char c : bytes) {
    h ^= static_cast<uint8_t>(c);
    h *= 1099511628211ull;
  }
  return h;
}

// The frequency byte of a count: 16 steps a power of ten, 0 for none.
uint8_t FrequencyOf(uint64_t count) {
  if (count == 0) return 0;
  const double v =
      std::round(16.0 * std::log10(1.0 + static_cast<double>(count)));
  return static_cast<uint8_t>(std::clamp(v, 1.0, 255.0));
}

}  // namespace

std::string SuggestionFilePath(const std::string& main_path) {
  size_t name = main_path.find_last_of("/\\:");
  name = name == std::string::npos ? 0 : name + 1;
  const size_t dot = main_path.rfind('.');
  const std::string stem = dot != std::string::npos && dot > name
                               ? main_path.substr(0, dot)
                               : main_path;
  const bool lower = !main_path.empty() && main_path.size() > name &&
                     std::islower(static_cast<unsigned char>(main_path.back()));
  return stem + (lower ? ".sug" : ".SUG");
}

uint64_t HashMainDictionary(std::string_view bytes) { return Fnv1a(bytes); }

bool AddWordCount(std::string_view line, const UpcaseTable& upcase,
                  WordCounts* counts) {
  const size_t space = line.find_last_of(" \t");
  if (space == std::string_view::npos || space == 0) return false;
  const std::string_view digits = line.substr(space + 1);
  if (digits.empty() || digits.size() > 18) return false;
  uint64_t n = 0;
  for (char c : digits) {
    if (c < '0' || c > '9') return false;
    n = n * 10 + static_cast<uint64_t>(c - '0');
  }
  std::string_view word = line.substr(0, space);
  while (!word.empty() && (word.back() == ' ' || word.back() == '\t')) {
    word.remove_suffix(1);
  }
  std::string cp437;
  if (word.empty() || Utf8ToCp437(word, &cp437) != TextError::kOk) {
    return false;
  }
  (*counts)[UpcaseString(upcase, cp437)] += n;
  return true;
}

Status ReadWholeFile(Env* env, const std::string& path, uint64_t max_size,
                     std::string* bytes) {
  std::unique_ptr<File> file;
  Status s = env->OpenReadOnly(path, &file);
  if (!s.ok()) return s;
  return ReadWholeFile(file.get(), path, max_size, bytes);
}

Status ReadWholeFile(File* file, const std::string& path, uint64_t max_size,
                     std::string* bytes) {
  uint64_t size = 0;
  Status s = file->GetSize(&size);
  if (!s.ok()) return s;
  if (size > max_size) {
    return Status::InvalidArgument(path + " is larger than " +
                                   std::to_string(max_size) + " bytes");
  }
  bytes->assign(static_cast<size_t>(size), '\0');
  size_t have = 0;
  while (have < bytes->size()) {
    size_t got = 0;
    s = file->Read(have, bytes->size() - have,
                   reinterpret_cast<uint8_t*>(bytes->data()) + have, &got);
    if (!s.ok()) return s;
    if (got == 0) break;
    have += got;
  }
  bytes->resize(have);
  return file->Close();
}

std::string MakeSuggestionFile(const std::vector<std::string>& words,
                               const UpcaseTable& upcase,
                               const WordCounts& counts,
                               std::string_view main_bytes) {
  struct Entry {
    std::vector<std::string> Forms;  // with a capital, in order met
    bool Lower = false;
  };
  std::map<std::string, Entry> by_key;
  std::array<bool, 256> is_capital{};
  for (int b = 0; b < 256; ++b) {
    if (upcase[b] != b) is_capital[upcase[b]] = true;
  }
  for (const std::string& w : words) {
    if (w.empty() || w.size() > kMaxKey) continue;
    const std::string key = UpcaseString(upcase, w);
    Entry& e = by_key[key];
    // A form has a capital when a byte of it is an upper-case letter: one
    // that another byte upper-cases to.
    const bool capital = std::any_of(w.begin(), w.end(), [&](char c) {
      return is_capital[static_cast<uint8_t>(c)];
    });
    if (!capital) {
      e.Lower = true;
    } else if (std::find(e.Forms.begin(), e.Forms.end(), w) == e.Forms.end() &&
               e.Forms.size() < 255) {
      e.Forms.push_back(w);
    }
  }
  // "'S" forms of a word the list holds are left out, as the main
  // dictionary leaves them out: lookup knows them through their stem.
  for (auto it = by_key.begin(); it != by_key.end();) {
    const std::string& k = it->first;
    if (k.size() >= 3 && k.compare(k.size() - 2, 2, "'S") == 0 &&
        by_key.count(k.substr(0, k.size() - 2)) != 0) {
      it = by_key.erase(it);
    } else {
      ++it;
    }
  }

  const uint32_t n = static_cast<uint32_t>(by_key.size());
  std::string records, pool;
  std::vector<std::pair<std::string, uint32_t>> sounds;
  sounds.reserve(n);
  uint32_t number = 0;
  for (const auto& [key, e] : by_key) {
    PutLittle(pool.size(), 4, &records);
    records.push_back(static_cast<char>(key.size()));
    records.push_back(static_cast<char>(e.Forms.size()));
    auto count = counts.find(key);
    records.push_back(static_cast<char>(
        FrequencyOf(count == counts.end() ? 0 : count->second)));
    records.push_back(static_cast<char>(e.Lower ? 1 : 0));
    pool += key;
    for (const std::string& f : e.Forms) pool += f;
    std::string sk = SoundsLikeKey(key);
    if (sk.size() > kMaxKey) sk.resize(kMaxKey);
    pool.push_back(static_cast<char>(sk.size()));
    pool += sk;
    sounds.emplace_back(std::move(sk), number++);
  }
  std::sort(sounds.begin(), sounds.end());
  std::vector<std::string> keys;
  for (const auto& s : sounds) {
    if (s.first.size() >= 2 && (keys.empty() || keys.back() != s.first)) {
      keys.push_back(s.first);
    }
  }
  BuiltMainDictionary key_trie;
  if (!BuildMainDictionary(std::move(keys), kMaxMainNodes, &key_trie).ok()) {
    key_trie.Bytes.clear();
  }

  std::string out(kMagic, sizeof kMagic);
  PutLittle(main_bytes.size(), 8, &out);
  PutLittle(HashMainDictionary(main_bytes), 8, &out);
  PutLittle(n, 4, &out);
  PutLittle(pool.size(), 4, &out);
  PutLittle(key_trie.Bytes.size(), 4, &out);
  PutLittle(0, 4, &out);
  out += records;
  for (const auto& s : sounds) PutLittle(s.second, 4, &out);
  out += pool;
  out += key_trie.Bytes;
  return out;
}

namespace {

// A file of the suggestion file's name that is not one of ours (of any
// version) is the user's, and is left alone.
Status CheckOursOrMissing(Env* env, const std::string& path) {
  FileInfo info;
  if (env->GetFileInfo(path, &info).IsNotFound()) return Status::OK();
  std::unique_ptr<File> file;
  Status s = env->OpenReadOnly(path, &file);
  if (!s.ok()) return s;
  char start[6] = {};
  size_t got = 0;
  s = file->Read(0, sizeof start, reinterpret_cast<uint8_t*>(start), &got);
  if (!s.ok()) return s;
  if (got != sizeof start || std::memcmp(start, kMagic, sizeof start) != 0) {
    return Status::InvalidArgument(
        "a file of that name is there that is no suggestion file; it is "
        "left as it is");
  }
  return Status::OK();
}

}  // namespace

Status WriteSuggestionFile(Env* env, const UpcaseTable& upcase,
                           const std::string& main_path,
                           const std::vector<std::string>& words,
                           std::string_view main_bytes,
                           const std::string& frequency_path,
                           SuggestionFileSummary* summary) {
  *summary = SuggestionFileSummary();
  summary->Path = SuggestionFilePath(main_path);
  WordCounts counts;
  if (!frequency_path.empty()) {
    std::string text;
    Status s = ReadWholeFile(env, frequency_path, uint64_t{1} << 30, &text);
    if (!s.ok()) {
      return Status::IOError("cannot read the frequency list " +
                             frequency_path + ": " + s.ToString());
    }
    size_t at = 0;
    while (at < text.size()) {
      size_t end = text.find('\n', at);
      if (end == std::string::npos) end = text.size();
      std::string_view line(text.data() + at, end - at);
      if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
      AddWordCount(line, upcase, &counts);
      at = end + 1;
    }
  }
  Status s = CheckOursOrMissing(env, summary->Path);
  if (!s.ok()) return s;
  const std::string bytes =
      MakeSuggestionFile(words, upcase, counts, main_bytes);
  SuggestionIndex index;
  s = index.Load(bytes, main_bytes, upcase);
  if (!s.ok()) return s;  // cannot happen: a file of ours that we cannot read
  summary->Words = index.size();
  for (uint32_t w = 0; w < index.size(); ++w) {
    if (index.FormCount(w) > 0) ++summary->WithCapital;
    if (index.Frequency(w) > 0) ++summary->WithFrequency;
  }
  return ReplaceFileContents(env, summary->Path,
                             reinterpret_cast<const uint8_t*>(bytes.data()),
                             bytes.size());
}

std::string InstalledFrequencyList() {
  char self[4096];
  const ssize_t n = readlink("/proc/self/exe", self, sizeof self - 1);
  if (n <= 0) return "";
  std::string path(self, static_cast<size_t>(n));
  const size_t slash = path.rfind('/');
  if (slash == std::string::npos) return "";
  path = path.substr(0, slash) + "/../share/lexivore/word-frequencies.txt";
  return access(path.c_str(), R_OK) == 0 ? path : "";
}

Status SuggestionIndex::Load(std::string bytes, std::string_view main_bytes,
                             const UpcaseTable& upcase) {
  *this = SuggestionIndex();
  if (bytes.size() < kHeaderBytes ||
      std::memcmp(bytes.data(), kMagic, sizeof kMagic) != 0) {
    return Status::Corruption("it is no suggestion file of this version");
  }
  const char* p = bytes.data();
  if (GetLittle(p + 8, 8) != main_bytes.size() ||
      GetLittle(p + 16, 8) != HashMainDictionary(main_bytes)) {
    return Status::InvalidArgument("it was made for another main dictionary");
  }
  const uint64_t n = GetLittle(p + 24, 4);
  const uint64_t pool_size = GetLittle(p + 28, 4);
  const uint64_t trie_size = GetLittle(p + 32, 4);
  const uint64_t pool = kHeaderBytes + 12 * n;
  if (pool + pool_size + trie_size != bytes.size()) {
    return Status::Corruption("its sizes do not add up");
  }
  // Every entry must lie in the Pool, and every sounds-like number name a
  // word: a damaged file is refused here, never read out of bounds later.
  for (uint64_t w = 0; w < n; ++w) {
    const char* r = p + kHeaderBytes + kRecordBytes * w;
    const uint64_t at = GetLittle(r, 4);
    const uint64_t length = static_cast<uint8_t>(r[4]);
    const uint64_t forms = static_cast<uint8_t>(r[5]);
    const uint64_t end = at + length * (1 + forms);
    if (length == 0 || length > kMaxKey || end >= pool_size ||
        end + 1 + static_cast<uint8_t>(p[pool + end]) > pool_size) {
      return Status::Corruption("word " + std::to_string(w + 1) +
                                " lies outside the file");
    }
  }
  for (uint64_t k = 0; k < n; ++k) {
    if (GetLittle(p + kHeaderBytes + kRecordBytes * n + 4 * k, 4) >= n) {
      return Status::Corruption("its sounds-like order names no word");
    }
  }
  bytes_ = std::move(bytes);
  count_ = static_cast<uint32_t>(n);
  pool_ = static_cast<size_t>(pool);
  pool_size_ = static_cast<size_t>(pool_size);
  const char* problem = WordsProblem(upcase);
  if (problem != nullptr) {
    *this = SuggestionIndex();
    return Status::Corruption(problem);
  }
  size_t slots = 16;
  while (slots < 2 * static_cast<size_t>(count_)) slots *= 2;
  keys_.assign(slots, KeySlot());
  // SoundsOrder is in order of (SoundsKey, number), so that the words of a
  // key are one range of it, and names every word once.
  uint32_t begin = 0;
  for (uint32_t k = 1; k <= count_; ++k) {
    if (k < count_) {
      const uint32_t a = SoundsWord(k - 1), b = SoundsWord(k);
      const int c = SoundsKey(a).compare(SoundsKey(b));
      if (c > 0 || (c == 0 && a >= b)) {
        *this = SuggestionIndex();
        return Status::Corruption("its sounds-like order is out of order");
      }
      if (c == 0) continue;
    }
    const std::string_view key = SoundsKey(SoundsWord(begin));
    for (size_t h = Fnv1a(key) & (slots - 1);; h = (h + 1) & (slots - 1)) {
      if (keys_[h].End == 0) {
        keys_[h] = KeySlot{begin, k};
        break;
      }
    }
    begin = k;
  }
  return Status::OK();
}

const char* SuggestionIndex::WordsProblem(const UpcaseTable& upcase) const {
  std::array<bool, 256> capital{};
  for (int c = 0; c < 256; ++c) {
    capital[c] = InCodeAlphabet(static_cast<uint8_t>(c)) && upcase[c] == c;
  }
  for (uint32_t w = 0; w < count_; ++w) {
    const std::string_view key = Key(w);
    if (w > 0 && Key(w - 1).compare(key) >= 0) {
      return "its words are out of order";
    }
    for (char c : key) {
      if (!capital[static_cast<uint8_t>(c)]) {
        return "a word is not in capitals of the dictionary alphabet";
      }
    }
    for (int k = 0; k < FormCount(w); ++k) {
      const std::string_view form = Form(w, k);
      for (size_t i = 0; i < form.size(); ++i) {
        if (upcase[static_cast<uint8_t>(form[i])] !=
            static_cast<uint8_t>(key[i])) {
          return "a word's form is another word";
        }
      }
    }
  }
  return nullptr;
}

std::string_view SuggestionIndex::KeyTrie() const {
  if (bytes_.empty()) return {};
  return std::string_view(bytes_).substr(pool_ + pool_size_);
}

uint32_t SuggestionIndex::PoolOffset(uint32_t word) const {
  return static_cast<uint32_t>(
      GetLittle(reinterpret_cast<const char*>(Record(word)), 4));
}

std::string_view SuggestionIndex::Key(uint32_t word) const {
  return std::string_view(bytes_.data() + pool_ + PoolOffset(word),
                          Record(word)[4]);
}

std::string_view SuggestionIndex::Form(uint32_t word, int k) const {
  const size_t length = Record(word)[4];
  return std::string_view(
      bytes_.data() + pool_ + PoolOffset(word) + length * (1 + k), length);
}

std::string_view SuggestionIndex::SoundsKey(uint32_t word) const {
  const size_t length = Record(word)[4];
  const char* at =
      bytes_.data() + pool_ + PoolOffset(word) + length * (1 + Record(word)[5]);
  return std::string_view(at + 1, static_cast<uint8_t>(*at));
}

int64_t SuggestionIndex::Find(std::string_view upper) const {
  uint32_t lo = 0, hi = count_;
  while (lo < hi) {
    const uint32_t mid = lo + (hi - lo) / 2;
    const int c = Key(mid).compare(upper);
    if (c == 0) return mid;
    if (c < 0) {
      lo = mid + 1;
    } else {
      hi = mid;
    }
  }
  return -1;
}

uint32_t SuggestionIndex::SoundsWord(uint32_t position) const {
  return static_cast<uint32_t>(GetLittle(bytes_.data() + kHeaderBytes +
                                             kRecordBytes * count_ +
                                             4 * static_cast<size_t>(position),
                                         4));
}

void SuggestionIndex::SoundsRange(std::string_view key, uint32_t* begin,
                                  uint32_t* end) const {
  *begin = *end = 0;
  if (keys_.empty()) return;
  const size_t mask = keys_.size() - 1;
  for (size_t h = Fnv1a(key) & mask;; h = (h + 1) & mask) {
    const KeySlot& slot = keys_[h];
    if (slot.End == 0) return;
    if (SoundsKey(SoundsWord(slot.Begin)) == key) {
      *begin = slot.Begin;
      *end = slot.End;
      return;
    }
  }
}

}  // namespace lxv
