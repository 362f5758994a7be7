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

// Saves image as the whole of the file at path (platform/replace_file.h):
// path holds either the old or the new bytes, and keeps what it is.
Status ReplaceFile(Env* env, const std::string& path,
                   const std::vector<uint8_t>& image,
                   bool new_and_empty = false) {
  Status s = new_and_empty
                 ? CreateFileContents(env, path, image.data(), image.size())
                 : ReplaceFileContents(env, path, image.data(), image.size());
  if (!s.ok()) {
    std::string what = "cannot write " + path + " (" + s.message() + ")";
    return s.IsNoSpace() ? Status::NoSpace(what) : Status::IOError(what);
  }
  return Status::OK();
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
  *error = read_only ? lib->env->OpenReadOnly(path, &d->File)
                     : lib->env->OpenReadWrite(path, &d->File);
  if (!error->ok()) return false;
  FileInfo info;
  *error = d->File->GetInfo(&info);
  if (!error->ok()) return false;
  // A user dictionary is saved whole, over its file: one that a save would
  // change into something else is not opened for writing at all.
  if (!read_only) {
    *error = CheckReplaceable(path, info);
    if (!error->ok()) return false;
  }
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
  FileInfo info;
  Status s = lib->env->GetFileInfo(path, &info);
  if (s.ok()) {
    return Status::InvalidArgument(path + " exists already");
  }
  if (!s.IsNotFound()) return s;
  std::string bytes = NewUserDictionaryImage(capacity);
  std::vector<uint8_t> image(bytes.begin(), bytes.end());
  // The new file holds no word yet: its name needs no sync of its own, the
  // first save of a word into it makes the directory durable.
  s = ReplaceFile(lib->env, path, image, /*new_and_empty=*/true);
  if (!s.ok()) return s;

  auto d = std::make_unique<Dictionary>();
  s = lib->env->OpenReadWrite(path, &d->File);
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

// Saves the words of d held in memory; reopen: hold the new file open in
// place of the old one, as the dictionary stays in the set.
Status SaveHeldWords(DictionaryLibrary* lib, Dictionary* d, bool reopen) {
  if (!d->WriteBlock.ok()) return d->WriteBlock;
  if (d->Trie == nullptr || d->PendingWords == 0) return Status::OK();
  LayOutImage(d);
  Status s = ReplaceFile(lib->env, d->Path, d->Image);
  if (!s.ok()) {
    d->WriteBlock = s;
    return s;
  }
  d->PendingWords = 0;
  d->FileSize = d->Image.size();
  // The old file is gone: hold the new one open in its place.
  if (d->IsOpen) d->File->Close();
  d->IsOpen = reopen && lib->env->OpenReadWrite(d->Path, &d->File).ok();
  return Status::OK();
}

}  // namespace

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
