// The set of open dictionaries: start-up, opening, creation, checkpoints
// and closing, and node access through the NodeCache.
#include <algorithm>
#include <cstring>

#include "dictionary/dictionary.h"
#include "dictionary/dictionary_state.h"
#include "dictionary/user_trie.h"
#include "platform/replace_file.h"

namespace lxv {
namespace {

Status ReadImage(File* file, const std::string& path, uint64_t size,
                 std::vector<uint8_t>* image) {
  image->assign(static_cast<size_t>(std::min(size, kMaxImageSize)), 0);
  size_t got = 0;
  Status s = file->Read(0, image->size(), image->data(), &got);
  if (!s.ok()) return s;
  if (got != image->size()) {
    return Status::IOError(path + ": the file shrank while it was read");
  }
  return Status::OK();
}

// The failure of a save of the file at path, as the library reports it.
Status CannotWrite(const std::string& path, const Status& s) {
  std::string what = "cannot write " + path + " (" + s.message() + ")";
  return s.IsNoSpace() ? Status::NoSpace(what) : Status::IOError(what);
}

void LinkAtHead(DictionaryLibrary* lib, std::unique_ptr<Dictionary> d) {
  d->Opening = ++lib->Set->SetChanges;
  lib->Set->AllNineThere = false;
  d->Next = std::move(lib->Set->Head);
  lib->Set->Head = std::move(d);
}

// Brings the image of a dictionary held in memory up to date.
void LayOutImage(Dictionary* d) {
  d->Trie->LayOut(&d->Image);
  EncodeHeader(d->Header, d->Image.data());
  d->ImageCurrent = true;
}

// Opens a file and reads what the library holds of it; nothing is linked.
// A user dictionary is checked: one that passes is held as a trie, one that
// fails keeps no image and gets its WriteBlock.
bool OpenFile(DictionaryLibrary* lib, const std::string& path, bool is_main,
              bool read_only, std::unique_ptr<Dictionary>* out, Status* error) {
  auto d = std::make_unique<Dictionary>();
  FileInfo info;
  if (read_only) {
    *error = lib->env->OpenReadOnly(path, &d->File);
    if (error->ok()) *error = d->File->GetInfo(&info);
  } else {
    // A user dictionary is saved whole, over its file: one that a save
    // would change into something else is not opened for writing at all.
    // What is opened is held: a save expects to find that file there.
    *error = FindReplaceTarget(lib->env, path, &d->Target);
    if (error->ok() && !d->Target.Exists) {
      *error = Status::NotFound(path + ": No such file or directory");
    }
    if (error->ok()) *error = d->Target.Place->Open(true, &d->File);
    if (error->ok()) *error = d->File->GetInfo(&info);
    if (error->ok()) *error = CheckReplaceable(path, info);
    d->Target.Info = info;
  }
  if (!error->ok()) return false;
  d->FileSize = info.Size;
  d->Path = path;
  d->IsOpen = true;
  d->IsMain = is_main;
  if (is_main || d->FileSize <= kMaxImageSize) {
    *error = ReadImage(d->File.get(), path, d->FileSize, &d->Image);
    if (!error->ok()) return false;
  }
  uint8_t header[kHeaderSize] = {};
  // An empty file has no image data at all (a null pointer).
  if (!d->Image.empty()) {
    std::memcpy(header, d->Image.data(),
                std::min<size_t>(kHeaderSize, d->Image.size()));
  }
  d->Header = DecodeHeader(header);

  if (!is_main) {
    auto trie = std::make_unique<UserTrie>(lib->UserWordFilterLog2);
    Status check =
        d->FileSize > kMaxImageSize
            ? Status::Corruption("the file is too large for a user dictionary")
            : UserTrie::Parse(d->Image, trie.get());
    if (check.ok()) {
      d->Trie = std::move(trie);
      if (read_only) {
        d->WriteBlock =
            Status::InvalidArgument(path + " is open for reading only");
      }
    } else {
      d->WriteBlock =
          Status::Corruption(path + " is damaged: " + check.message());
      d->Image.clear();
    }
  }
  *out = std::move(d);
  *error = Status::OK();
  return true;
}

}  // namespace

DictionaryLibrary::DictionaryLibrary() = default;
DictionaryLibrary::~DictionaryLibrary() = default;

void InitDictionaryLibrary(DictionaryLibrary* lib, Env* env,
                           const UpcaseTable* upcase, ExitChain* exits) {
  lib->env = env;
  lib->upcase = upcase;
  // A new set counts on from the old one's changes.
  const uint64_t changes = lib->Set != nullptr ? lib->Set->SetChanges + 1 : 0;
  lib->Set = std::make_unique<DictionarySet>();
  lib->Set->SetChanges = changes;
  BuildCodeTable(&lib->Codes);
  lib->Set->CacheEnabled = true;
  lib->Set->NodeCache.assign(kCacheSlotCount, CacheSlot{});
  if (exits != nullptr) {
    exits->Register([lib] { DictionaryExitHandler(lib); });
  }
}

bool OpenDictionary(DictionaryLibrary* lib, const std::string& path,
                    bool is_main, Status* error) {
  Status ignored;
  if (error == nullptr) error = &ignored;
  std::unique_ptr<Dictionary> d;
  if (!OpenFile(lib, path, is_main, is_main, &d, error)) return false;
  // The cache tells blocks apart by position only: blocks of a main
  // dictionary opened before must not answer for this one.
  if (is_main) {
    for (CacheSlot& slot : lib->Set->NodeCache) slot.Key = -1;
  }
  LinkAtHead(lib, std::move(d));
  return true;
}

bool OpenUserDictionaryReadOnly(DictionaryLibrary* lib, const std::string& path,
                                Status* error) {
  Status ignored;
  if (error == nullptr) error = &ignored;
  std::unique_ptr<Dictionary> d;
  if (!OpenFile(lib, path, false, true, &d, error)) return false;
  LinkAtHead(lib, std::move(d));
  return true;
}

Status CreateUserDictionary(DictionaryLibrary* lib, const std::string& path,
                            int32_t capacity) {
  auto d = std::make_unique<Dictionary>();
  Status s = FindReplaceTarget(lib->env, path, &d->Target);
  if (s.ok() && d->Target.Exists) {
    return Status::InvalidArgument(path + " exists already");
  }
  if (!s.ok()) return s;
  std::string bytes = NewUserDictionaryImage(capacity);
  std::vector<uint8_t> image(bytes.begin(), bytes.end());
  // The new file holds no word yet: its name needs no sync of its own, the
  // first save of a word into it makes the directory durable.
  d->Target.NewFilePrivate = lib->PrivateNewFiles;
  s = SaveWholeFile(&d->Target, image.data(), image.size(),
                    /*sync_new_name=*/false);
  if (!s.ok()) return CannotWrite(path, s);
  s = d->Target.Place->Open(true, &d->File);
  if (!s.ok()) return s;
  d->Path = path;
  d->IsOpen = true;
  d->IsMain = false;
  d->Header = DecodeHeader(image.data());
  d->FileSize = image.size();
  d->Trie = std::make_unique<UserTrie>(lib->UserWordFilterLog2);
  s = UserTrie::Parse(image, d->Trie.get());
  if (!s.ok()) return s;
  d->Image = std::move(image);
  LinkAtHead(lib, std::move(d));
  return Status::OK();
}

namespace {

// How often a save reads a file that another program keeps changing
// before it gives up.
constexpr int kMaxRereads = 8;

// The user dictionary d as its file now holds it, which another program
// replaced, removed or changed since d read or saved it, with the words
// stored since the last save put in again: each word of either is then
// held. A file that is not there any more starts as a new dictionary of d's
// capacity. Nothing of d changes when this fails.
Status Reread(DictionaryLibrary* lib, Dictionary* d) {
  const std::string& path = d->Path;
  ReplaceTarget now;
  Status s = d->Target.Place->FindAgain(&now.Place);
  if (s.ok()) s = now.Place->Look(&now.Info);
  std::unique_ptr<File> file;
  std::vector<uint8_t> image;
  if (s.IsNotFound()) {
    now.Info = FileInfo();
    const std::string bytes = NewUserDictionaryImage(d->Header.NodeCapacity);
    image.assign(bytes.begin(), bytes.end());
    s = Status::OK();
  } else {
    now.Exists = true;
    if (s.ok()) s = CheckReplaceable(path, now.Info);
    if (s.ok()) s = now.Place->Open(true, &file);
    if (s.ok()) s = file->GetInfo(&now.Info);
    if (s.ok()) s = CheckReplaceable(path, now.Info);
    if (s.ok() && now.Info.Size > kMaxImageSize) {
      s = Status::Corruption("the file is too large for a user dictionary");
    }
    if (s.ok()) s = ReadImage(file.get(), path, now.Info.Size, &image);
  }
  auto trie = std::make_unique<UserTrie>(lib->UserWordFilterLog2);
  if (s.ok()) s = UserTrie::Parse(image, trie.get());
  if (!s.ok()) {
    return Status::IOError(path +
                           " was replaced or changed by another program, "
                           "and what it holds now cannot be written (" +
                           s.message() + ")");
  }
  DictionaryHeader header = DecodeHeader(image.data());
  std::string unsaved;
  int stored = 0;
  int no_room = 0;
  for (size_t at = 0, end; at < d->Unsaved.size(); at = end + 1) {
    end = d->Unsaved.find('\n', at);
    const std::string_view word(d->Unsaved.data() + at, end - at);
    CharCode codes[kMaxUserWordLength];
    const int length =
        static_cast<int>(std::min<size_t>(word.size(), kMaxUserWordLength));
    for (int i = 0; i < length; ++i) {
      codes[i] = lib->Codes[static_cast<uint8_t>(word[i])];
    }
    if (trie->Contains(codes, length)) continue;
    if (!trie->InsertWord(word, lib->Codes)) {
      ++no_room;
      continue;
    }
    header.WordCount =
        static_cast<int32_t>(static_cast<uint32_t>(header.WordCount) + 1);
    unsaved.append(word).push_back('\n');
    ++stored;
  }
  if (no_room > 0) {
    return Status::IOError(path +
                           " was replaced or changed by another program "
                           "with a file that has no room for " +
                           std::to_string(no_room) +
                           " of the words added since it was last saved");
  }
  header.NodeCount = trie->NodeCount();
  if (d->IsOpen) d->File->Close();
  d->File = std::move(file);
  d->IsOpen = d->File != nullptr;
  d->Target = std::move(now);
  d->FileSize = image.size();
  d->Image = std::move(image);
  d->Trie = std::move(trie);
  d->Header = header;
  d->PendingWords = stored;
  d->Unsaved = std::move(unsaved);
  d->ImageCurrent = false;
  ++d->Rereads;
  ++lib->Set->SetChanges;
  return Status::OK();
}

// Saves the words of d held in memory; reopen: hold the new file open in
// place of the old one, as the dictionary stays in the set. A file that
// another program replaced or changed since it was read is read again and
// the words stored since the last save are put into it (Reread).
Status SaveHeldWords(DictionaryLibrary* lib, Dictionary* d, bool reopen) {
  if (!d->WriteBlock.ok()) return d->WriteBlock;
  for (int rereads = 0;; ++rereads) {
    if (d->Trie == nullptr || d->PendingWords == 0) return Status::OK();
    LayOutImage(d);
    Status s = SaveWholeFile(&d->Target, d->Image.data(), d->Image.size());
    if (s.ok()) break;
    if (s.IsChanged() && rereads < kMaxRereads) s = Reread(lib, d);
    if (!s.ok()) {
      d->WriteBlock = CannotWrite(d->Path, s);
      return d->WriteBlock;
    }
  }
  d->PendingWords = 0;
  d->Unsaved.clear();
  d->FileSize = d->Image.size();
  // The old file is gone: hold the new one open in its place, provided the
  // name still leads to it.
  if (d->IsOpen) d->File->Close();
  d->IsOpen = false;
  FileInfo info;
  if (reopen && d->Target.Place->Open(true, &d->File).ok() &&
      d->File->GetInfo(&info).ok() && SameFile(info, d->Target.Info)) {
    d->IsOpen = true;
  }
  return Status::OK();
}

}  // namespace

Status RereadIfChanged(DictionaryLibrary* lib, Dictionary* d, bool* changed) {
  if (changed != nullptr) *changed = false;
  if (d->Target.Place == nullptr || d->Trie == nullptr || !d->WriteBlock.ok()) {
    return Status::OK();
  }
  FileInfo now;
  Status s = d->Target.Place->Look(&now);
  if (s.ok() && d->Target.Exists && SameFile(now, d->Target.Info)) {
    return Status::OK();
  }
  if (s.IsNotFound() && !d->Target.Exists) return Status::OK();
  if (!s.ok() && !s.IsNotFound()) return s;
  s = Reread(lib, d);
  if (s.ok() && changed != nullptr) *changed = true;
  return s;
}

Status Checkpoint(DictionaryLibrary* lib, Dictionary* d) {
  return SaveHeldWords(lib, d, /*reopen=*/true);
}

void DictionaryExitHandler(DictionaryLibrary* lib) {
  CloseAllDictionaries(lib);
}

Status CloseAllDictionaries(DictionaryLibrary* lib) {
  Status first;
  if (lib->Set == nullptr) return first;
  ++lib->Set->SetChanges;
  lib->Set->AllNineThere = false;
  while (lib->Set->Head != nullptr) {
    std::unique_ptr<Dictionary> d = std::move(lib->Set->Head);
    lib->Set->Head = std::move(d->Next);
    Status s = SaveHeldWords(lib, d.get(), /*reopen=*/false);
    if (!s.ok() && d->PendingWords > 0 && first.ok()) first = s;
    if (d->IsOpen) d->File->Close();
  }
  return first;
}

bool ReadNode(DictionaryLibrary* lib, Dictionary* d, int64_t index,
              TrieNode* node) {
  if (index < 1) return false;
  const int64_t position = NodeOffset(d, index);
  if (d->IsMain) {
    if (lib->Set->CacheEnabled) {
      return ReadCachedNode(lib->Set.get(), d, index, node);
    }
    if (position + kNodeSize > static_cast<int64_t>(d->Image.size())) {
      return false;
    }
    *node = DecodeNode(d->Image.data() + position);
    return true;
  }
  if (d->Trie != nullptr) {
    if (!d->ImageCurrent) LayOutImage(d);
    if (position + kNodeSize > static_cast<int64_t>(d->Image.size())) {
      return false;
    }
    *node = DecodeNode(d->Image.data() + position);
    return true;
  }
  if (!d->IsOpen) return false;
  uint8_t bytes[kNodeSize];
  size_t got = 0;
  if (!d->File->Read(position, kNodeSize, bytes, &got).ok() ||
      got != kNodeSize) {
    return false;
  }
  *node = DecodeNode(bytes);
  return true;
}

Status WriteNode(DictionaryLibrary* lib, Dictionary* d, int64_t index,
                 const TrieNode& node) {
  if (index < 1) return Status::InvalidArgument("there is no node 0");
  const int64_t position = NodeOffset(d, index);
  ++lib->Set->SetChanges;
  if (d->IsMain) {
    const int64_t block = NodeOffset(d, index & ~int64_t{7});
    lib->Set->NodeCache[(static_cast<uint32_t>(block) >> 3) & 511].Key = -1;
  }
  if (d->Trie != nullptr) {
    // Changed node by node, the file is no longer what the trie in memory
    // describes: save pending words, then work on the file alone.
    Status s = Checkpoint(lib, d);
    if (!s.ok()) return s;
    d->Trie.reset();
    d->Image.clear();
    d->Unsaved.clear();
  }
  if (!d->IsOpen) return Status::IOError(d->Path + ": not open");
  uint8_t bytes[kNodeSize];
  EncodeNode(node, bytes);
  Status s = d->File->Write(position, bytes, kNodeSize);
  if (!s.ok()) return s;
  if (d->IsMain &&
      position + kNodeSize <= static_cast<int64_t>(d->Image.size())) {
    std::memcpy(d->Image.data() + position, bytes, kNodeSize);
  }
  d->FileSize = std::max<uint64_t>(d->FileSize, position + kNodeSize);
  return Status::OK();
}

Status WriteHeader(DictionaryLibrary*, Dictionary* d) {
  if (d->Trie != nullptr) {
    EncodeHeader(d->Header, d->Image.data());
    return Status::OK();
  }
  if (!d->IsOpen) return Status::IOError(d->Path + ": not open");
  uint8_t bytes[kHeaderSize];
  EncodeHeader(d->Header, bytes);
  return d->File->Write(static_cast<uint32_t>(d->Header.HeaderPosition), bytes,
                        kHeaderSize);
}

Status SetHeader(DictionaryLibrary* lib, Dictionary* d,
                 const DictionaryHeader& header) {
  d->Header = header;
  return WriteHeader(lib, d);
}

}  // namespace lxv
