// The working state of the old dictionary's reader, shared by its source
// files and by nothing else: the open file and its sections.
#ifndef LXV_OLDDICT_READER_STATE_H_
#define LXV_OLDDICT_READER_STATE_H_

#include <memory>
#include <vector>

#include "olddict/old_dictionary.h"
#include "platform/env.h"

namespace lxv {

// The open file and its sections, shared with a walk in progress.
struct OldDictionaryReader::Image {
  std::unique_ptr<File> file;
  int32_t Size = 0;  // the bytes taken as the file: at most INT32_MAX
  std::vector<OldSection> Sections;  // list order: last section first
};

}  // namespace lxv

#endif  // LXV_OLDDICT_READER_STATE_H_
