// The personal word list of lxvdict's pipe.
#include "lxvdict/word_list.h"

#include <memory>
#include <vector>

#include "dictionary/dictionary.h"
#include "lxvdict/pipe_text.h"
#include "lxvdict/suggestion_file.h"
#include "platform/dos_path.h"
#include "platform/replace_file.h"

namespace lxv {
namespace {

// How often a save reads again a list that another program keeps changing.
constexpr int kRereads = 8;

}  // namespace

Status PersonalWordList::Open(const std::string& path) {
  path_ = path;
  keys_.clear();
  std::string contents;
  bool exists = false;
  Status s = Read(&contents, &exists);
  if (s.ok()) Learn(contents);
  return s;
}

Status PersonalWordList::Read(std::string* contents, bool* exists) {
  contents->clear();
  *exists = false;
  Status s = ReadWholeFile(env_, path_, kMaxWordListBytes, contents);
  if (s.IsNotFound()) return Status::OK();
  if (s.ok()) *exists = true;
  return Checked(s, *contents);
}

Status PersonalWordList::Checked(const Status& s,
                                 const std::string& contents) const {
  if (s.IsInvalidArgument()) {
    return Status::InvalidArgument(path_ + " is larger than " +
                                   std::to_string(kMaxWordListBytes >> 20) +
                                   " MiB, which no word list is");
  }
  if (!s.ok()) return s;
  // A dictionary file or another binary file named by mistake must not
  // get words appended.
  if (contents.find('\0') != std::string::npos) {
    return Status::InvalidArgument(
        path_ + " is no word list: it holds NUL bytes, as no text does");
  }
  return Status::OK();
}

void PersonalWordList::Learn(std::string_view contents) {
  while (!contents.empty()) {
    const size_t end = contents.find('\n');
    std::string_view line = contents.substr(0, end);
    contents = end == std::string_view::npos ? std::string_view()
                                             : contents.substr(end + 1);
    const size_t flags = line.find('/');
    if (flags != std::string_view::npos) line = line.substr(0, flags);
    while (!line.empty() &&
           (line.back() == '\r' || line.back() == ' ' || line.back() == '\t')) {
      line.remove_suffix(1);
    }
    while (!line.empty() && (line.front() == ' ' || line.front() == '\t')) {
      line.remove_prefix(1);
    }
    if (line.empty() || line.front() == '*') continue;
    keys_.insert(FoldedKey(line));
  }
}

Status PersonalWordList::Add(const std::string& word, int wait_ms) {
  const std::string directory = DirectoryOf(path_);
  std::unique_ptr<FileLock> lock;
  LockHolder holder;
  std::string lock_path;
  Status s = LockUserDictionaries(env_, directory, wait_ms, &lock, &lock_path,
                                  &holder);
  if (s.IsBusy()) {
    return Status::Busy(lock_path + " is held by " + HolderName(holder));
  }
  if (!s.ok()) return s;
  // The file read is the one saved over: one that a program which does not
  // take the lock changes meanwhile is read again.
  const std::string key = FoldedKey(word);
  for (int tries = 0;; ++tries) {
    ReplaceTarget target;
    s = FindReplaceTarget(env_, path_, &target);
    if (!s.ok()) return s;
    std::string contents;
    if (target.Exists) {
      std::unique_ptr<File> file;
      FileInfo info;
      s = target.Place->Open(false, &file);
      if (s.ok()) s = file->GetInfo(&info);
      if (s.ok() && !SameFile(info, target.Info)) {
        s = Status::Changed(path_ + " changed while it was opened");
      }
      if (s.ok()) {
        s = Checked(
            ReadWholeFile(file.get(), path_, kMaxWordListBytes, &contents),
            contents);
      }
    }
    if (s.ok()) {
      Learn(contents);
      if (Holds(key)) return Status::OK();
      if (!contents.empty() && contents.back() != '\n') {
        contents.push_back('\n');
      }
      contents += word;
      contents.push_back('\n');
      s = SaveWholeFile(&target,
                        reinterpret_cast<const uint8_t*>(contents.data()),
                        contents.size());
    }
    if (s.IsChanged() && tries < kRereads) continue;
    if (s.ok()) keys_.insert(key);
    return s;
  }
}

}  // namespace lxv
