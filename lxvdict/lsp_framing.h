// The base protocol of the Language Server Protocol: messages framed by a
// header ("Content-Length: N", CR LF, further header fields, an empty line)
// and N bytes of JSON. The reader keeps going after a broken header (it
// looks for the next "Content-Length:") and after a message too large to
// take (it reads past it without holding it).
#ifndef LXV_LXVDICT_LSP_FRAMING_H_
#define LXV_LXVDICT_LSP_FRAMING_H_

#include <cstddef>
#include <functional>
#include <string>

#include "lxvdict/lxvdict.h"
#include "platform/console.h"
#include "platform/status.h"

namespace lxv {

// The largest message taken; a larger one is read past and refused.
constexpr size_t kMaxMessageBytes = size_t{64} << 20;
// A header line longer than this is broken.
constexpr size_t kMaxHeaderLineBytes = 4096;

class MessageReader {
 public:
  enum Result {
    kMessage,   // *body holds a message
    kBroken,    // the header was broken; *problem says how
    kTooLarge,  // the message was larger than kMaxMessageBytes, and skipped
    kEnd,       // the input ended (*problem says so when inside a message)
  };

  // before_read is called each time the input is about to be read, so that
  // answers to the messages read so far can be sent first.
  MessageReader(TextInput* in, std::function<void()> before_read)
      : in_(in), before_read_(std::move(before_read)) {}

  Result Next(std::string* body, std::string* problem);
  // OK, or why the input could not be read.
  const Status& status() const { return status_; }

 private:
  // More input into buffer_; false at its end or on a failure.
  bool Fill();
  // The next line (without CR LF) into *line: false at the end of input;
  // *too_long when the line is longer than kMaxHeaderLineBytes (it is not
  // taken).
  bool NextLine(std::string* line, bool* too_long);
  // Passes input by until a "Content-Length:" starts at the read position
  // or the input ends.
  void Resynchronize();

  TextInput* in_;
  std::function<void()> before_read_;
  std::string buffer_;
  size_t pos_ = 0;
  bool ended_ = false;
  Status status_;
};

// Writes body as one message.
void WriteMessage(Console* out, const std::string& body);

}  // namespace lxv

#endif  // LXV_LXVDICT_LSP_FRAMING_H_
