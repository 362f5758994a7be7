// Reading and writing framed messages.
#include "lxvdict/lsp_framing.h"

#include <algorithm>

namespace lxv {
namespace {

constexpr size_t kReadChunk = 64 * 1024;
constexpr int kMaxHeaderLines = 64;
constexpr char kLengthField[] = "content-length:";
constexpr size_t kLengthFieldSize = sizeof kLengthField - 1;

char Lower(char c) {
  return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
}

bool EqualsNoCase(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i) {
    if (Lower(a[i]) != Lower(b[i])) return false;
  }
  return true;
}

std::string_view TrimBlanks(std::string_view s) {
  while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) {
    s.remove_prefix(1);
  }
  while (!s.empty() && (s.back() == ' ' || s.back() == '\t')) {
    s.remove_suffix(1);
  }
  return s;
}

// A header line shown in a message: its start, control bytes escaped.
std::string ShownLine(std::string_view line) {
  std::string shown;
  for (char c : line.substr(0, 60)) {
    if (static_cast<uint8_t>(c) < 0x20 || c == 0x7F) {
      shown += '?';
    } else {
      shown += c;
    }
  }
  return "\"" + shown + (line.size() > 60 ? "...\"" : "\"");
}

}  // namespace

bool MessageReader::Fill() {
  if (ended_) return false;
  if (pos_ > 0 && pos_ * 2 >= buffer_.size()) {
    buffer_.erase(0, pos_);
    pos_ = 0;
  }
  if (before_read_) before_read_();
  const size_t old = buffer_.size();
  buffer_.resize(old + kReadChunk);
  size_t got = 0;
  Status s = in_->Read(buffer_.data() + old, kReadChunk, &got);
  buffer_.resize(old + got);
  if (!s.ok()) {
    status_ = s;
    ended_ = true;
    return false;
  }
  if (got == 0) {
    ended_ = true;
    return false;
  }
  return true;
}

bool MessageReader::NextLine(std::string* line, bool* too_long) {
  *too_long = false;
  size_t searched = 0;  // bytes after pos_ known to hold no line end
  for (;;) {
    const size_t end = buffer_.find('\n', pos_ + searched);
    if (end != std::string::npos && end - pos_ <= kMaxHeaderLineBytes) {
      line->assign(buffer_, pos_, end - pos_);
      if (!line->empty() && line->back() == '\r') line->pop_back();
      pos_ = end + 1;
      return true;
    }
    if (buffer_.size() - pos_ > kMaxHeaderLineBytes) {
      *too_long = true;
      return true;
    }
    searched = buffer_.size() - pos_;
    if (!Fill()) return false;
  }
}

void MessageReader::Resynchronize() {
  for (;;) {
    for (size_t i = pos_; i + kLengthFieldSize <= buffer_.size(); ++i) {
      if (Lower(buffer_[i]) == 'c' &&
          EqualsNoCase(std::string_view(buffer_).substr(i, kLengthFieldSize),
                       kLengthField)) {
        pos_ = i;
        return;
      }
    }
    // Keep what may be the start of the field name.
    if (buffer_.size() - pos_ > kLengthFieldSize) {
      pos_ = buffer_.size() - kLengthFieldSize;
    }
    if (!Fill()) {
      pos_ = buffer_.size();
      return;
    }
  }
}

MessageReader::Result MessageReader::Next(std::string* body,
                                          std::string* problem) {
  problem->clear();
  body->clear();
  int fields = 0;
  bool have_length = false;
  uint64_t length = 0;
  std::string line;
  bool too_long = false;
  auto broken = [&](const std::string& why) {
    *problem = why;
    if (too_long) ++pos_;  // the long line is not the next one's start
    Resynchronize();
    return kBroken;
  };
  for (;;) {
    if (!NextLine(&line, &too_long)) {
      if (fields > 0 || pos_ < buffer_.size()) {
        *problem = "the input ended inside a message header";
      }
      pos_ = buffer_.size();
      return kEnd;
    }
    if (too_long) {
      return broken("a header line is longer than " +
                    std::to_string(kMaxHeaderLineBytes) + " bytes");
    }
    if (line.empty()) {
      if (fields == 0) continue;  // a stray line end between messages
      break;
    }
    if (++fields > kMaxHeaderLines) {
      return broken("a header has more than " +
                    std::to_string(kMaxHeaderLines) + " fields");
    }
    const size_t colon = line.find(':');
    if (colon == std::string::npos) {
      return broken("the header line " + ShownLine(line) + " has no colon");
    }
    const std::string_view name =
        TrimBlanks(std::string_view(line).substr(0, colon));
    const std::string_view value =
        TrimBlanks(std::string_view(line).substr(colon + 1));
    if (!EqualsNoCase(name, "content-length")) continue;  // Content-Type
    uint64_t n = 0;
    bool digits = !value.empty() && value.size() <= 18;
    for (char c : value) {
      if (c < '0' || c > '9') digits = false;
      if (digits) n = n * 10 + static_cast<uint64_t>(c - '0');
    }
    if (!digits) {
      return broken("the header line " + ShownLine(line) +
                    " gives no length in bytes");
    }
    if (have_length && n != length) {
      return broken("the header gives two lengths");
    }
    have_length = true;
    length = n;
  }
  if (!have_length) return broken("the header has no Content-Length");
  if (length > kMaxMessageBytes) {
    *problem = "a message of " + std::to_string(length) +
               " bytes is larger than the " +
               std::to_string(kMaxMessageBytes >> 20) +
               " MiB a message may have; it was skipped";
    uint64_t left = length;
    for (;;) {
      const uint64_t here = std::min<uint64_t>(left, buffer_.size() - pos_);
      pos_ += static_cast<size_t>(here);
      left -= here;
      if (left == 0) return kTooLarge;
      if (!Fill()) {
        *problem += " (the input ended inside it)";
        return kEnd;
      }
    }
  }
  while (buffer_.size() - pos_ < length) {
    if (!Fill()) {
      *problem = "the input ended inside a message";
      pos_ = buffer_.size();
      return kEnd;
    }
  }
  body->assign(buffer_, pos_, static_cast<size_t>(length));
  pos_ += static_cast<size_t>(length);
  return kMessage;
}

void WriteMessage(Console* out, const std::string& body) {
  out->Write("Content-Length: " + std::to_string(body.size()) + "\r\n\r\n");
  out->Write(body);
}

}  // namespace lxv
