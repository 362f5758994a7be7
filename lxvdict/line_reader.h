// Lines of text read in chunks, with memory bounded for any line length.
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

class LineReader {
 public:
  explicit LineReader(ChunkReader read) : read_(std::move(read)) {}

  // The next line without its line end; false at the end of the input or
  // on a read error (see status()). *too_long: the line was longer than
  // kMaxLineBytes and is given cut.
  bool Next(std::string_view* line, bool* too_long) {
    *too_long = false;
    for (;;) {
      const size_t nl = buffer_.find('\n', pos_);
      if (nl != std::string::npos) {
        *line = std::string_view(buffer_).substr(pos_, nl - pos_);
        pos_ = nl + 1;
        break;
      }
      if (end_) {
        if (pos_ >= buffer_.size()) return false;
        *line = std::string_view(buffer_).substr(pos_);
        pos_ = buffer_.size();
        break;
      }
      buffer_.erase(0, pos_);
      pos_ = 0;
      if (buffer_.size() >= kMaxLineBytes) {
        // Keep the start of an endless line and drop the rest of it.
        if (!skipping_) buffer_.resize(kMaxLineBytes);
        skipping_ = true;
      }
      Fill();
      if (skipping_) {
        const size_t end = buffer_.find('\n', kMaxLineBytes);
        if (end != std::string::npos) {
          buffer_.erase(kMaxLineBytes, end - kMaxLineBytes);
        } else if (buffer_.size() > kMaxLineBytes) {
          buffer_.resize(kMaxLineBytes);
        }
      }
    }
    *too_long = skipping_;
    skipping_ = false;
    ++line_number_;
    return true;
  }

  int64_t LineNumber() const { return line_number_; }
  const Status& status() const { return status_; }

 private:
  void Fill() {
    const size_t old = buffer_.size();
    buffer_.resize(old + kReadChunk);
    size_t got = 0;
    Status s = read_(buffer_.data() + old, kReadChunk, &got);
    buffer_.resize(old + (s.ok() ? got : 0));
    if (!s.ok()) status_ = s;
    if (!s.ok() || got == 0) end_ = true;
  }

  ChunkReader read_;
  std::string buffer_;
  size_t pos_ = 0;
  bool end_ = false;
  bool skipping_ = false;
  int64_t line_number_ = 0;
  Status status_;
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
