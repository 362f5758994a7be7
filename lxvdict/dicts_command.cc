// lxvdict dicts: the dictionaries found by name, each with its main
// dictionary and the directory where the words added to it are kept.
#include <algorithm>

#include "lxvdict/tool.h"

namespace lxv {

int RunDictsCommand(Tool* tool) {
  Console* out = tool->io().out;
  const DictionaryPlaces places = PlacesFromEnvironment();
  const std::vector<DictionaryLocation> found = ListDictionaries(places);
  if (found.empty()) {
    out->Write("no dictionaries in " + DescribePlaces(places) + "\n");
    return kExitOk;
  }
  size_t width = 0;
  for (const DictionaryLocation& at : found) {
    width = std::max(width, at.Name.size());
  }
  for (const DictionaryLocation& at : found) {
    const std::string indent(width + 2, ' ');
    std::string text = at.Name + std::string(width + 2 - at.Name.size(), ' ') +
                       "main: " + at.Main + "\n" + indent + "user: ";
    if (!at.HasUserDirectory) {
      text += "none (neither XDG_DATA_HOME nor HOME is set)\n";
      out->Write(text);
      continue;
    }
    std::string files;
    for (int digit = 1; digit <= 9; ++digit) {
      FileInfo info;
      const std::string path = NumberedUserDictionary(at.UserDirectory, digit);
      if (!tool->io().env->GetFileInfo(path, &info).ok()) continue;
      files += (files.empty() ? "" : ", ") + path.substr(path.size() - 10);
    }
    text +=
        at.UserDirectory + " (" + (files.empty() ? "none yet" : files) + ")\n";
    out->Write(text);
  }
  return kExitOk;
}

}  // namespace lxv
