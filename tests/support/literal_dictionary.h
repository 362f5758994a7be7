// The literal reference of word insertion: nodes moved one by one to open a
// slot, Child indexes raised by a scan of the whole trie, words placed node
// by node. It is slow on purpose and exists to show that the library writes
// exactly the same bytes. Nodes are reached through NodeAccess: an in-memory
// file image, or a real dictionary file node by node.
#ifndef LXV_TESTS_SUPPORT_LITERAL_DICTIONARY_H_
#define LXV_TESTS_SUPPORT_LITERAL_DICTIONARY_H_

#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "dictionary/dictionary.h"
#include "dictionary/format.h"
#include "texttables/upcase.h"

namespace lxv::testing {

class NodeAccess {
 public:
  virtual ~NodeAccess() = default;
  virtual TrieNode Read(int64_t n) = 0;
  virtual void Write(int64_t n, const TrieNode& node) = 0;
};

// Nodes of a file image held in a string.
class ImageNodes final : public NodeAccess {
 public:
  explicit ImageNodes(std::string* image) : image_(image) {}
  TrieNode Read(int64_t n) override;
  void Write(int64_t n, const TrieNode& node) override;

 private:
  std::string* image_;
};

// Nodes of an open dictionary, through the library's ReadNode/WriteNode.
class FileNodes final : public NodeAccess {
 public:
  FileNodes(DictionaryLibrary* lib, Dictionary* d) : lib_(lib), d_(d) {}
  TrieNode Read(int64_t n) override;
  void Write(int64_t n, const TrieNode& node) override;

 private:
  DictionaryLibrary* lib_;
  Dictionary* d_;
};

struct LiteralUserDictionary {
  NodeAccess* Nodes;
  DictionaryHeader Header;
  const CodeTable* Codes;
};

void OpenNodeSlot(LiteralUserDictionary* d, int32_t p);
void ShiftChildIndexes(LiteralUserDictionary* d, int32_t p);
int32_t PlaceSuffix(LiteralUserDictionary* d, int32_t p,
                    const std::string& suffix);
bool MatchLetter(LiteralUserDictionary* d, int32_t list_start,
                 std::string* word, int32_t* matched);
void InsertWord(LiteralUserDictionary* d, const std::string& word);

// SearchList on raw node bytes; a Child of 65000 is no child list when
// user is set. Stops where the image ends.
bool LiteralContains(const std::string& image, const CodeTable& codes,
                     const UpcaseTable& upcase, bool user,
                     const std::string& upper_word);

// A whole run of AddUserWord calls on images in memory: the main dictionary
// (may be empty: none) and the numbered user files VORNE<n>.USR.
class LiteralRun {
 public:
  LiteralRun(std::string main_image, const UpcaseTable* upcase);
  // Opens an existing user dictionary image as the newest one.
  void OpenUser(int digit, std::string image);
  // Creates VORNE<digit>.USR as update does for VORNE1.USR.
  void CreateUser(int digit, int32_t capacity);
  // Returns true when stored.
  bool AddUserWord(const std::string& word);
  bool IsKnownWord(const std::string& word);

  const std::map<int, std::string>& Files() const { return files_; }

 private:
  std::string main_;
  const UpcaseTable* upcase_;
  CodeTable codes_;
  std::map<int, std::string> files_;  // digit -> image
  std::vector<int> order_;            // open user dictionaries, oldest first
};

}  // namespace lxv::testing

#endif  // LXV_TESTS_SUPPORT_LITERAL_DICTIONARY_H_
