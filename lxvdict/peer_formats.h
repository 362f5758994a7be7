// The files in which today's spelling checkers keep a user's words, read
// and written for lxvdict import and export:
//
//   plain list      one word a line, UTF-8 or ISO-8859-1, lines starting
//                   with # are comments
//   hunspell        a personal dictionary: one word a line, "word/FLAGS"
//                   (the part after the slash says how the word is
//                   inflected), "*word" a forbidden word; Enchant's
//                   personal word lists are the same lines
//   aspell          a personal word list: the header line
//                   "personal_ws-1.1 LANG COUNT [ENCODING]", then one word
//                   a line; COUNT is only a hint
//   libreoffice     a user dictionary: "OOoUserDict1", header lines
//                   ("lang: TAG", "type: positive" or "type: negative")
//                   up to a line "---", then one word a line in UTF-8;
//                   "=" inside a word marks where it may be hyphenated
//
// A reader finds the format from the start of the file (the first 64 KiB)
// and then hands out its entries one at a time, so that a file of any size
// is read in bounded memory. The writers make a whole file of words.
#ifndef LXV_LXVDICT_PEER_FORMATS_H_
#define LXV_LXVDICT_PEER_FORMATS_H_

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "lxvdict/line_reader.h"
#include "platform/status.h"

namespace lxv {

enum class PeerFormat { kPlain, kHunspell, kAspell, kLibreOffice };

// The bytes at the start of a file that its format is found from.
constexpr size_t kPeerSampleBytes = 64 * 1024;

// "a plain word list", "a hunspell or Enchant personal dictionary", ...
const char* PeerFormatName(PeerFormat format);

// The formats import reads, for the message on a file it does not know.
extern const char kPeerFormatsRead[];

// Parses the name export takes (plain, hunspell, aspell, libreoffice);
// false for any other.
bool ParsePeerFormat(std::string_view name, PeerFormat* format);

// One entry of a file's word part, in the order of the file. Its text is
// valid until the next entry is read.
struct PeerEntry {
  enum Kind {
    kWord,       // Text: the word, in UTF-8
    kForbidden,  // a word the file marks as one to reject (hunspell's
                 // "*word"); Text: the word, in UTF-8
    kNotText,    // a line that is no text in the file's encoding (not valid
                 // UTF-8, or control characters); Text empty
    kTooLong,    // a line longer than kMaxLineBytes: no word is that long
  };
  Kind Type = kWord;
  int64_t Line = 0;
  std::string_view Text;
  bool Ascii = false;  // Text is ASCII, the same bytes in code page 437
};

class PeerFileReader {
 public:
  explicit PeerFileReader(ChunkReader read) : lines_(std::move(read)) {}
  PeerFileReader(const PeerFileReader&) = delete;
  PeerFileReader& operator=(const PeerFileReader&) = delete;

  // Reads the start of the file and finds its format. False when it is
  // none of the formats, or one whose words are not to be taken (a
  // LibreOffice dictionary of exceptions, an aspell list in an encoding
  // not read here); *problem then says what the file is, in a sentence
  // that follows the file's name. False with *problem empty when the read
  // failed (status()).
  bool Recognise(std::string* problem);
  PeerFormat format() const { return format_; }

  // The next entry; header lines, comments and empty lines are passed
  // over. False at the end of the file or when a read failed (status()).
  bool Next(PeerEntry* entry);

  const Status& status() const { return lines_.status(); }

 private:
  enum class Encoding { kUndecided, kUtf8, kLatin1 };
  struct SampleLine {
    std::string Text;
    bool TooLong = false;
  };

  bool NextLine(std::string_view* line, bool* too_long, int64_t* number);
  bool IsHunspellLine(std::string_view line) const;
  bool RecogniseHeader(size_t first_line, std::string_view first,
                       std::string* problem);
  // The text of a word in UTF-8 (text itself, or decoded_); false when it
  // is no text in the file's encoding (control characters, or not valid
  // UTF-8).
  bool Decode(std::string_view text, std::string_view* utf8, bool* ascii);

  LineReader lines_;
  std::vector<SampleLine> sample_;  // the lines Recognise read, replayed
  size_t replayed_ = 0;
  int64_t line_number_ = 0;
  int64_t header_lines_ = 0;  // lines of the header, passed over by Next
  PeerFormat format_ = PeerFormat::kPlain;
  Encoding encoding_ = Encoding::kUndecided;
  std::string decoded_;       // a word of an ISO-8859-1 file, in UTF-8
  std::string unhyphenated_;  // a LibreOffice word without its "=" marks
};

// Why a word (UTF-8, lower case) cannot be written in a file of format so
// that the peer reads it back as that word; empty when it can.
std::string WhyPeerCannotHold(PeerFormat format, std::string_view word);

// Checks a language tag given for the header of an aspell or LibreOffice
// file: letters, digits, "_" and "-", at most 32 of them.
bool IsLanguageTag(std::string_view tag);

// The whole file of format holding words (UTF-8, each one the peer can
// hold), in the order given. language: the tag of the header (aspell
// "en_US", LibreOffice "en-US"; either spelling is taken for both); empty:
// aspell's "en", LibreOffice's "<none>" (every language).
std::string WritePeerFile(PeerFormat format,
                          const std::vector<std::string>& words,
                          const std::string& language);

}  // namespace lxv

#endif  // LXV_LXVDICT_PEER_FORMATS_H_
