// Status: the one result type of every platform and library operation that
// can fail. It keeps "the file is damaged" (Corruption) apart from "the disk
// failed" (IOError, NoSpace), since callers and messages treat them
// differently. No exceptions cross a library boundary; errno is turned into
// a Status in exactly one place (PosixError).
#ifndef LXV_PLATFORM_STATUS_H_
#define LXV_PLATFORM_STATUS_H_

#include <string>
#include <string_view>

namespace lxv {

class Status {
 public:
  enum class Code {
    kOk,
    kNotFound,
    kCorruption,
    kIOError,
    kNoSpace,
    kInvalidArgument,
    kBusy,
    kChanged,
  };

  Status() = default;
  static Status OK() { return Status(); }
  static Status NotFound(std::string_view msg) {
    return Status(Code::kNotFound, msg);
  }
  static Status Corruption(std::string_view msg) {
    return Status(Code::kCorruption, msg);
  }
  static Status IOError(std::string_view msg) {
    return Status(Code::kIOError, msg);
  }
  // A write that the disk could not hold (a full disk or quota).
  static Status NoSpace(std::string_view msg) {
    return Status(Code::kNoSpace, msg);
  }
  static Status InvalidArgument(std::string_view msg) {
    return Status(Code::kInvalidArgument, msg);
  }
  // Another process holds the lock on a file.
  static Status Busy(std::string_view msg) { return Status(Code::kBusy, msg); }
  // A file is no longer the one that was read: another program replaced,
  // removed or changed it meanwhile.
  static Status Changed(std::string_view msg) {
    return Status(Code::kChanged, msg);
  }

  bool ok() const { return code_ == Code::kOk; }
  bool IsNotFound() const { return code_ == Code::kNotFound; }
  bool IsCorruption() const { return code_ == Code::kCorruption; }
  // True for every failure of the disk, a full disk included.
  bool IsIOError() const {
    return code_ == Code::kIOError || code_ == Code::kNoSpace;
  }
  bool IsNoSpace() const { return code_ == Code::kNoSpace; }
  bool IsInvalidArgument() const { return code_ == Code::kInvalidArgument; }
  bool IsBusy() const { return code_ == Code::kBusy; }
  bool IsChanged() const { return code_ == Code::kChanged; }
  Code code() const { return code_; }
  const std::string& message() const { return message_; }

  // "OK", or the kind of failure followed by the message.
  std::string ToString() const;

 private:
  Status(Code code, std::string_view msg) : code_(code), message_(msg) {}

  Code code_ = Code::kOk;
  std::string message_;
};

// Turns an errno value into a Status; context names the file or the call.
Status PosixError(const std::string& context, int error_number);

// Why an operation on path failed, for a message that names path already:
// the status message without the path it starts with ("X: No such file or
// directory", "X is a directory"), and without the kind of the status.
std::string ReasonFor(const std::string& path, const Status& s);

}  // namespace lxv

#endif  // LXV_PLATFORM_STATUS_H_
