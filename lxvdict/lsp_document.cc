// The lines of a document, its edits in LSP positions, and the checking
// of the lines an edit touched.
#include "lxvdict/lsp_document.h"

#include <algorithm>
#include <cstddef>

namespace lxv {
namespace {

// The length of the UTF-8 sequence that starts with lead; a byte that
// starts none counts as one.
size_t SequenceLength(uint8_t lead) {
  return lead < 0xC0 ? 1 : lead < 0xE0 ? 2 : lead < 0xF0 ? 3 : 4;
}

}  // namespace

void Document::SplitLines(std::string_view text, std::vector<Line>* out) {
  size_t start = 0;
  for (size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    if (c != '\n' && c != '\r') continue;
    Line line;
    line.Text.assign(text.substr(start, i - start));
    if (c == '\r' && i + 1 < text.size() && text[i + 1] == '\n') {
      line.End = kCrLf;
      ++i;
    } else {
      line.End = c == '\n' ? kLf : kCr;
    }
    line.Fresh = true;
    out->push_back(std::move(line));
    start = i + 1;
  }
  Line last;
  last.Text.assign(text.substr(start));
  last.Fresh = true;
  out->push_back(std::move(last));
}

static size_t EndBytes(uint8_t end) { return end == 0 ? 0 : end == 2 ? 2 : 1; }

size_t Document::ByteOffset(const std::string& line, int64_t character) const {
  if (character <= 0) return 0;
  if (encoding_ == PositionEncoding::kUtf8) {
    size_t pos = std::min(static_cast<size_t>(character), line.size());
    while (pos > 0 && pos < line.size() &&
           (static_cast<uint8_t>(line[pos]) & 0xC0) == 0x80) {
      --pos;
    }
    return pos;
  }
  int64_t units = 0;
  size_t i = 0;
  while (i < line.size()) {
    const size_t length = std::min(
        SequenceLength(static_cast<uint8_t>(line[i])), line.size() - i);
    const int64_t u = length == 4 ? 2 : 1;
    if (units + u > character) break;
    units += u;
    i += length;
  }
  return i;
}

std::string Document::Text() const {
  static constexpr const char* kEnds[] = {"", "\n", "\r\n", "\r"};
  std::string text;
  text.reserve(bytes_);
  for (const Line& line : lines_) {
    text += line.Text;
    text += kEnds[line.End];
  }
  return text;
}

int64_t Document::SetText(std::string_view text, WordJudge* judge) {
  lines_.clear();
  SplitLines(text, &lines_);
  lines_[0].Start = ScanState();
  lines_[0].Fresh = false;
  bytes_ = text.size();
  return CheckFrom(0, lines_.size() - 1, judge);
}

int64_t Document::Edit(TextPosition from, TextPosition to,
                       std::string_view text, WordJudge* judge) {
  auto place = [&](TextPosition p, size_t* line, size_t* byte) {
    if (p.Line < 0) {
      *line = 0;
      *byte = 0;
    } else if (static_cast<uint64_t>(p.Line) >= lines_.size()) {
      *line = lines_.size() - 1;
      *byte = lines_[*line].Text.size();
    } else {
      *line = static_cast<size_t>(p.Line);
      *byte = ByteOffset(lines_[*line].Text, p.Character);
    }
  };
  size_t first, first_byte, last, last_byte;
  place(from, &first, &first_byte);
  place(to, &last, &last_byte);
  if (last < first || (last == first && last_byte < first_byte)) {
    std::swap(first, last);
    std::swap(first_byte, last_byte);
  }
  static constexpr const char* kEnds[] = {"", "\n", "\r\n", "\r"};
  std::string joined = lines_[first].Text.substr(0, first_byte);
  joined += text;
  joined.append(lines_[last].Text, last_byte);
  joined += kEnds[lines_[last].End];

  std::vector<Line> fresh;
  SplitLines(joined, &fresh);
  // The end of the last line replaced is in joined: the empty piece after
  // it is the start of the line that follows, which stays as it is.
  if (lines_[last].End != kNoEnd) fresh.pop_back();
  fresh[0].Start = lines_[first].Start;
  fresh[0].Fresh = false;

  for (size_t k = first; k <= last; ++k) {
    bytes_ -= lines_[k].Text.size() + EndBytes(lines_[k].End);
  }
  for (const Line& line : fresh)
    bytes_ += line.Text.size() + EndBytes(line.End);
  const size_t count = fresh.size();
  lines_.erase(lines_.begin() + static_cast<ptrdiff_t>(first),
               lines_.begin() + static_cast<ptrdiff_t>(last) + 1);
  lines_.insert(lines_.begin() + static_cast<ptrdiff_t>(first),
                std::make_move_iterator(fresh.begin()),
                std::make_move_iterator(fresh.end()));
  return CheckFrom(first, first + count - 1, judge);
}

int64_t Document::CheckFound(WordJudge* judge) {
  int64_t checked = 0;
  for (size_t k = 0; k < lines_.size(); ++k) {
    if (lines_[k].Found.empty()) continue;
    CheckLine(k, judge);
    ++checked;
  }
  return checked;
}

int64_t Document::CheckAll(WordJudge* judge) {
  lines_[0].Start = ScanState();
  return CheckFrom(0, lines_.size() - 1, judge);
}

int64_t Document::CheckFrom(size_t first, size_t last, WordJudge* judge) {
  int64_t checked = 0;
  for (size_t k = first; k < lines_.size(); ++k) {
    const ScanState next = CheckLine(k, judge);
    ++checked;
    if (k + 1 == lines_.size()) break;
    Line& below = lines_[k + 1];
    if (k >= last && !below.Fresh && below.Start == next) break;
    below.Start = next;
    below.Fresh = false;
  }
  return checked;
}

ScanState Document::CheckLine(size_t k, WordJudge* judge) {
  Line& line = lines_[k];
  ScanState state = line.Start;
  spans_.clear();
  ScanLine(syntax_, line.Text, judge->alphabet(), &state, &spans_);
  line.Found.clear();
  const std::string_view text = line.Text;
  // A word unknown whole is judged by its parts when it has any.
  bool whole_unknown = false;
  for (size_t s = 0; s < spans_.size(); ++s) {
    const WordSpan& span = spans_[s];
    if (span.Part && !whole_unknown) continue;
    const std::string_view word =
        text.substr(span.Start, span.End - span.Start);
    const bool known = judge->IsKnown(word);
    if (!span.Part) {
      whole_unknown = !known;
      if (known || (s + 1 < spans_.size() && spans_[s + 1].Part)) continue;
    } else if (known) {
      continue;
    }
    Finding f;
    f.Start = span.Start;
    f.End = span.End;
    line.Found.push_back(f);
  }
  // Positions in the session's encoding, in one walk of the line.
  size_t byte = 0;
  uint32_t units = 0;
  auto advance = [&](size_t to) {
    while (byte < to) {
      const size_t length = std::min(
          SequenceLength(static_cast<uint8_t>(text[byte])), text.size() - byte);
      units += encoding_ == PositionEncoding::kUtf8 ? length
               : length == 4                        ? 2
                                                    : 1;
      byte += length;
    }
    return units;
  };
  for (Finding& f : line.Found) {
    f.From = advance(f.Start);
    f.To = advance(f.End);
  }
  return state;
}

}  // namespace lxv
