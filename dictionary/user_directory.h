// The directory of the user dictionaries as the programs of the kit share
// it: one lock on the directory, which update holds for its whole run and
// every other program (an editor's pipe, the language server) only for the
// moment it stores a word, and the temporary files that saves killed
// before they finished left there, which the holder of the lock removes.
#ifndef LXV_DICTIONARY_USER_DIRECTORY_H_
#define LXV_DICTIONARY_USER_DIRECTORY_H_

#include <memory>
#include <string>

#include "platform/env.h"

namespace lxv {

// How long a program waits for the lock while another holds it: a store
// holds it for milliseconds, a run of update for as long as the run.
constexpr int kStoreLockWaitMs = 3000;

// The path that the lock of directory (empty or ending in a separator) is
// taken on, as messages name it: "." for the current directory.
std::string LockPathOf(const std::string& directory);

// Takes the lock on directory, trying again for wait_ms while another
// process holds it. Busy when it still does; *holder then names that
// process as far as the host tells (Process 0 when it does not).
Status LockForStore(Env* env, const std::string& directory, int wait_ms,
                    std::unique_ptr<FileLock>* lock, LockHolder* holder);

// The holder for messages: "update (process 4242)", or "another program"
// when the host does not tell.
std::string HolderName(const LockHolder& holder);

// Whether the holder is a run of update.
bool HolderIsUpdate(const LockHolder& holder);

// For the holder of the lock: removes the temporary files that saves of
// VORNE1.USR to VORNE9.USR in directory began and never finished
// (VORNE1.USR.k3Q9xZ.tmp, left by a program that was killed), as
// Env::RemoveAbandonedFiles removes them; how many went. A file of another
// name, of another user, with several names, or held by a save in
// progress stays.
int RemoveAbandonedSaves(Env* env, const std::string& directory);

}  // namespace lxv

#endif  // LXV_DICTIONARY_USER_DIRECTORY_H_
