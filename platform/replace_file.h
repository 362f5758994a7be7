// Saving a whole file the way a file the user names must be saved: through
// a temporary file beside it, so that the name always holds either the old
// or the new contents, without changing what the file is, and only over
// the file that was found and checked.
//
//   - The file is found once (Env::FindPlace): its directory is held from
//     then on and no name is followed again. A symbolic link is followed
//     where the kernel's protected_symlinks rule would let this user
//     follow it: the file it names is replaced, in that file's own
//     directory, and the link stays a link. No file is made through a link
//     that leads to nothing.
//   - The new file is put in place only while the name still holds the
//     file that was found, unchanged (its device and inode, size and
//     modification time), or for a new file, nothing: otherwise the save
//     fails as Changed and the name keeps what another program put there.
//   - The new file keeps the old one's permission bits, its owner and
//     group as far as the process may set them, and its extended
//     attributes, the access list among them (FilePlace::TakeAttributes);
//     where they cannot be kept without widening access, the save fails.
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
#include <memory>
#include <string>

#include "platform/env.h"

namespace lxv {

// The file that saving to a path replaces, as it was found.
struct ReplaceTarget {
  std::unique_ptr<FilePlace> Place;
  bool Exists = false;  // false: the save makes it
  FileInfo Info;        // when it exists
  // A file the save makes is readable and writable by its owner alone
  // (0600), as in the user's own directories of dictionaries found by
  // name; else it has the mode of any new file.
  bool NewFilePrivate = false;
};

// Finds the file that saving to path would replace and checks that it may
// be replaced; the messages name path as given.
Status FindReplaceTarget(Env* env, const std::string& path,
                         ReplaceTarget* target);

// Why the file at path, described by info, may not be replaced by a save;
// OK when it may.
Status CheckReplaceable(const std::string& path, const FileInfo& info);

// One save in progress at a target that FindReplaceTarget found: the
// temporary file is written through file() and then put in the target's
// place by Finish. Destroyed without a successful Finish, it removes the
// temporary file and leaves the target as it was.
class WholeFileSave {
 public:
  explicit WholeFileSave(ReplaceTarget* target) : target_(target) {}
  WholeFileSave(const WholeFileSave&) = delete;
  WholeFileSave& operator=(const WholeFileSave&) = delete;
  ~WholeFileSave() { Abandon(); }

  // Creates the temporary file.
  Status Begin();
  // Goes on with a temporary file that an earlier save to the same target
  // made and wrote in part, at path (one its place gave), open as file.
  void Resume(const std::string& path, std::unique_ptr<File> file);
  File* file() const { return file_.get(); }
  const std::string& TemporaryPath() const { return temporary_; }

  // Gives the temporary file the attributes of the file it replaces, makes
  // it durable, closes it and puts it in the target's place, provided the
  // target still holds what was found (Changed otherwise, nothing changed);
  // then makes the directory durable, unless the target was missing and
  // sync_new_name is false (see CreateFileContents). On success the target
  // describes the new file (Exists, Info); on failure the temporary file is
  // gone.
  Status Finish(bool sync_new_name = true);

  // Closes and removes the temporary file; Finish after this fails.
  void Abandon();

  // Finish put the new file in the target's place (a failure after that is
  // one of the directory's sync).
  bool Placed() const { return placed_; }

 private:
  ReplaceTarget* target_;
  std::string temporary_;
  std::unique_ptr<File> file_;
  bool placed_ = false;
};

// Saves size bytes at data as the whole of the file at target, as a
// WholeFileSave does.
Status SaveWholeFile(ReplaceTarget* target, const uint8_t* data, size_t size,
                     bool sync_new_name = true);

// Finds the file at path and replaces its contents (creating it when there
// is none) with size bytes at data. On failure the file is as it was and
// the temporary file gone.
Status ReplaceFileContents(Env* env, const std::string& path,
                           const uint8_t* data, size_t size);

// The same save for a new file that holds nothing a user could lose, such
// as an empty dictionary: where no file is at path, the directory is not
// made durable. After a crash the name may then be missing, but it never
// names less than the whole contents, which are durable before the rename;
// the next ReplaceFileContents in that directory makes the name durable too.
// A file found at path is replaced exactly as by ReplaceFileContents.
Status CreateFileContents(Env* env, const std::string& path,
                          const uint8_t* data, size_t size);

}  // namespace lxv

#endif  // LXV_PLATFORM_REPLACE_FILE_H_
