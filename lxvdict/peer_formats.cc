// Readers and writers of the word files of today's spelling checkers.
#include "lxvdict/peer_formats.h"

#include <algorithm>
#include <array>

#include "lxvdict/lxvdict.h"

namespace lxv {
namespace {

constexpr std::string_view kByteOrderMark = "\xEF\xBB\xBF";
constexpr std::string_view kLibreOfficeMagic = "OOoUserDict1";
constexpr std::string_view kAspellMagic = "personal_ws-1.1";
constexpr std::string_view kAspellReplacements = "personal_repl-1.1";

std::string Lower(std::string_view s) {
  std::string lower(s);
  for (char& c : lower) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  return lower;
}

// The blank-separated words of a line.
std::vector<std::string_view> Fields(std::string_view line) {
  std::vector<std::string_view> fields;
  size_t i = 0;
  while (i < line.size()) {
    while (i < line.size() && (line[i] == ' ' || line[i] == '\t')) ++i;
    size_t start = i;
    while (i < line.size() && line[i] != ' ' && line[i] != '\t') ++i;
    if (i > start) fields.push_back(line.substr(start, i - start));
  }
  return fields;
}

// The first field is the magic word itself, not merely its start.
bool StartsWithField(std::string_view line, std::string_view magic) {
  return line.substr(0, magic.size()) == magic &&
         (line.size() == magic.size() || line[magic.size()] == ' ' ||
          line[magic.size()] == '\t');
}

// Where the word of a hunspell line ends: at its flags (the first slash
// that no backslash escapes) or at a tab before further fields.
size_t HunspellWordEnd(std::string_view line) {
  for (size_t i = 0; i < line.size(); ++i) {
    if (line[i] == '\t') return i;
    if (line[i] == '/' && i > 0 && line[i - 1] != '\\') return i;
  }
  return line.size();
}

}  // namespace

const char kPeerFormatsRead[] =
    "import reads plain word lists (one word a line, UTF-8 or ISO-8859-1), "
    "hunspell and Enchant personal dictionaries, aspell personal word lists "
    "(personal_ws-1.1) and LibreOffice user dictionaries (OOoUserDict1)";

const char* PeerFormatName(PeerFormat format) {
  switch (format) {
    case PeerFormat::kPlain:
      return "a plain word list";
    case PeerFormat::kHunspell:
      return "a hunspell or Enchant personal dictionary";
    case PeerFormat::kAspell:
      return "an aspell personal word list";
    case PeerFormat::kLibreOffice:
      return "a LibreOffice user dictionary";
  }
  return "";
}

bool ParsePeerFormat(std::string_view name, PeerFormat* format) {
  if (name == "plain") {
    *format = PeerFormat::kPlain;
  } else if (name == "hunspell") {
    *format = PeerFormat::kHunspell;
  } else if (name == "aspell") {
    *format = PeerFormat::kAspell;
  } else if (name == "libreoffice") {
    *format = PeerFormat::kLibreOffice;
  } else {
    return false;
  }
  return true;
}

// ---- Reading ---------------------------------------------------------------

bool PeerFileReader::NextLine(std::string_view* line, bool* too_long,
                              int64_t* number) {
  if (replayed_ < sample_.size()) {
    *line = sample_[replayed_].Text;
    *too_long = sample_[replayed_].TooLong;
    ++replayed_;
  } else {
    if (!sample_.empty()) {
      sample_ = {};  // its last line has been handed out and used
      replayed_ = 0;
    }
    if (!lines_.Next(line, too_long)) return false;
  }
  *number = ++line_number_;
  return true;
}

bool PeerFileReader::IsHunspellLine(std::string_view line) const {
  line = TrimLine(line);
  if (line.empty() || line[0] == '#') return false;
  if (line[0] == '*' && line.size() > 1) return true;
  const size_t end = HunspellWordEnd(line);
  return end < line.size() && line[end] == '/' && end + 1 < line.size();
}

bool PeerFileReader::Recognise(std::string* problem) {
  problem->clear();
  size_t bytes = 0;
  std::string_view line;
  bool too_long = false;
  while (bytes < kPeerSampleBytes && lines_.Next(&line, &too_long)) {
    sample_.push_back({std::string(line), too_long});
    bytes += line.size() + 1;
  }
  if (!lines_.status().ok()) return false;
  if (!sample_.empty()) {
    const std::string& first = sample_[0].Text;
    if (first.compare(0, 2, "\xFF\xFE") == 0 ||
        first.compare(0, 2, "\xFE\xFF") == 0) {
      *problem =
          "is in UTF-16, which import does not read (iconv -f UTF-16 -t "
          "UTF-8 turns it into UTF-8)";
      return false;
    }
  }
  for (const SampleLine& l : sample_) {
    if (l.Text.find('\0') != std::string::npos) {
      *problem = "holds NUL bytes, as no word list does; " +
                 std::string(kPeerFormatsRead);
      return false;
    }
  }
  // The first line that holds something says whether there is a header.
  size_t first = 0;
  std::string_view head;
  for (; first < sample_.size(); ++first) {
    head = TrimLine(sample_[first].Text);
    if (first == 0 && head.substr(0, 3) == kByteOrderMark) {
      head = TrimLine(head.substr(3));
    }
    if (!head.empty()) break;
  }
  if (first < sample_.size() && !RecogniseHeader(first, head, problem)) {
    return false;
  }
  if (format_ == PeerFormat::kPlain) {
    for (const SampleLine& l : sample_) {
      if (!l.TooLong && IsHunspellLine(l.Text)) {
        format_ = PeerFormat::kHunspell;
        break;
      }
    }
  }
  return true;
}

// The header of an aspell or a LibreOffice file, whose first line that
// holds something is sample line first_line, `first` without blanks; sets
// format_, encoding_ and header_lines_.
bool PeerFileReader::RecogniseHeader(size_t first_line, std::string_view first,
                                     std::string* problem) {
  if (StartsWithField(first, kAspellReplacements)) {
    *problem =
        "is an aspell replacement list (personal_repl-1.1): it pairs "
        "misspellings with their corrections and holds no words to add";
    return false;
  }
  if (StartsWithField(first, kAspellMagic)) {
    format_ = PeerFormat::kAspell;
    header_lines_ = static_cast<int64_t>(first_line) + 1;
    // personal_ws-1.1 LANG COUNT [ENCODING]; COUNT is only a hint, and
    // nothing is sized by it.
    const std::vector<std::string_view> fields = Fields(first);
    if (fields.size() >= 4) {
      const std::string encoding = Lower(fields[3]);
      if (encoding == "utf-8" || encoding == "utf8") {
        encoding_ = Encoding::kUtf8;
      } else if (encoding == "iso-8859-1" || encoding == "iso8859-1" ||
                 encoding == "latin1" || encoding == "latin-1" ||
                 encoding == "l1") {
        encoding_ = Encoding::kLatin1;
      } else {
        *problem = "is an aspell personal word list in the encoding " +
                   std::string(fields[3].substr(0, 40)) +
                   ", which import does not read: it reads UTF-8 and "
                   "ISO-8859-1 (iconv converts, then change the header)";
        return false;
      }
    }
    return true;
  }
  if (first != kLibreOfficeMagic) return true;
  format_ = PeerFormat::kLibreOffice;
  encoding_ = Encoding::kUtf8;
  for (size_t i = first_line + 1; i < sample_.size(); ++i) {
    const std::string_view line = TrimLine(sample_[i].Text);
    if (line == "---") {
      header_lines_ = static_cast<int64_t>(i) + 1;
      return true;
    }
    if (line.substr(0, 5) == "type:") {
      const std::string type = Lower(TrimLine(line.substr(5)));
      if (type == "negative") {
        *problem =
            "is a LibreOffice dictionary of exceptions (type: negative): "
            "its words are ones to mark as wrong, not to add, so none was "
            "imported";
        return false;
      }
      if (type != "positive") {
        *problem = "is a LibreOffice user dictionary of the type \"" +
                   type.substr(0, 40) +
                   "\", neither positive nor negative, so none of its words "
                   "was imported";
        return false;
      }
    }
  }
  *problem =
      "begins as a LibreOffice user dictionary (OOoUserDict1), but no line "
      "\"---\" ends its header in its first 64 KiB, so it is damaged and "
      "none of its words was imported";
  return false;
}

bool PeerFileReader::Decode(std::string_view text, std::string_view* utf8,
                            bool* ascii) {
  // 1: a control character, no text; 2: not ASCII.
  static constexpr std::array<uint8_t, 256> kByteClass = [] {
    std::array<uint8_t, 256> classes{};
    for (int c = 0; c < 0x20; ++c) classes[c] = c == '\t' ? 0 : 1;
    classes[0x7F] = 1;
    for (int c = 0x80; c < 0x100; ++c) classes[c] = 2;
    return classes;
  }();
  uint8_t seen = 0;
  for (char ch : text) seen |= kByteClass[static_cast<uint8_t>(ch)];
  if (seen & 1) return false;
  *ascii = seen == 0;
  // The first line that is not ASCII decides for a file that names no
  // encoding: text in ISO-8859-1 is almost never valid UTF-8.
  if (!*ascii && encoding_ == Encoding::kUndecided) {
    encoding_ = IsValidUtf8(text) ? Encoding::kUtf8 : Encoding::kLatin1;
  }
  if (*ascii || encoding_ == Encoding::kUtf8) {
    *utf8 = text;
    return *ascii || IsValidUtf8(text);
  }
  decoded_.clear();
  AppendLatin1AsUtf8(text, &decoded_);
  *utf8 = decoded_;
  return true;
}

bool PeerFileReader::Next(PeerEntry* entry) {
  std::string_view line;
  bool too_long = false;
  int64_t number = 0;
  while (NextLine(&line, &too_long, &number)) {
    if (number <= header_lines_) continue;
    entry->Line = number;
    entry->Text = {};
    entry->Ascii = false;
    if (too_long) {
      entry->Type = PeerEntry::kTooLong;
      return true;
    }
    std::string_view text = TrimLine(line);
    if (number == 1 && text.substr(0, 3) == kByteOrderMark) {
      text = TrimLine(text.substr(3));
    }
    if (text.empty()) continue;
    const bool listed_words =
        format_ == PeerFormat::kPlain || format_ == PeerFormat::kHunspell;
    if (listed_words && text[0] == '#') continue;  // a comment
    entry->Type = PeerEntry::kWord;
    if (format_ == PeerFormat::kHunspell) {
      if (text[0] == '*') {
        entry->Type = PeerEntry::kForbidden;
        text.remove_prefix(1);
      }
      text = TrimLine(text.substr(0, HunspellWordEnd(text)));
      if (text.empty()) continue;
    }
    if (format_ == PeerFormat::kLibreOffice &&
        text.find('=') != std::string_view::npos) {
      // Hyphenation points, which are no part of the word.
      unhyphenated_.assign(text);
      unhyphenated_.erase(
          std::remove(unhyphenated_.begin(), unhyphenated_.end(), '='),
          unhyphenated_.end());
      // A mark at an end may leave a blank there ("= b"): a line's ends
      // are no part of its word in any format.
      text = TrimLine(unhyphenated_);
      if (text.empty()) continue;
    }
    if (!Decode(text, &entry->Text, &entry->Ascii)) {
      entry->Type = PeerEntry::kNotText;
      entry->Text = {};
    }
    return true;
  }
  return false;
}

// ---- Writing ---------------------------------------------------------------

std::string WhyPeerCannotHold(PeerFormat format, std::string_view word) {
  if (word.empty()) return "it is empty";
  if (word.front() == ' ' || word.back() == ' ') {
    return "it begins or ends with a blank, which a line of the file loses";
  }
  switch (format) {
    case PeerFormat::kPlain:
      if (word[0] == '#') return "a line that begins with # is a comment";
      return "";
    case PeerFormat::kHunspell:
      if (word[0] == '#' || word[0] == '*') {
        return std::string("a line that begins with ") + word[0] +
               " is no word there";
      }
      if (word.find('/') != std::string_view::npos) {
        return "a slash there starts the word's flags";
      }
      return "";
    case PeerFormat::kLibreOffice:
      if (word.find('=') != std::string_view::npos) {
        return "an equals sign there marks a hyphenation point";
      }
      return "";
    case PeerFormat::kAspell:
      // aspell refuses the whole file when one word holds a character it
      // does not take there.
      for (char c : word) {
        if (c == '-') return "aspell's word lists hold no hyphen";
        if (c == '`') return "aspell's word lists hold no grave accent";
        if (c == ' ') return "aspell's word lists hold no blank";
      }
      if (word.front() == '\'' || word.back() == '\'') {
        return "aspell takes an apostrophe only inside a word";
      }
      return "";
  }
  return "";
}

bool IsLanguageTag(std::string_view tag) {
  if (tag.empty() || tag.size() > 32) return false;
  return std::all_of(tag.begin(), tag.end(), [](char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') ||
           (c >= '0' && c <= '9') || c == '_' || c == '-';
  });
}

std::string WritePeerFile(PeerFormat format,
                          const std::vector<std::string>& words,
                          const std::string& language) {
  std::string out;
  std::string tag = language;
  if (format == PeerFormat::kAspell) {
    // aspell writes en_US, LibreOffice en-US.
    std::replace(tag.begin(), tag.end(), '-', '_');
    out = std::string(kAspellMagic) + " " + (tag.empty() ? "en" : tag) + " " +
          std::to_string(words.size()) + " utf-8\n";
  } else if (format == PeerFormat::kLibreOffice) {
    std::replace(tag.begin(), tag.end(), '_', '-');
    out = std::string(kLibreOfficeMagic) +
          "\nlang: " + (tag.empty() ? "<none>" : tag) +
          "\ntype: positive\n---\n";
  }
  for (const std::string& word : words) {
    out += word;
    out += '\n';
  }
  return out;
}

}  // namespace lxv
