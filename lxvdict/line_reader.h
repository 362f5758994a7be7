// Lines of text read in chunks, with memory bounded for any line length:
// whole lines up to a bound (LineReader), or lines of any length in pieces
// (PieceReader).
#ifndef LXV_LXVDICT_LINE_READER_H_
#define LXV_LXVDICT_LINE_READER_H_

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

#include "platform/status.h"

namespace lxv {

// The longest line taken whole; longer ones are given cut.
constexpr size_t kMaxLineBytes = 64 * 1024;
constexpr size_t kReadChunk = 64 * 1024;

using ChunkReader = std::function<Status(char*, size_t, size_t*)>;

// The input read a chunk at a time onto the end of a buffer.
struct ChunkBuffer {
  explicit ChunkBuffer(ChunkReader read) : Read(std::move(read)) {}

  // Reads one more chunk; at the end of the input or on a read error End
  // is set (and Error, for an error).
  void Fill() {
    const size_t old = Bytes.size();
    Bytes.resize(old + kReadChunk);
    size_t got = 0;
    Status s = Read(Bytes.data() + old, kReadChunk, &got);
    Bytes.resize(old + (s.ok() ? got : 0));
    if (!s.ok()) Error = s;
    if (!s.ok() || got == 0) End = true;
  }

  ChunkReader Read;
  std::string Bytes;
  bool End = false;
  Status Error;
};

class LineReader {
 public:
  explicit LineReader(ChunkReader read) : in_(std::move(read)) {}

  // The next line without its line end; false at the end of the input or
  // on a read error (see status()). *too_long: the line was longer than
  // kMaxLineBytes and is given cut.
  bool Next(std::string_view* line, bool* too_long) {
    *too_long = false;
    for (;;) {
      const size_t nl = in_.Bytes.find('\n', pos_);
      if (nl != std::string::npos) {
        *line = std::string_view(in_.Bytes).substr(pos_, nl - pos_);
        pos_ = nl + 1;
        break;
      }
      if (in_.End) {
        if (pos_ >= in_.Bytes.size()) return false;
        *line = std::string_view(in_.Bytes).substr(pos_);
        pos_ = in_.Bytes.size();
        break;
      }
      in_.Bytes.erase(0, pos_);
      pos_ = 0;
      if (in_.Bytes.size() >= kMaxLineBytes) {
        // Keep the start of an endless line and drop the rest of it.
        if (!skipping_) in_.Bytes.resize(kMaxLineBytes);
        skipping_ = true;
      }
      in_.Fill();
      if (skipping_) {
        const size_t end = in_.Bytes.find('\n', kMaxLineBytes);
        if (end != std::string::npos) {
          in_.Bytes.erase(kMaxLineBytes, end - kMaxLineBytes);
        } else if (in_.Bytes.size() > kMaxLineBytes) {
          in_.Bytes.resize(kMaxLineBytes);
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
    const std::string& bytes = in_.Bytes;
    for (;;) {
      const size_t available = bytes.size() - pos_;
      const size_t nl = bytes.find('\n', pos_);
      if (nl != std::string::npos && nl - pos_ <= kReadChunk) {
        size_t end = nl;
        if (end > pos_ && bytes[end - 1] == '\r') --end;
        *piece = std::string_view(bytes).substr(pos_, end - pos_);
        pos_ = nl + 1;
        *ends_line = true;
        in_line_ = false;
        return true;
      }
      if (available >= kReadChunk) {
        // A CR at the cut waits for the next piece: a line end may follow.
        size_t n = kReadChunk;
        if (bytes[pos_ + n - 1] == '\r') --n;
        *piece = std::string_view(bytes).substr(pos_, n);
        pos_ += n;
        *ends_line = false;
        in_line_ = true;
        return true;
      }
      if (in_.End) {
        if (available == 0 && !in_line_) return false;
        size_t end = bytes.size();
        if (end > pos_ && bytes[end - 1] == '\r') --end;
        *piece = std::string_view(bytes).substr(pos_, end - pos_);
        pos_ = bytes.size();
        *ends_line = true;
        in_line_ = false;
        return true;
      }
      in_.Bytes.erase(0, pos_);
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
  while (!s.empty() &&
         (s.back() == '\r' || s.back() == ' ' || s.back() == '\t'))
    s.remove_suffix(1);
  while (!s.empty() && (s.front() == ' ' || s.front() == '\t'))
    s.remove_prefix(1);
  return s;
}

}  // namespace lxv

#endif  // LXV_LXVDICT_LINE_READER_H_
