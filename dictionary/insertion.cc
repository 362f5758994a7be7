// Word insertion into the newest user dictionary, with numbered overflow
// files.
#include "dictionary/dictionary.h"
#include "dictionary/dictionary_state.h"
#include "dictionary/user_trie.h"

namespace lxv {
namespace {

Dictionary* NewestUserDictionary(DictionaryLibrary* lib) {
  for (Dictionary* d = lib->Set->Head.get(); d != nullptr; d = d->Next.get()) {
    if (!d->IsMain) return d;
  }
  return nullptr;
}

AddOutcome Failed(Status error, int lost_words) {
  AddOutcome outcome;
  outcome.Result = AddOutcome::kFailed;
  outcome.Error = std::move(error);
  outcome.LostWords = lost_words;
  return outcome;
}

}  // namespace

std::string NumberedUserDictionary(const std::string& directory, int digit) {
  return directory + "VORNE" + static_cast<char>('0' + digit) + ".USR";
}

bool IsUserDictionaryName(std::string_view path) {
  const size_t slash = path.find_last_of("/\\:");
  std::string_view name =
      slash == std::string_view::npos ? path : path.substr(slash + 1);
  if (name.size() != 10) return false;
  std::string upper(name);
  for (char& c : upper) {
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 32);
  }
  return upper.compare(0, 5, "VORNE") == 0 && upper[5] >= '1' &&
         upper[5] <= '9' && upper.compare(6, 4, ".USR") == 0;
}

AddOutcome AddUserWord(DictionaryLibrary* lib, const std::string& word,
                       const std::string& directory, bool known_checked) {
  AddOutcome outcome;
  std::string w = word.substr(0, kMaxUserWordLength);
  // A word shorter than two characters is asked of lookup whatever the
  // caller says: lookup answers it without a dictionary (known, unless it
  // is a digit, which no dictionary can store), and so none is ever stored.
  if ((!known_checked || w.size() < 2) && IsKnownWord(lib, w)) {
    return outcome;  // kKnown
  }
  w = UpcaseString(*lib->upcase, w);
  for (char c : w) {
    if (!InCodeAlphabet(static_cast<uint8_t>(c))) {
      outcome.Result = AddOutcome::kUnstorable;
      return outcome;
    }
  }
  Dictionary* d = NewestUserDictionary(lib);
  if (d != nullptr) {
    if (!d->WriteBlock.ok()) return Failed(d->WriteBlock, 0);
    if (d->Trie == nullptr) {
      return Failed(
          Status::Corruption(d->Path + " was changed node by node and is "
                                       "not written by word insertion"),
          0);
    }
    // Stored unless the file would reach the FreeNodeMark.
    if (d->Trie->InsertWord(w, lib->Codes)) {
      d->ImageCurrent = false;
      d->Header.NodeCount = d->Trie->NodeCount();
      d->Header.WordCount =
          static_cast<int32_t>(static_cast<uint32_t>(d->Header.WordCount) + 1);
      WriteHeader(lib, d);
      ++d->PendingWords;
      d->Unsaved.append(w).push_back('\n');
      if (d->PendingWords >= lib->CheckpointWords) {
        int earlier = d->PendingWords - 1;
        Status s = Checkpoint(lib, d);
        if (!s.ok()) return Failed(s, earlier);
      }
      outcome.Result = AddOutcome::kStored;
      return outcome;
    }
    // Full: its words reach the disk before the next file is made.
    int pending = d->PendingWords;
    Status s = Checkpoint(lib, d);
    if (!s.ok()) return Failed(s, pending);
  }

  if (lib->Set->AllNineThere && lib->Set->AllNineDirectory == directory) {
    outcome.Result = AddOutcome::kAllFull;
    return outcome;
  }
  // The smallest digit whose file cannot be opened for writing.
  int digit = 0;
  for (int n = 9; n >= 1; --n) {
    std::unique_ptr<File> probe;
    if (lib->env->OpenReadWrite(NumberedUserDictionary(directory, n), &probe)
            .ok()) {
      probe->Close();
    } else {
      digit = n;
    }
  }
  if (digit == 0) {
    lib->Set->AllNineThere = true;
    lib->Set->AllNineDirectory = directory;
    outcome.Result = AddOutcome::kAllFull;
    return outcome;
  }
  const std::string path = NumberedUserDictionary(directory, digit);
  FileInfo info;
  if (lib->env->GetFileInfo(path, &info).ok()) {
    // Never replace a dictionary that is there but cannot be written.
    return Failed(
        Status::IOError(path + " exists but cannot be opened for writing"), 0);
  }
  Status s = CreateUserDictionary(lib, path, kOverflowDictionaryCapacity);
  if (!s.ok()) return Failed(s, 0);
  return AddUserWord(lib, w, directory);
}

}  // namespace lxv
