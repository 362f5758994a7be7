// Lines of text read in chunks, with memory bounded for any line length:
// whole lines up to a bound (LineReader), or lines of any length in pieces
// (PieceReader).
#ifndef LXV_LXVDICT_LINE_READER_H_
#define LXV_LXVDICT_LINE_READER_H_

#include <bit>
#include <cstdint>
#include <cstring>
#include <functional>
#include <string>
#include <string_view>

#include "platform/status.h"

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace lxv {

// The longest line taken whole; longer ones are given cut.
constexpr size_t kMaxLineBytes = 64 * 1024;
constexpr size_t kReadChunk = 64 * 1024;

using ChunkReader = std::function<Status(char*, size_t, size_t*)>;

// The input read a chunk at a time onto the end of a buffer. The bytes
// held are followed in memory by kSlack more (zeros past the input), so
// that a reader may load them several at a time.
class ChunkBuffer {
 public:
  static constexpr size_t kSlack = 64;

  explicit ChunkBuffer(ChunkReader read) : read_(std::move(read)) {}

  std::string_view Bytes() const { return {storage_.data(), size_}; }

  // Reads one more chunk; at the end of the input or on a read error End
  // is set (and Error, for an error).
  void Fill() {
    storage_.resize(size_ + kReadChunk + kSlack);
    size_t got = 0;
    Status s = read_(storage_.data() + size_, kReadChunk, &got);
    if (!s.ok()) Error = s;
    if (!s.ok() || got == 0) End = true;
    Keep(size_ + (s.ok() ? got : 0));
  }

  // Keeps the first n bytes (n at most what is held).
  void Keep(size_t n) {
    size_ = n;
    std::memset(storage_.data() + n, 0, kSlack);
  }

  // Drops n bytes from position at on.
  void Drop(size_t at, size_t n) {
    if (n == 0) return;  // nothing moves: reads of a byte at a time stay cheap
    std::memmove(storage_.data() + at, storage_.data() + at + n,
                 size_ - at - n);
    Keep(size_ - n);
  }

  bool End = false;
  Status Error;

 private:
  ChunkReader read_;
  std::string storage_ = std::string(kSlack, '\0');
  size_t size_ = 0;
};

// Of the sixteen bytes of lo and hi (the first eight in lo), in memory
// order: the first that is not zero, 16 when none.
inline size_t FirstNonZeroByte(uint64_t lo, uint64_t hi) {
  const auto first = [](uint64_t v) -> size_t {
    return (std::endian::native == std::endian::little ? std::countr_zero(v)
                                                       : std::countl_zero(v)) /
           8;
  };
  const size_t in_lo = first(lo);
  return in_lo < 8 ? in_lo : 8 + first(hi);
}

// The bytes of v that are zero get their high bit set, the others none.
inline uint64_t ZeroBytes(uint64_t v) {
  constexpr uint64_t kLow7 = 0x7F7F7F7F7F7F7F7Fu;
  return ~(((v & kLow7) + kLow7) | v | kLow7);
}

// The line ends ('\n') among the 64 bytes at p, as bits: bit i for p[i].
// LineEnds64Portable on any processor, with SSE2 where there is one.
inline uint64_t LineEnds64Portable(const char* p) {
  constexpr uint64_t kNewlines = 0x0A0A0A0A0A0A0A0Au;
  uint64_t ends = 0;
  for (int i = 0; i < 8; ++i) {
    uint64_t v;
    std::memcpy(&v, p + 8 * i, 8);
    if constexpr (std::endian::native == std::endian::big) {
      v = __builtin_bswap64(v);
    }
    // A 1 in each byte that is a line end; the multiplication gathers the
    // eight into the top byte, first byte lowest.
    const uint64_t ones = ZeroBytes(v ^ kNewlines) >> 7;
    ends |= ((ones * 0x0102040810204080u) >> 56) << (8 * i);
  }
  return ends;
}

inline uint64_t LineEnds64(const char* p) {
#if defined(__SSE2__)
  const __m128i newlines = _mm_set1_epi8('\n');
  uint64_t ends = 0;
  for (int i = 0; i < 4; ++i) {
    const __m128i v =
        _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + 16 * i));
    const auto bits =
        static_cast<uint32_t>(_mm_movemask_epi8(_mm_cmpeq_epi8(v, newlines)));
    ends |= uint64_t{bits} << (16 * i);
  }
  return ends;
#else
  return LineEnds64Portable(p);
#endif
}

// Most lines are short: the line ends are found 64 bytes at a time, as
// bits, so that finding the end of one line does not wait for the end of
// the one before, and a line given from them takes a few instructions.
class LineReader {
 public:
  explicit LineReader(ChunkReader read) : in_(std::move(read)) {}

  // The next line without its line end; false at the end of the input or
  // on a read error (see status()). *too_long: the line was longer than
  // kMaxLineBytes and is given cut to that, whatever the sizes of the
  // reads.
  bool Next(std::string_view* line, bool* too_long) {
    if (ends_ == 0) return NextFromBuffer(line, too_long);
    // The line starts and ends in the 64 bytes at block_: short.
    const size_t end = block_ + std::countr_zero(ends_);
    ends_ &= ends_ - 1;
    *line = std::string_view(in_.Bytes().data() + pos_, end - pos_);
    pos_ = end + 1;
    *too_long = false;
    ++line_number_;
    return true;
  }

