// Dictionaries found by name. A dictionary NAME (a language tag such as
// en_US) is the main dictionary NAME/VORNE.DCT in the first of these
// directories that holds one:
//
//   the user's:     $XDG_DATA_HOME/lexivore (default ~/.local/share/lexivore)
//   the system's:   DIR/lexivore for each DIR of $XDG_DATA_DIRS
//                   (default /usr/local/share and /usr/share)
//
// The user dictionaries (VORNE1.USR to VORNE9.USR) of a dictionary found by
// name always live in the user's own directory for that name, wherever its
// main dictionary was found, so that no word is ever written beside a file
// of the system's. That directory is made when the first word is stored,
// readable by the user alone (0700), and so are the files in it (0600).
//
// Any other text names a main dictionary by its path, with its user
// dictionaries beside it, as always. These are host paths: the places come
// from the environment, not from the drive map.
#ifndef LXV_DICTIONARY_PLACES_H_
#define LXV_DICTIONARY_PLACES_H_

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/status.h"

namespace lxv {

// The file name of a main dictionary in a directory of a name.
constexpr char kMainDictionaryFileName[] = "VORNE.DCT";
// The permission bits of the user's own directories and files.
constexpr uint32_t kPrivateDirectoryMode = 0700;
constexpr uint32_t kPrivateFileMode = 0600;

// The directories searched, in order; each holds one directory per name.
struct DictionaryPlaces {
  std::string UserRoot;  // empty when neither XDG_DATA_HOME nor HOME is set
  std::vector<std::string> SystemRoots;
};

// The places that the environment gives: getenv reads a variable (null when
// unset). Relative paths are passed over, as the XDG rules say.
DictionaryPlaces PlacesFromEnvironment(
    const std::function<const char*(const char*)>& getenv);
// The same from this process's environment.
DictionaryPlaces PlacesFromEnvironment();

// True when text is a dictionary name rather than a path: a language tag
// of two or three lower-case ASCII letters, then any number of parts that
// are "_" or "-" and one to eight ASCII letters or digits (en, en_US,
// de_DE_frami, en-medical); at most 64 characters.
bool IsDictionaryName(std::string_view text);

// Where a main dictionary and its user dictionaries are.
struct DictionaryLocation {
  std::string Main;  // the main dictionary's path
  // The directory of the user dictionaries: empty (the current directory)
  // or ending in a separator. Meaningless when HasUserDirectory is false.
  std::string UserDirectory;
  // False for a dictionary found by name when there is no user directory
  // (neither XDG_DATA_HOME nor HOME): no user dictionary is searched, and
  // no word can be stored.
  bool HasUserDirectory = true;
  // The name it was found by; empty when it was given as a path. A
  // dictionary found by name has its user dictionaries in the user's own
  // directory for the name (MakePrivateDirectory before storing a word).
  std::string Name;
};

// Finds the dictionary of a name. NotFound, in one line naming every
// directory searched, when none of them holds it.
Status FindDictionaryByName(const DictionaryPlaces& places,
                            std::string_view name,
                            DictionaryLocation* location);

// A main dictionary named by a command's argument: a dictionary name is
// found by name (FindDictionaryByName), anything else is a path whose user
// dictionaries lie beside it (DOS paths included).
Status LocateMainDictionary(const DictionaryPlaces& places,
                            const std::string& argument,
                            DictionaryLocation* location);

// Every dictionary found by name, each name once (the first place that
// holds it), sorted by name.
std::vector<DictionaryLocation> ListDictionaries(
    const DictionaryPlaces& places);

// The directories searched, for messages: "A, B and C".
std::string DescribePlaces(const DictionaryPlaces& places);

// Makes directory (a path ending in a separator: the user's own directory
// of a dictionary found by name) and each missing directory above it,
// with mode 0700; an existing one is left as it is. An error names what
// could not be made.
Status MakePrivateDirectory(const std::string& directory);

// Why no word of a dictionary found by name can be stored where there is
// no user directory.
extern const char kNoUserDirectory[];

}  // namespace lxv

#endif  // LXV_DICTIONARY_PLACES_H_
