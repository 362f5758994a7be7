// Dictionaries found by name: the places of the environment, the search,
// the listing and the user's own directories.
#include "dictionary/places.h"

#include <dirent.h>
#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <map>

#include "platform/dos_path.h"

namespace lxv {
namespace {

constexpr char kKitDirectory[] = "/lexivore";

bool IsLowerAscii(char c) { return c >= 'a' && c <= 'z'; }
bool IsAsciiAlnum(char c) {
  return IsLowerAscii(c) || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9');
}

// An absolute path without the separators it ends in ("/" stays).
std::string WithoutTrailingSlashes(std::string path) {
  while (path.size() > 1 && path.back() == '/') path.pop_back();
  return path;
}

bool IsRegularFile(const std::string& path) {
  struct stat st;
  return ::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

std::string MainIn(const std::string& root, std::string_view name) {
  return root + "/" + std::string(name) + "/" + kMainDictionaryFileName;
}

// The roots in search order: the user's first.
std::vector<std::string> Roots(const DictionaryPlaces& places) {
  std::vector<std::string> roots;
  if (!places.UserRoot.empty()) roots.push_back(places.UserRoot);
  roots.insert(roots.end(), places.SystemRoots.begin(),
               places.SystemRoots.end());
  return roots;
}

void FillUserDirectory(const DictionaryPlaces& places, std::string_view name,
                       DictionaryLocation* location) {
  location->Name = std::string(name);
  location->HasUserDirectory = !places.UserRoot.empty();
  location->UserDirectory =
      location->HasUserDirectory
          ? places.UserRoot + "/" + std::string(name) + "/"
          : std::string();
}

}  // namespace

DictionaryPlaces PlacesFromEnvironment(
    const std::function<const char*(const char*)>& getenv) {
  auto absolute = [&](const char* variable) -> std::string {
    const char* value = getenv(variable);
    if (value == nullptr || value[0] != '/') return std::string();
    return WithoutTrailingSlashes(value);
  };
  DictionaryPlaces places;
  std::string data_home = absolute("XDG_DATA_HOME");
  if (data_home.empty()) {
    const std::string home = absolute("HOME");
    if (!home.empty()) data_home = (home == "/" ? "" : home) + "/.local/share";
  }
  if (!data_home.empty()) {
    places.UserRoot = (data_home == "/" ? "" : data_home) + kKitDirectory;
  }
  const char* dirs = getenv("XDG_DATA_DIRS");
  std::string list = dirs != nullptr && dirs[0] != '\0'
                         ? dirs
                         : "/usr/local/share/:/usr/share/";
  size_t start = 0;
  while (start <= list.size()) {
    size_t end = list.find(':', start);
    if (end == std::string::npos) end = list.size();
    std::string dir = list.substr(start, end - start);
    start = end + 1;
    if (dir.empty() || dir[0] != '/') continue;
    dir = WithoutTrailingSlashes(dir);
    const std::string root = (dir == "/" ? "" : dir) + kKitDirectory;
    if (root != places.UserRoot &&
        std::find(places.SystemRoots.begin(), places.SystemRoots.end(), root) ==
            places.SystemRoots.end()) {
      places.SystemRoots.push_back(root);
    }
  }
  return places;
}

DictionaryPlaces PlacesFromEnvironment() {
  return PlacesFromEnvironment([](const char* v) { return std::getenv(v); });
}

bool IsDictionaryName(std::string_view text) {
  if (text.size() > 64) return false;
  size_t i = 0;
  while (i < text.size() && IsLowerAscii(text[i])) ++i;
  if (i < 2 || i > 3) return false;
  while (i < text.size()) {
    if (text[i] != '_' && text[i] != '-') return false;
    const size_t part = ++i;
    while (i < text.size() && IsAsciiAlnum(text[i])) ++i;
    if (i == part || i - part > 8) return false;
  }
  return true;
}

std::string DescribePlaces(const DictionaryPlaces& places) {
  const std::vector<std::string> roots = Roots(places);
  std::string text;
  for (size_t k = 0; k < roots.size(); ++k) {
    if (k > 0) text += k + 1 == roots.size() ? " and " : ", ";
    text += roots[k];
  }
  return text.empty() ? "no directory (no XDG_DATA_DIRS, no HOME)" : text;
}

Status FindDictionaryByName(const DictionaryPlaces& places,
                            std::string_view name,
                            DictionaryLocation* location) {
  *location = DictionaryLocation();
  if (IsDictionaryName(name)) {
    for (const std::string& root : Roots(places)) {
      const std::string main = MainIn(root, name);
      if (!IsRegularFile(main)) continue;
      location->Main = main;
      FillUserDirectory(places, name, location);
      return Status::OK();
    }
  }
  return Status::NotFound("no dictionary " + std::string(name) + " in " +
                          DescribePlaces(places) + " (each would hold " +
                          std::string(name) + "/" + kMainDictionaryFileName +
                          ")");
}

Status LocateMainDictionary(const DictionaryPlaces& places,
                            const std::string& argument,
                            DictionaryLocation* location) {
  if (IsDictionaryName(argument)) {
    return FindDictionaryByName(places, argument, location);
  }
  *location = DictionaryLocation();
  location->Main = argument;
  location->UserDirectory = DirectoryOf(argument);
  return Status::OK();
}

std::vector<DictionaryLocation> ListDictionaries(
    const DictionaryPlaces& places) {
  std::map<std::string, DictionaryLocation> found;
  for (const std::string& root : Roots(places)) {
    DIR* dir = ::opendir(root.c_str());
    if (dir == nullptr) continue;
    while (const struct dirent* entry = ::readdir(dir)) {
      const std::string name = entry->d_name;
      if (!IsDictionaryName(name) || found.count(name) > 0) continue;
      const std::string main = MainIn(root, name);
      if (!IsRegularFile(main)) continue;
      DictionaryLocation location;
      location.Main = main;
      FillUserDirectory(places, name, &location);
      found.emplace(name, std::move(location));
    }
    ::closedir(dir);
  }
  std::vector<DictionaryLocation> list;
  for (auto& [name, location] : found) list.push_back(std::move(location));
  return list;
}

const char kNoUserDirectory[] =
    "there is no directory for your own words: neither XDG_DATA_HOME nor "
    "HOME is set";

Status MakePrivateDirectory(const std::string& path) {
  // Each level from the top, so that every directory made is 0700.
  for (size_t slash = path.find('/', 1); slash != std::string::npos;
       slash = path.find('/', slash + 1)) {
    const std::string level = path.substr(0, slash);
    struct stat st;
    if (::stat(level.c_str(), &st) == 0) {
      if (!S_ISDIR(st.st_mode)) {
        return Status::IOError(level + " is not a directory");
      }
      continue;
    }
    if (errno != ENOENT) return PosixError(level, errno);
    if (::mkdir(level.c_str(), kPrivateDirectoryMode) != 0 && errno != EEXIST) {
      return PosixError(level, errno);
    }
  }
  return Status::OK();
}

}  // namespace lxv
