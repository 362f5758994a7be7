// The reader of older-format dictionaries: finds the sections of a file at
// open and walks the words of their tries depth-first through a visitor,
// reading one section's nodes from the file at a time. The reader only ever
// reads the file.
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
// Three outcomes of a walk are kept apart, each with its own counter:
// - damage (Damage()): a section whose header runs past the end of the file
//   is dropped, one whose node slots do is cut to the nodes that are there,
//   and the walk follows no Child outside its section's nodes or back onto
//   its own path and stops a list at the end of the section or where it runs
//   onto a node of the path;
// - words longer than 30 letters (LastWalk().LongWords): sound, but more
//   than a word of the walk holds; they are not handed to the visitor;
// - the bounds: the walk reads a node once for each path that leads to it,
//   so shared lists can make a small file hold an astronomical number of
//   paths. Each word of a trie ends on a node of its own, so no real
//   dictionary holds more words than the sections walked have nodes: the
//   walk stops before it reports one word more (the word bound,
//   LastWalk().WordBoundReached), and after kOldWalkWorkBound node reads
//   (the work bound, LastWalk().WorkBoundReached), far more than any real
//   dictionary needs;
// - a break: the sink is asked every kOldWalkStopInterval node reads
//   whether to stop (LastWalk().Stopped).
#ifndef LXV_OLDDICT_OLD_DICTIONARY_H_
#define LXV_OLDDICT_OLD_DICTIONARY_H_

#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "platform/env.h"
#include "platform/exit_chain.h"
#include "platform/status.h"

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
// The node reads one walk of a file may make. A walk reads a node once for
// each path to it, about one node per letter of a word that it does not
// share with the word before; a real dictionary of a few million words
// needs some tens of millions, and even five million words of 30 letters
// sharing nothing need 150 million.
constexpr int64_t kOldWalkWorkBound = int64_t{1} << 28;
// The walk asks its sink whether to stop (a break) every this many node
// reads: about a millisecond of walking.
constexpr int64_t kOldWalkStopInterval = int64_t{1} << 16;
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

// One section as found at open: where it lies and the header fields the
// reader uses (ReadOldHeader gives the whole header).
struct OldSection {
  int32_t Start = 0;  // byte position of the header
  // Byte position of the notional node 0: Start + 83.
  int32_t NodeBase = 0;
  int32_t NodeCapacity = 0;
  int32_t HeaderPosition = 0;
  // Nodes 1 to NodesPresent lie whole in the file. Equal to NodeCapacity
  // unless the file ends inside the section's node slots (the section is
  // cut) or NodeCapacity is negative (no nodes).
  int32_t NodesPresent = 0;
  uint8_t Skipped = 0;
};

// The nodes of one section, read from the file by LoadOldSection.
class OldSectionNodes {
 public:
  // The nodes held: 1 to Count().
  int32_t Count() const { return count_; }
  // Node n. A number outside 1 to Count() reads as a node that ends its
  // list and holds nothing: Child 0, LetterCode 0, LastSibling set,
  // EndOfWord clear.
  OldNode ReadOldNode(int32_t n) const;

 private:
  friend class OldDictionaryReader;
  std::vector<uint8_t> bytes_;  // node 1 first
  int32_t count_ = 0;
};

// What the load and the last walk met in a damaged file. All zero for a
// sound file.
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
  int64_t BadChildren = 0;      // Child beyond the section's nodes
  int64_t LoopingChildren = 0;  // Child or list leading back onto the path
  int64_t UnendedLists = 0;     // list without LastSibling, ended at the end

  bool Any() const {
    return ReadIncomplete || DroppedSections != 0 || CutSections != 0 ||
           BadChildren != 0 || LoopingChildren != 0 || UnendedLists != 0;
  }
};

// What the last walk left out of a file that need not be damaged.
struct OldWalkLimits {
  // Words longer than 30 letters, counted each time the walk met one.
  int64_t LongWords = 0;
  // The walk stopped at the work bound: the words after that point were
  // not reported.
  bool WorkBoundReached = false;
  int64_t NodeReads = 0;
  // The walk stopped at the word bound: it had reported (long words
  // included) as many words as the sections it walks have nodes, WordBound,
  // which is the most a trie of that many nodes holds.
  bool WordBoundReached = false;
  int64_t WordBound = 0;
  // The sink asked the walk to stop (OldWordSink::ShouldStop).
  bool Stopped = false;
};

// Receives one word. The word is the walk's own buffer: read it, copy it,
// never keep a reference to it.
using WordVisitor = std::function<void(std::string_view word)>;

// Receives the words of a walk as WordVisitors do, each with how many of its
// first letters are those of the word reported to Word before it (0 for the
// first), so that a caller that follows the words letter by letter keeps
// what it found for those letters. shared is below the word's length; it
// may fall short of the letters really shared, never exceed them.
class OldWordSink {
 public:
  // A word of 2 to 30 letters.
  virtual void Word(std::string_view word, size_t shared) = 0;
  // A word longer than 30 letters.
  virtual void LongWord(std::string_view word) = 0;
  // Asked every kOldWalkStopInterval node reads: true ends the walk there
  // (LastWalk().Stopped), as for a break.
  virtual bool ShouldStop() { return false; }

 protected:
  ~OldWordSink() = default;
};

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

  // Opens the file at path for reading only and finds every section; the
  // file stays open until CloseOldDictionary. False only when the file
  // cannot be opened (*error, when given, says why); the reader is then
  // left as it was. A damaged file loads as far as it is sound (Damage()).
  bool OpenOldDictionary(const std::string& path, Status* error = nullptr);

  // The whole header of a section of the open file. False when it cannot
  // be read again.
  bool ReadOldHeader(const OldSection& section, OldHeader* header);

  // Reads the nodes of a section of the open file into *nodes. False, with
  // the nodes that could be read, when the read fails or falls short.
  bool LoadOldSection(const OldSection& section, OldSectionNodes* nodes);

  // Calls visitor for every word of 2 to 30 letters of every section not
  // Skipped, last section of the file first, each depth-first in file
  // order, and long_visitor (when given) for every word longer than 30
  // letters. One-letter words are not reported. The visitors must not open
  // the old dictionary. The walk stops after work_bound node reads.
  void ForEachOldWord(const WordVisitor& visitor,
                      const WordVisitor& long_visitor = nullptr,
                      int64_t work_bound = kOldWalkWorkBound);
  // The same walk, reported to sink.
  void ForEachOldWord(OldWordSink* sink,
                      int64_t work_bound = kOldWalkWorkBound);

  // Closes the file and releases the sections. Writes nothing; safe to
  // call again and when nothing was loaded. Damage() stays as it was.
  void CloseOldDictionary();

  // The exit step: closes the old dictionary.
  void OldDictionaryExitHandler();

  // The sections in list order: the last section of the file first.
  const std::vector<OldSection>& Sections() const;
  const OldDictionaryDamage& Damage() const { return damage_; }
  bool IsDamaged() const { return damage_.Any(); }
  const OldWalkLimits& LastWalk() const { return limits_; }

  struct Image;

 private:
  // The nodes of section that LoadFrom reads: those that lie in the file.
  static int64_t NodesRead(const Image& image, const OldSection& section);
  static bool LoadFrom(const Image& image, const OldSection& section,
                       OldSectionNodes* nodes);

  Env* env_;
  std::shared_ptr<Image> image_;
  OldDictionaryDamage damage_;
  OldWalkLimits limits_;
};

}  // namespace lxv

#endif  // LXV_OLDDICT_OLD_DICTIONARY_H_