  int64_t LineNumber() const { return line_number_; }
  const Status& status() const { return in_.Error; }

 private:
  // Next, where the line ends found so far are all given: looks further
  // in the buffer, and reads more.
  __attribute__((noinline)) bool NextFromBuffer(std::string_view* line,
                                                bool* too_long) {
    for (;;) {
      const std::string_view bytes = in_.Bytes();
      size_t end = bytes.size();  // of the line, if the input ends here
      if (ends_ != 0) {
        end = block_ + std::countr_zero(ends_);
        ends_ &= ends_ - 1;
      } else if (block_ + 64 < bytes.size()) {
        block_ += 64;
        ends_ = LineEnds64(bytes.data() + block_);
        continue;
      } else if (!in_.End) {
        Refill();
        continue;
      } else if (pos_ >= bytes.size()) {
        return false;
      }
      *too_long = skipping_ || end - pos_ > kMaxLineBytes;
      *line = bytes.substr(pos_, std::min(end - pos_, kMaxLineBytes));
      pos_ = std::min(end + 1, bytes.size());
      skipping_ = false;
      ++line_number_;
      return true;
    }
  }

  // Reads more after the line that starts at pos_, which holds no line end
  // so far. Of a line longer than kMaxLineBytes only its first
  // kMaxLineBytes bytes are kept, up to its end.
  void Refill() {
    in_.Drop(0, pos_);
    pos_ = 0;
    size_t searched = in_.Bytes().size();  // known to hold no line end
    if (searched > kMaxLineBytes) {
      in_.Keep(kMaxLineBytes);
      skipping_ = true;
    }
    if (skipping_) searched = kMaxLineBytes;
    in_.Fill();
    if (skipping_) {
      const size_t end = in_.Bytes().find('\n', kMaxLineBytes);
      if (end != std::string_view::npos) {
        in_.Drop(kMaxLineBytes, end - kMaxLineBytes);
      } else {
        in_.Keep(kMaxLineBytes);
      }
    }
    block_ = searched;
    ends_ = LineEnds64(in_.Bytes().data() + block_);
  }

  ChunkBuffer in_;
  size_t pos_ = 0;         // where the next line starts
  size_t block_ = 0;       // ends_ holds line ends among the 64 bytes from here
  uint64_t ends_ = 0;      // those after pos_
  bool skipping_ = false;  // the line at pos_ was cut at kMaxLineBytes
  int64_t line_number_ = 0;
};

// Reads the input in pieces of at most kReadChunk bytes, each within one
// line, so that a line of any length is read in bounded memory.
class PieceReader {
 public:
  explicit PieceReader(ChunkReader read) : in_(std::move(read)) {}

  // The next piece of a line, without the line end (nor a CR before it);
  // *ends_line when its line ends with it. False at the end of the input
  // or on a read error (see status()).
  bool Next(std::string_view* piece, bool* ends_line) {
    for (;;) {
      const std::string_view bytes = in_.Bytes();
      const size_t available = bytes.size() - pos_;
      const size_t nl = bytes.find('\n', pos_);
      if (nl != std::string_view::npos && nl - pos_ <= kReadChunk) {
        size_t end = nl;
        if (end > pos_ && bytes[end - 1] == '\r') --end;
        *piece = bytes.substr(pos_, end - pos_);
        pos_ = nl + 1;
        *ends_line = true;
        in_line_ = false;
        return true;
      }
      if (available >= kReadChunk) {
        // A CR at the cut waits for the next piece: a line end may follow.
        size_t n = kReadChunk;
        if (bytes[pos_ + n - 1] == '\r') --n;
        *piece = bytes.substr(pos_, n);
        pos_ += n;
        *ends_line = false;
        in_line_ = true;
        return true;
      }
      if (in_.End) {
        if (available == 0 && !in_line_) return false;
        size_t end = bytes.size();
        if (end > pos_ && bytes[end - 1] == '\r') --end;
        *piece = bytes.substr(pos_, end - pos_);
        pos_ = bytes.size();
        *ends_line = true;
        in_line_ = false;
        return true;
      }
      in_.Drop(0, pos_);
      pos_ = 0;
      in_.Fill();
    }
  }
  const Status& status() const { return in_.Error; }

 private:
  ChunkBuffer in_;
  size_t pos_ = 0;
  bool in_line_ = false;  // a piece of the current line was given
};

// A line without the blanks and tabs around it and a CR before its end.
inline std::string_view TrimLine(std::string_view s) {
  // Nearly every line starts and ends with a byte above the space.
  if (!s.empty() && static_cast<unsigned char>(s.front()) > ' ' &&
      static_cast<unsigned char>(s.back()) > ' ') {
    return s;
  }
  const auto blank = [](char c, bool cr) {
    return static_cast<unsigned char>(c) <= ' ' &&
           (c == ' ' || c == '\t' || (cr && c == '\r'));
  };
  while (!s.empty() && blank(s.back(), true)) s.remove_suffix(1);
  while (!s.empty() && blank(s.front(), false)) s.remove_prefix(1);
  return s;
}

}  // namespace lxv

#endif  // LXV_LXVDICT_LINE_READER_H_
