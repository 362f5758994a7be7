// The completions for bash, as a user meets them: an interactive bash on a
// pseudo-terminal that has loaded the completion of lexivore (which finds
// lxvdict's beside it), keys typed with Tab, and the line bash shows.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/support/files.h"
#include "tests/support/pty.h"
#include "tests/support/temp_dir.h"

namespace lxv {
namespace {

using testing::Escape;
using testing::Session;
using testing::SessionOptions;
using testing::TempDir;
using testing::WriteFileBytes;

const std::string kPrompt = "READY> ";

TEST(CompletionTest, TabCompletesCommandsOptionsAndFiles) {
  TempDir dir;
  WriteFileBytes(dir.File("VORNE.DCT"), "x");
  WriteFileBytes(dir.File("words.txt"), "x");
  SessionOptions options;
  options.WorkingDirectory = dir.path();
  options.Env = {{"PS1", kPrompt}, {"INPUTRC", "/dev/null"}, {"TERM", "dumb"}};
  Session bash("/bin/bash", {"--norc", "--noprofile", "-i"}, options);
  ASSERT_TRUE(bash.Started());
  // The quotes keep the marker out of the echo of the typed line.
  bash.Send(". '" LXV_COMPLETIONS_DIR "/lexivore' && echo LOAD\"\"ED\r");
  ASSERT_TRUE(bash.WaitFor("\nLOADED\n" + kPrompt))
      << Escape(bash.ScreenText());

  struct Case {
    std::string typed;  // ends with a Tab
    std::string shown;  // the line bash shows then
  };
  const std::vector<Case> cases = {
      {"lexivore d\t", "lexivore dict "},
      {"lexivore up\t", "lexivore update "},
      {"lexivore update VO\t", "lexivore update VORNE.DCT "},
      {"lexivore install --h\t", "lexivore install --help "},
      {"lexivore dict ch\t", "lexivore dict check "},
      {"lexivore dict check --o\t", "lexivore dict check --old "},
      {"lexivore dict build --s\t", "lexivore dict build --section-words "},
      {"lexivore dict build w\t", "lexivore dict build words.txt "},
      {"lxvdict un\t", "lxvdict unknown "},
      {"lxvdict check V\t", "lxvdict check VORNE.DCT "},
      {"lxvdict pipe -d V\t", "lxvdict pipe -d VORNE.DCT "},
      {"lxvdict imp\t", "lxvdict import "},
      {"lxvdict import w\t", "lxvdict import words.txt "},
      {"lxvdict export --to a\t", "lxvdict export --to aspell "},
      {"lxvdict export --t\t", "lxvdict export --to "},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(Escape(c.typed));
    bash.Send(c.typed);
    EXPECT_TRUE(bash.WaitFor(c.shown)) << Escape(bash.ScreenText());
    // Ctrl-A and "#" make the line a comment, which Enter runs: nothing
    // is done, and the next prompt comes.
    bash.Send("\x01#\r");
    EXPECT_TRUE(bash.WaitFor(kPrompt)) << Escape(bash.ScreenText());
  }
  bash.Send("exit 0\r");
  EXPECT_EQ(bash.Wait(), 0);
}

}  // namespace
}  // namespace lxv
