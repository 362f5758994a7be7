// lxvdict pipe as an editor drives it: the real binary on pipes, a small
// main dictionary and user dictionaries in a temporary directory, answers
// compared with the literal lines of the ispell pipe protocol.
#ifndef LXV_TESTS_LXVDICT_PIPE_FIXTURE_H_
#define LXV_TESTS_LXVDICT_PIPE_FIXTURE_H_

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "dictionary/format.h"
#include "tests/support/dictionary_images.h"
#include "tests/support/files.h"
#include "tests/support/program.h"
#include "tests/support/temp_dir.h"

namespace lxv {

using testing::Escape;
using testing::FileExists;
using testing::ProgramOptions;
using testing::ProgramResult;
using testing::ReadFileOrDie;
using testing::WriteFileBytes;

inline const std::string kBanner =
    "@(#) International Ispell Version 3.1.20 (but really lxvdict " LXV_VERSION
    ")\n";

// The main dictionary of every case.
inline constexpr char kMainWords[] =
    "the\nten\ntea\nworld\nword\nwould\nhello\ncat\non\nwell\nknown\n"
    "caf\xC3\xA9\nna\xC3\xAFve\ndon't\nzebra\ndvorak\n";

class PipeTest : public ::testing::Test {
 protected:
  void SetUp() override {
    WriteFileBytes(Path("main.txt"), kMainWords);
    ProgramResult r = Lxvdict({"build", "main.txt", "VORNE.DCT"});
    ASSERT_EQ(r.ExitCode, 0) << r.Errors;
  }

  ProgramResult Lxvdict(const std::vector<std::string>& args,
                        const std::string& input = "",
                        ProgramOptions options = {}) {
    options.Input = input;
    if (options.WorkingDirectory.empty())
      options.WorkingDirectory = dir_.path();
    options.UnsetEnv.push_back("LXV_DICTIONARY");
    return testing::RunProgram(testing::ProgramPath("lxvdict"), args, options);
  }

  ProgramResult Pipe(const std::string& input,
                     std::vector<std::string> extra = {},
                     ProgramOptions options = {}) {
    std::vector<std::string> args = {"pipe", "-d", "VORNE.DCT"};
    args.insert(args.end(), extra.begin(), extra.end());
    return Lxvdict(args, input, options);
  }

  // The pipe with its standard error on its standard output, as an editor
  // that reads both as one stream (Emacs) gets them: Output holds both, in
  // the order written.
  ProgramResult MergedPipe(const std::string& input,
                           std::vector<std::string> extra = {}) {
    std::vector<std::string> args = {"-c",
                                     "exec \"$0\" \"$@\" 2>&1",
                                     testing::ProgramPath("lxvdict"),
                                     "pipe",
                                     "-d",
                                     "VORNE.DCT"};
    args.insert(args.end(), extra.begin(), extra.end());
    ProgramOptions options;
    options.Input = input;
    options.WorkingDirectory = dir_.path();
    options.UnsetEnv = {"LXV_DICTIONARY"};
    return testing::RunProgram("/bin/sh", args, options);
  }

  // The words of a user dictionary in the directory, read by the tests'
  // own reader of the format.
  std::set<std::string> WordsOf(const std::string& name) {
    return testing::UserWordsIn(Path(name));
  }

  std::string Path(const std::string& name) const { return dir_.File(name); }

