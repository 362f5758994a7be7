// A temporary directory for a test, removed with everything in it at the
// end of the test.
#ifndef LXV_TESTS_SUPPORT_TEMP_DIR_H_
#define LXV_TESTS_SUPPORT_TEMP_DIR_H_

#include <string>

namespace lxv::testing {

class TempDir {
 public:
  TempDir();
  ~TempDir();
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;

  const std::string& path() const { return path_; }
  // path() + "/" + name
  std::string File(const std::string& name) const;

 private:
  std::string path_;
};

}  // namespace lxv::testing

#endif  // LXV_TESTS_SUPPORT_TEMP_DIR_H_
