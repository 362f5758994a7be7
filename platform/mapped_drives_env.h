// An Env that writes only onto the drives the user mapped, for a program
// whose every path is a DOS path (install). Reads go wherever the Env
// below goes; a call that creates, empties, renames or removes a file,
// makes a directory or takes a lock is refused unless its path lies on a
// mapped drive and, with every link followed, within the root of one. So
// drive C at the host's "/" (no LXV_DRIVE_C) serves for finding files and
// never receives one.
#ifndef LXV_PLATFORM_MAPPED_DRIVES_ENV_H_
#define LXV_PLATFORM_MAPPED_DRIVES_ENV_H_

#include <memory>
#include <string>

#include "platform/dos_path.h"
#include "platform/env.h"
#include "platform/status.h"

namespace lxv {

// base must outlive the result.
std::unique_ptr<Env> NewMappedDrivesEnv(Env* base, const DriveMap& drives);

// For a message on the host: the host path that dos_path names, then why
// s failed ("/home/ann/dos/c/NEW/LXV: No such file or directory"); s's own
// message when the path names no host path.
std::string HostReason(const DriveMap& drives, const std::string& dos_path,
                       const Status& s);

}  // namespace lxv

#endif  // LXV_PLATFORM_MAPPED_DRIVES_ENV_H_
