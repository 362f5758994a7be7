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

namespace lxv {

// The longest line taken whole; longer ones are given cut.
constexpr size_t kMaxLineBytes = 64 * 1024;
constexpr size_t kReadChunk = 64 * 1024;

using ChunkReader = std::function<Status(char*, size_t, size_t*)>;

// The input read a chunk at a time onto the end of a buffer. The bytes
// held are followed in memory by kSlack more (zeros past the input), so
// that a reader of a line may load its bytes several at a time.
class ChunkBuffer {
 public:
  static constexpr size_t kSlack = 16;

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

class LineReader {
 public:
  explicit LineReader(ChunkReader read) : in_(std::move(read)) {}

  // The next line without its line end; false at the end of the input or
  // on a read error (see status()). *too_long: the line was longer than
  // kMaxLineBytes and is given cut.
  bool Next(std::string_view* line, bool* too_long) {
    *too_long = false;
    for (;;) {
      const std::string_view bytes = in_.Bytes();
      const size_t nl = FindLineEnd(bytes);
      if (nl != std::string_view::npos) {
        *line = bytes.substr(pos_, nl - pos_);
        pos_ = nl + 1;
        break;
      }
      if (in_.End) {
        if (pos_ >= bytes.size()) return false;
        *line = bytes.substr(pos_);
        pos_ = bytes.size();
        break;
      }
      in_.Drop(0, pos_);
      pos_ = 0;
      if (in_.Bytes().size() >= kMaxLineBytes) {
        // Keep the start of an endless line and drop the rest of it.
        if (!skipping_) in_.Keep(kMaxLineBytes);
        skipping_ = true;
      }
      in_.Fill();
      if (skipping_) {
        const size_t end = in_.Bytes().find('\n', kMaxLineBytes);
        if (end != std::string_view::npos) {
          in_.Drop(kMaxLineBytes, end - kMaxLineBytes);
        } else if (in_.Bytes().size() > kMaxLineBytes) {
          in_.Keep(kMaxLineBytes);
        }
      }
    }
    *too_long = skipping_;
    skipping_ = false;
    ++line_number_;
    return true;
  }

  int64_t LineNumber() const { return line_number_; }
  const Status& status() const { return in_.Error; }

 private:
  // The first '\n' of bytes from pos_ on, or npos. Most lines are short:
  // their first sixteen bytes (the slack lets them be read past the end)
  // are searched in two loads, the rest of a longer one by find.
  size_t FindLineEnd(std::string_view bytes) const {
    constexpr uint64_t kNewlines = 0x0A0A0A0A0A0A0A0Au;
    uint64_t eight[2];
    std::memcpy(eight, bytes.data() + pos_, 16);
    const size_t at = pos_ + FirstNonZeroByte(ZeroBytes(eight[0] ^ kNewlines),
                                              ZeroBytes(eight[1] ^ kNewlines));
    if (at < pos_ + 16) return at < bytes.size() ? at : std::string_view::npos;
    return bytes.find('\n', pos_ + 16);
  }

  ChunkBuffer in_;
  size_t pos_ = 0;
  bool skipping_ = false;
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
  // Nearly every byte is above the space: one comparison passes it.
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