  testing::TempDir dir_;
};

// VORNE<n>.USR.
inline std::string UserFile(int n) {
  return "VORNE" + std::to_string(n) + ".USR";
}

inline std::string Describe(const ProgramResult& r) {
  return "exit " + std::to_string(r.ExitCode) + "\nstdout:\n" +
         Escape(r.Output) + "\nstderr:\n" + Escape(r.Errors);
}

// Text sent to the pipe and the literal answers after the version line.
struct TextCase {
  const char* name;
  std::string input;
  std::string answers;
};

inline void ExpectAnswers(const TextCase& c, const ProgramResult& r) {
  SCOPED_TRACE(c.name);
  EXPECT_EQ(r.ExitCode, 0) << Describe(r);
  EXPECT_EQ(Escape(r.Output), Escape(kBanner + c.answers));
  EXPECT_EQ(r.Errors, "");
}

// A sound user dictionary of 64990 nodes, room for a word of 9 letters but
// not 10: every word of one to four letters A to Z, breadth first, as far
// as the nodes go.
inline std::string NearlyFullUserDictionary() {
  const size_t count = 64990;
  std::vector<TrieNode> nodes;        // nodes[k] is node k + 1
  std::vector<size_t> parents = {0};  // 0: the root list
  for (size_t next = 0; nodes.size() < count; ++next) {
    const size_t parent = parents[next];
    const size_t start = nodes.size() + 1;
    for (uint8_t code = 0; code < 26 && nodes.size() < count; ++code) {
      nodes.push_back(TrieNode{0, static_cast<uint8_t>(code | kEndOfWord)});
      parents.push_back(nodes.size());
    }
    nodes.back().CodeByte |= kLastSibling;
    if (parent != 0) nodes[parent - 1].Child = static_cast<uint16_t>(start);
  }
  return testing::MakeImage(static_cast<int32_t>(count), 50,
                            static_cast<int32_t>(count), nodes);
}

// The program on two pipes, talked to a line at a time; with
// merge_errors its standard error comes on the same pipe as its output, as
// Emacs reads them.
class LivePipe {
 public:
  LivePipe(const std::string& dir, const std::vector<std::string>& args,
           bool merge_errors = false) {
    int in[2], out[2];
    EXPECT_EQ(pipe(in), 0);
    EXPECT_EQ(pipe(out), 0);
    testing::ExecVectors exec(testing::ProgramPath("lxvdict"), args, {},
                              {"LXV_DICTIONARY"});
    pid_ = fork();
    if (pid_ == 0) {
      dup2(in[0], 0);
      dup2(out[1], 1);
      if (merge_errors) dup2(out[1], 2);
      close(in[1]);
      close(out[0]);
      if (chdir(dir.c_str()) != 0) _exit(127);
      execve(testing::ProgramPath("lxvdict").c_str(), exec.Argv(), exec.Envp());
      _exit(127);
    }
    close(in[0]);
    close(out[1]);
    to_ = in[1];
    from_ = out[0];
  }
  ~LivePipe() {
    if (to_ >= 0) close(to_);
    close(from_);
    if (pid_ > 0) {
      kill(pid_, SIGKILL);
      waitpid(pid_, nullptr, 0);
    }
  }

  void Send(const std::string& text) {
    ASSERT_EQ(write(to_, text.data(), text.size()),
              static_cast<ssize_t>(text.size()));
  }
  // Reads until the output ends with an empty line.
  std::string ReadAnswer() {
    std::string got;
    char c;
    while (got.size() < 2 || got.substr(got.size() - 2) != "\n\n") {
      if (read(from_, &c, 1) != 1) break;
      got.push_back(c);
      if (got == kBanner) got.clear();
    }
    return got;
  }
  // Reads until the output holds text; what was read, up to its end.
  std::string ReadUntil(const std::string& text) {
    std::string got;
    char c;
    while (got.find(text) == std::string::npos && read(from_, &c, 1) == 1) {
      got.push_back(c);
    }
    return got;
  }
  // Closes its input and waits for it; the exit status.
  int Finish() {
    close(to_);
    to_ = -1;
    int status = 0;
    waitpid(pid_, &status, 0);
    pid_ = -1;
    return status;
  }
  // Ends it with a signal; the exit status.
  int Kill(int signal) {
    kill(pid_, signal);
    int status = 0;
    waitpid(pid_, &status, 0);
    pid_ = -1;
    return status;
  }

 private:
  pid_t pid_ = -1;
  int to_ = -1;
  int from_ = -1;
};

}  // namespace lxv

#endif  // LXV_TESTS_LXVDICT_PIPE_FIXTURE_H_
