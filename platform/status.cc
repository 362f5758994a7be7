// Status text and the errno mapping.
#include "platform/status.h"

#include <cerrno>
#include <cstring>

namespace lxv {

std::string Status::ToString() const {
  const char* kind = "";
  switch (code_) {
    case Code::kOk:
      return "OK";
    case Code::kNotFound:
      kind = "not found";
      break;
    case Code::kCorruption:
      kind = "damaged";
      break;
    case Code::kIOError:
      kind = "I/O error";
      break;
    case Code::kNoSpace:
      kind = "disk full";
      break;
    case Code::kInvalidArgument:
      kind = "invalid argument";
      break;
    case Code::kBusy:
      kind = "busy";
      break;
    case Code::kChanged:
      kind = "changed";
      break;
  }
  return message_.empty() ? std::string(kind)
                          : std::string(kind) + ": " + message_;
}

Status PosixError(const std::string& context, int error_number) {
  // Where the system's own text says less than a user needs.
  const char* text = std::strerror(error_number);
  switch (error_number) {
    case EMFILE:
      text =
          "too many files are open in this program (its limit of open "
          "files was reached)";
      break;
    case ENFILE:
      text = "too many files are open on this system";
      break;
    case ELOOP:
      text =
          "its symbolic links lead round in a loop (or through more than "
          "40 links)";
      break;
    default:
      break;
  }
  std::string msg = context + ": " + text;
  switch (error_number) {
    case ENOENT:
    case ENOTDIR:
      return Status::NotFound(msg);
    case ENOSPC:
    case EDQUOT:
    case EFBIG:
      return Status::NoSpace(msg);
    case EWOULDBLOCK:
      return Status::Busy(msg);
    default:
      return Status::IOError(msg);
  }
}

std::string ReasonFor(const std::string& path, const Status& s) {
  const std::string& m = s.message();
  if (!path.empty() && m.size() > path.size() + 2 &&
      m.compare(0, path.size(), path) == 0) {
    if (m.compare(path.size(), 2, ": ") == 0) return m.substr(path.size() + 2);
    if (m[path.size()] == ' ') return m.substr(path.size() + 1);
  }
  return m.empty() ? s.ToString() : m;
}

}  // namespace lxv
