// A personal word list as ispell and hunspell keep one (~/.ispell_english,
// ~/.hunspell_en_US): one word a line in UTF-8. A word's "/FLAGS" are not
// part of it, a line starting with '*' (a word hunspell forbids) knows no
// word, and every line is kept as it is when words are added: new words are
// appended, one a line, and the list saved as every file of the kit is
// saved (platform/replace_file.h), over the file just read.
#ifndef LXV_LXVDICT_WORD_LIST_H_
#define LXV_LXVDICT_WORD_LIST_H_

#include <set>
#include <string>
#include <string_view>

#include "platform/env.h"
#include "platform/status.h"

namespace lxv {

// Far beyond any list a person writes; a larger file is refused, not read.
constexpr uint64_t kMaxWordListBytes = uint64_t{64} << 20;

class PersonalWordList {
 public:
  explicit PersonalWordList(Env* env) : env_(env) {}

  // Reads the list at path. A missing file is an empty list, made when the
  // first word is added; one that cannot be read, or holds NUL bytes (no
  // text, such as a dictionary file), is an error.
  Status Open(const std::string& path);
  const std::string& Path() const { return path_; }

  // Whether the list holds a word of this FoldedKey.
  bool Holds(const std::string& key) const { return keys_.count(key) > 0; }

  // Adds the word (UTF-8) and saves the list at once. The directory's lock
  // is held for the moment of the save (waiting up to wait_ms for it; Busy
  // when another program held it all the while), and the file is read
  // again under it, so that words another program added meanwhile are kept
  // (and known from then on).
  Status Add(const std::string& word, int wait_ms);

 private:
  Status Read(std::string* contents, bool* exists);
  // s, the read of contents, or why what it read is no word list.
  Status Checked(const Status& s, const std::string& contents) const;
  void Learn(std::string_view contents);

  Env* env_;
  std::string path_;
  std::set<std::string> keys_;
};

}  // namespace lxv

#endif  // LXV_LXVDICT_WORD_LIST_H_
