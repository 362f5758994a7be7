// Saving a whole file the way a file the user names must be saved: through
// a temporary file beside it, so that the name always holds either the old
// or the new contents, and without changing what the file is.
//
//   - A symbolic link is followed: the file it names is replaced, in that
//     file's own directory, and the link stays a link.
//   - The new file keeps the old one's permission bits, and its owner and
//     group as far as the process may set them (Env::CreateTemporary).
//   - What may not be replaced is refused and left as it is: something that
//     is not a regular file (a device, a FIFO, a socket, a directory), a
//     file that is not Writable (FileInfo: a 0444 file even for root), and
//     a file with several names (hard links), whose other names would keep
//     the old contents.
//   - The temporary file is created exclusively under a name no entry has,
//     so that no file of the user's (a "<name>.tmp" of their own) is ever
//     touched.
//
// Any program of the kit that writes a file the user names uses this.
#ifndef LXV_PLATFORM_REPLACE_FILE_H_
#define LXV_PLATFORM_REPLACE_FILE_H_

#include <cstddef>
#include <cstdint>
#include <string>

#include "platform/env.h"

namespace lxv {

// The file that saving to a path replaces.
struct ReplaceTarget {
  std::string Path;     // the path, or the file its links lead to
  bool Exists = false;  // false: the save creates it
  FileInfo Info;        // when it exists
};

// Finds the file that saving to path would replace and checks that it may
// be replaced; the messages name path as given.
Status FindReplaceTarget(Env* env, const std::string& path,
                         ReplaceTarget* target);

// Why the file at path, described by info, may not be replaced by a save;
// OK when it may.
Status CheckReplaceable(const std::string& path, const FileInfo& info);

// Replaces the contents of the file at path (creating it when there is
// none) with size bytes at data: a temporary file beside the target is
// written, made durable, renamed over the target, and the directory made
// durable. On failure the target is as it was and the temporary file gone.
Status ReplaceFileContents(Env* env, const std::string& path,
                           const uint8_t* data, size_t size);

// The same save for a new file that holds nothing a user could lose, such
// as an empty dictionary: where no file is at path, the directory is not
// made durable. After a crash the name may then be missing, but it never
// names less than the whole contents, which are durable before the rename;
// the next ReplaceFileContents in that directory makes the name durable too.
// A file found at path is replaced exactly as by ReplaceFileContents. A new
// file gets the permission bits new_mode (0: as the host makes new files).
Status CreateFileContents(Env* env, const std::string& path,
                          const uint8_t* data, size_t size,
                          uint32_t new_mode = 0);

}  // namespace lxv

#endif  // LXV_PLATFORM_REPLACE_FILE_H_
