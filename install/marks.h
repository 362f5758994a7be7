// File marks: how the installer tells one disk from another after a swap,
// and a distribution file from any other.
#ifndef LXV_INSTALL_MARKS_H_
#define LXV_INSTALL_MARKS_H_

#include <cstddef>
#include <cstdint>
#include <string>

#include "install/install.h"

namespace lxv {

// FNV-1a over the first bytes of a file (at most kFingerprintBytes).
uint64_t Fingerprint(const uint8_t* data, size_t n);

// Marks the file at path under name. NotFound when no file is there;
// another failure when it cannot be read.
Status MarkFile(Env* files, const std::string& path, const std::string& name,
                FileMark* mark);

// OK when directory holds mark's file with the same size and fingerprint;
// NotFound when it holds no such file or another one; another failure when
// it cannot be read.
Status CheckMark(Env* files, const std::string& directory,
                 const FileMark& mark);

// Sets *is_distribution when path names a file of the distribution (its
// device and inode), or the file being read (reading, when not null).
// Nothing at path is no failure; a path that cannot be looked at is.
Status IsDistributionFile(InstallContext* context, const std::string& path,
                          const FileInfo* reading, bool* is_distribution);

}  // namespace lxv

#endif  // LXV_INSTALL_MARKS_H_
