// The reader of older-format dictionaries: loads every section of a file and
// walks the words of their tries depth-first through a visitor. The reader
// only ever reads the file.
//
// A file holds one or more sections back to back from byte 0, with no file
// header of its own (all fields little-endian, a longint is 32-bit signed):
//
//   OFFSET        SIZE  DESCRIPTION
//   S               86  OldHeader of the section starting at S (first: S = 0)
//   S+83+3n          3  OldNode n, for n = 1 to NodeCapacity
//   S+86+3*cap          the next section, when at least 7 bytes lie there
//
// OldHeader:
//
//   OFFSET  SIZE  DESCRIPTION
//        0    69  OldHeaderText (not interpreted)
//       69     4  not used
//       73     4  NodeCapacity: node slots that follow the header
//       77     4  not used
//       81     1  Skipped: non-zero, the section's words are not walked
//       82     4  HeaderPosition: where the header lies (not used)
//
// OldNode, read as V = b0 + 256*b1 + 65536*b2:
//
//   BITS   DESCRIPTION
//   0-16   Child: first node of the child list; 0 or 131000 none
//   17-21  LetterCode: index into kOldAlphabet
//   22     LastSibling (0x40 of b2): last node of its sibling list
//   23     EndOfWord (0x80 of b2): a word ends here
//
// A sibling list is the run of nodes from its first node up to the first one
// with LastSibling set; the root list starts at node 1.
//
// Damaged files are read as far as they are sound: a section whose header
// runs past the end of the file is dropped, one whose node slots do is cut to
// the nodes that are there, and the walk follows no Child outside its
// section's nodes or back onto its own path, stops a list at the end of the
// section, and goes no deeper than 30 letters. Damage() tells what was met.
#ifndef LXV_OLDDICT_OLD_DICTIONARY_H_
#define LXV_OLDDICT_OLD_DICTIONARY_H_

#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/env.h"
#include "platform/exit_chain.h"

namespace lxv {

constexpr int kOldHeaderSize = 86;
constexpr int kOldHeaderTextSize = 69;
constexpr int kOldNodeSize = 3;
// Node n of a section lies at NodeBase + 3n, NodeBase = S + 83.
constexpr int32_t kOldNodeBaseOffset = kOldHeaderSize - kOldNodeSize;
constexpr int32_t kOldNoChildMark = 131000;
constexpr int kMaxOldWordLength = 30;
// A further section is read only when this many bytes follow a section.
constexpr int32_t kOldMinTrailingSection = 7;
// The node visits a section's walk may make: far more than a sound trie
// needs (one visit per node), so that only pathological tries hit it.
constexpr int64_t kOldWalkBaseBudget = 4096;
constexpr int64_t kOldWalkBudgetPerNode = 64;
static_assert(kOldHeaderTextSize + 4 + 4 + 4 + 1 + 4 == kOldHeaderSize);

// The 32 letters of the format, eight times over, so that the third node
// byte shifted right by one (flags included) indexes it as well as the
// LetterCode does.
extern const std::array<uint8_t, 256> kOldAlphabet;

struct OldHeader {
  std::array<uint8_t, kOldHeaderTextSize> OldHeaderText{};
  int32_t NodeCapacity = 0;
  uint8_t Skipped = 0;
  int32_t HeaderPosition = 0;
  // The 86 header bytes as read.
  std::array<uint8_t, kOldHeaderSize> Raw{};
};

// Decodes the 86 bytes at in.
OldHeader DecodeOldHeader(const uint8_t* in);

struct OldNode {
  int32_t Child = 0;
  uint8_t LetterCode = 0;
  bool LastSibling = false;
  bool EndOfWord = false;
};

// Decodes the 3 node bytes at in.
OldNode DecodeOldNode(const uint8_t* in);

// One loaded section.
struct OldDictionary {
  OldHeader Header;
  // Byte position of the notional node 0: the section's start plus 83.
  int32_t NodeBase = 0;
  // Nodes 1 to NodesPresent lie whole in the file. Equal to NodeCapacity
  // unless the file ends inside the section's node slots (the section is
  // cut) or NodeCapacity is negative (no nodes).
  int32_t NodesPresent = 0;
};

// What a load and the last walk met in a damaged file. All zero for a sound
// file.
struct OldDictionaryDamage {
  // Part of the file could not be read (a read error, or bytes beyond the
  // reach of a longint position); the bytes read are used.
  bool ReadIncomplete = false;
  // Section headers cut off by the end of the file (also a file too short
  // for its first header), dropped.
  int32_t DroppedSections = 0;
  // Sections whose node slots run past the end of the file, cut to the
  // nodes present, or whose NodeCapacity is negative. Loading stops there.
  int32_t CutSections = 0;
  // From the last ForEachOldWord, counted where met:
  int64_t BadChildren = 0;        // Child beyond the section's nodes
  int64_t LoopingChildren = 0;    // Child leading back onto the current path
  int64_t UnendedLists = 0;       // list without LastSibling, ended at the end
  int64_t LongPaths = 0;          // Child below a 30th letter, not followed
  int32_t ExhaustedSections = 0;  // walks stopped by the visit budget

  bool Any() const {
    return ReadIncomplete || DroppedSections != 0 || CutSections != 0 ||
           BadChildren != 0 || LoopingChildren != 0 || UnendedLists != 0 ||
           LongPaths != 0 || ExhaustedSections != 0;
  }
};

// Receives one word of 2 to 30 characters. The word is the walk's own
// buffer: read it, copy it, never keep a reference to it.
using WordVisitor = std::function<void(const std::string& word)>;

// The reader state; one per program.
class OldDictionaryReader {
 public:
  // env is not owned and must outlive the reader.
  explicit OldDictionaryReader(Env* env);
  OldDictionaryReader(const OldDictionaryReader&) = delete;
  OldDictionaryReader& operator=(const OldDictionaryReader&) = delete;
  ~OldDictionaryReader();

  // Start-up step: empties the section list and registers
  // OldDictionaryExitHandler on exits (when not null). The reader must
  // outlive the chain's run.
  void InitOldDictionaryReader(ExitChain* exits);

  // Opens the file at path for reading only and loads every section. False
  // only when the file cannot be opened; the reader is then left as it was.
  // A damaged file loads as far as it is sound (see Damage()).
  bool OpenOldDictionary(const std::string& path);

  // Node n of section, from the contents read at open. A number outside
  // the section's nodes present (or nothing loaded) reads as a node that
  // ends its list and holds nothing: Child 0, LetterCode 0, LastSibling set,
  // EndOfWord clear.
  OldNode ReadOldNode(const OldDictionary& section, int32_t n) const;

  // Calls visitor for every word of every section not Skipped, last section
  // of the file first, each depth-first in file order. One-letter words are
  // not reported. The visitor must not open or close the old dictionary.
  void ForEachOldWord(const WordVisitor& visitor);

  // Releases the file's contents and the sections. Writes nothing; safe to
  // call again and when nothing was loaded. Damage() stays as it was.
  void CloseOldDictionary();

  // The exit step: closes the old dictionary.
  void OldDictionaryExitHandler();

  // The sections in list order: the last section of the file first.
  const std::vector<OldDictionary>& Sections() const;
  const OldDictionaryDamage& Damage() const { return damage_; }
  bool IsDamaged() const { return damage_.Any(); }

  struct Image;

 private:
  Env* env_;
  std::shared_ptr<const Image> image_;
  OldDictionaryDamage damage_;
};

}  // namespace lxv

#endif  // LXV_OLDDICT_OLD_DICTIONARY_H_
