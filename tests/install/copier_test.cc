// The file copier in-process: the hard drive copy, the floppy copy in both
// drive modes with its prompts and batches, the memory reserve, the copier
// never writing over its own source, the disk checks of single-drive mode,
// and every failed file operation (through the FaultEnv).
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "install/install.h"
#include "tests/install/rig.h"

namespace lxv {
namespace {

using testing::Bytes;
using testing::Count;
using testing::Distribution;
using testing::Escape;
using testing::InstallRig;
using testing::ListDirectory;
using testing::ReadFileOrDie;
using testing::WriteFileBytes;

const std::string kTargetPrompt =
    "Insert target floppy in drive A:\nPress [ENTER] when ready";
const std::string kSourcePrompt =
    "Insert source floppy in drive A:\nPress [ENTER] when ready";

// The screen of one file of a single-drive copy on drive A.
std::string SingleDriveScreen(const std::string& name, int batches) {
  std::string text = "Copying file: " + name + "...\n";
  for (int i = 0; i < batches; ++i) {
    text += kTargetPrompt + "\n" + kSourcePrompt + "\n";
  }
  return text;
}

// A user at one floppy drive: the target disk goes in at the target
// prompt, the source disk at the source prompt.
void SwapLikeAUser(InstallRig* rig, const std::string& source_disk,
                   const std::string& target_disk) {
  rig->keys()->SetBeforeKey([=](size_t) {
    const std::string& text = rig->screen.Text();
    if (text.ends_with(kTargetPrompt)) rig->Insert('A', target_disk);
    if (text.ends_with(kSourcePrompt)) rig->Insert('A', source_disk);
  });
}

void ExpectCopied(const Distribution& dist, const std::string& target_dir,
                  const std::vector<std::string>& names) {
  for (const std::string& name : names) {
    SCOPED_TRACE(name);
    EXPECT_TRUE(ReadFileOrDie(target_dir + "/" + name) == dist.Files.at(name));
  }
  EXPECT_EQ(ListDirectory(target_dir).size(), names.size());
}

void ExpectIntact(const Distribution& dist, const std::string& dir) {
  for (const auto& [name, bytes] : dist.Files) {
    SCOPED_TRACE(name);
    EXPECT_TRUE(ReadFileOrDie(dir + "/" + name) == bytes);
  }
}

const std::vector<std::string> kHardDriveNames = {"KESTO.EXE", "LXV.EXE",
                                                  "UPDATE.EXE", "VORNE.DCT"};
const std::vector<std::string> kFloppyNames = {"KESTO.EXE", "LXV.EXE",
                                               "VORNE.DCT"};

// On a terminal every key waiting goes with the one that answered the
// prompt; from a pipe or a file exactly one key is taken.
TEST(WaitForReadyTest, DiscardsWaitingKeysOnlyOnATerminal) {
  for (bool terminal : {true, false}) {
    SCOPED_TRACE(terminal);
    ScriptedKeyboard keys(std::vector<std::string>{"\r\r\r", "x"}, terminal);
    StringConsole screen;
    InstallContext context;
    context.Screen = &screen;
    context.Keys = &keys;
    EXPECT_TRUE(WaitForReady(&context));
    EXPECT_EQ(keys.KeysRead(), terminal ? 3u : 1u);
    EXPECT_EQ(screen.Text(), "");  // the key is not echoed
  }
  ScriptedKeyboard none("");
  InstallContext context;
  StringConsole screen;
  context.Screen = &screen;
  context.Keys = &none;
  EXPECT_FALSE(WaitForReady(&context));  // the end of input
}

TEST(HardDriveCopyTest, CopiesFourFilesExactlyAndReplacesOldOnes) {
  InstallRig rig;
  // A 1-byte file, a multiple of the block, one byte over, an empty one.
  Distribution dist = Distribution::WithSizes(1, 3 * 4096, 4097, 0);
  dist.WriteTo(rig.Host("c/DIST"));
  testing::MakeDir(rig.Host("c/LXV"));
  WriteFileBytes(rig.Host("c/LXV/VORNE.DCT"), Bytes(100000, 9));
  rig.context.SourceDir = "C:\\DIST\\";
  rig.context.TargetDir = "C:\\LXV\\";
  rig.SetKeys(std::make_unique<ScriptedKeyboard>(""));

  EXPECT_EQ(InstallToHardDrive(&rig.context), Outcome::kDone);
  EXPECT_EQ(rig.screen.Text(),
            "Copying file: LXV.EXE...\n"
            "Copying file: VORNE.DCT...\n"
            "Copying file: KESTO.EXE...\n"
            "Copying file: UPDATE.EXE...\n");
  ExpectCopied(dist, rig.Host("c/LXV"), kHardDriveNames);
  EXPECT_FALSE(rig.context.LineOpen);
}

TEST(FloppyCopyTest, TwoDrivesAskForTheFormattedDiskOnce) {
  struct Case {
    std::string source_dir;
    std::string target_dir;
  };
  for (const Case& c : {Case{"A:\\", "B:\\"}, Case{"C:\\DIST\\", "A:\\"}}) {
    SCOPED_TRACE(c.source_dir + " to " + c.target_dir);
    InstallRig rig;
    Distribution dist = Distribution::WithSizes(204801, 50 * 4096, 10);
    std::string source =
        c.source_dir == "A:\\" ? rig.NewDisk("source") : rig.Host("c/DIST");
    dist.WriteTo(source);
    std::string target = rig.NewDisk("target");
    WriteFileBytes(target + "/LXV.EXE", Bytes(300000, 8));  // older, longer
    if (c.source_dir == "A:\\") rig.Insert('A', source);
    rig.Insert(c.target_dir[0], target);
    rig.context.SourceDir = c.source_dir;
    rig.context.TargetDir = c.target_dir;
    rig.SetKeys(std::make_unique<ScriptedKeyboard>("\r"));

    EXPECT_EQ(InstallToFloppy(&rig.context), Outcome::kDone);
    EXPECT_FALSE(rig.context.SingleDrive);
    EXPECT_EQ(rig.screen.Text(), "Insert formatted target disk in drive " +
                                     c.target_dir.substr(0, 2) +
                                     "Press [ENTER] when ready\n"
                                     "Copying file: LXV.EXE...\n"
                                     "Copying file: VORNE.DCT...\n"
                                     "Copying file: KESTO.EXE...\n");
    EXPECT_TRUE(rig.keys()->UsedUp());
    ExpectCopied(dist, target, kFloppyNames);  // UPDATE.EXE is not copied
    ExpectIntact(dist, source);
  }
}

TEST(FloppyCopyTest, SingleDriveSwapsDisksOncePerBatch) {
  InstallRig rig;
  // With 50 blocks a batch holds 204800 bytes: two batches, then one each.
  Distribution dist = Distribution::WithSizes(204801, 204800, 4096);
  std::string source = rig.NewDisk("source");
  std::string target = rig.NewDisk("target");
  dist.WriteTo(source);
  WriteFileBytes(target + "/LXV.EXE", Bytes(300000, 8));
  rig.Insert('A', source);
  rig.context.SourceDir = "A:\\";
  rig.context.TargetDir = "A:\\";
  rig.SetKeys(std::make_unique<ScriptedKeyboard>(std::string(8, '\r')));
  SwapLikeAUser(&rig, source, target);

  EXPECT_EQ(InstallToFloppy(&rig.context), Outcome::kDone);
  EXPECT_TRUE(rig.context.SingleDrive);
  EXPECT_EQ(rig.screen.Text(), SingleDriveScreen("LXV.EXE", 2) +
                                   SingleDriveScreen("VORNE.DCT", 1) +
                                   SingleDriveScreen("KESTO.EXE", 1));
  EXPECT_TRUE(rig.keys()->UsedUp());
  ExpectCopied(dist, target, kFloppyNames);
  ExpectIntact(dist, source);
}

// With the pool's budget at 4096 + 10000 bytes, two blocks are taken, so a
// batch carries 8192 bytes.
TEST(FloppyCopyTest, BatchCountIsTheFileSizeOverTheBatchSizeRoundedUp) {
  struct Case {
    size_t size;
    int batches;
  };
  const std::vector<Case> cases = {
      {1, 1}, {8191, 1}, {8192, 1}, {8193, 2}, {4 * 4096, 2}, {4 * 4096 + 1, 3},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.size);
    InstallRig rig;
    BudgetPool pool(4096 + kHeapReserve);
    rig.UsePool(&pool);
    Distribution dist = Distribution::WithSizes(c.size, 1, 1);
    std::string source = rig.NewDisk("source");
    std::string target = rig.NewDisk("target");
    dist.WriteTo(source);
    rig.Insert('A', source);
    rig.context.SourceDir = rig.context.TargetDir = "A:\\";
    rig.context.SingleDrive = true;
    rig.SetKeys(std::make_unique<ScriptedKeyboard>(std::string(20, '\r')));
    SwapLikeAUser(&rig, source, target);

    EXPECT_EQ(CopyFileInBatches(&rig.context, "LXV.EXE", true), Outcome::kDone);
    EXPECT_EQ(rig.screen.Text(), SingleDriveScreen("LXV.EXE", c.batches));
    EXPECT_TRUE(ReadFileOrDie(target + "/LXV.EXE") == dist.Files.at("LXV.EXE"));
    EXPECT_EQ(pool.MostBlocksHeld(), 2u);
    EXPECT_EQ(pool.BlocksHeld(), 0u);  // all given back
  }
}

TEST(FloppyCopyTest, BlocksAreTakenWhileThePoolKeepsItsReserve) {
  struct Case {
    size_t budget;
    size_t blocks;
  };
  const std::vector<Case> cases = {
      {12000, 1},  // the first block leaves 7904 bytes: no second one
      {3 * 4096 + 9999, 3},
      {3 * 4096 + 10000, 4},  // 10000 left after three: one more
      {60 * 4096 + 10000, 50},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.budget);
    InstallRig rig;
    BudgetPool pool(c.budget);
    rig.UsePool(&pool);
    Distribution dist = Distribution::WithSizes(300000, 1, 1);
    dist.WriteTo(rig.Host("c/DIST"));
    std::string target = rig.NewDisk("target");
    rig.Insert('A', target);
    rig.context.SourceDir = "C:\\DIST\\";
    rig.context.TargetDir = "A:\\";
    rig.SetKeys(std::make_unique<ScriptedKeyboard>(""));

    EXPECT_EQ(CopyFileInBatches(&rig.context, "LXV.EXE", false),
              Outcome::kDone);
    EXPECT_EQ(pool.MostBlocksHeld(), c.blocks);
    EXPECT_EQ(pool.BlocksHeld(), 0u);
    EXPECT_TRUE(ReadFileOrDie(target + "/LXV.EXE") == dist.Files.at("LXV.EXE"));
  }
}

TEST(FloppyCopyTest, OneBlockPerBatchMeansOneSwapPairPerBlock) {
  InstallRig rig;
  BudgetPool pool(12000);
  rig.UsePool(&pool);
  Distribution dist = Distribution::WithSizes(3 * 4096 + 1, 1, 1);
  std::string source = rig.NewDisk("source");
  std::string target = rig.NewDisk("target");
  dist.WriteTo(source);
  rig.Insert('A', source);
  rig.context.SourceDir = rig.context.TargetDir = "A:\\";
  rig.context.SingleDrive = true;
  rig.SetKeys(std::make_unique<ScriptedKeyboard>(std::string(8, '\r')));
  SwapLikeAUser(&rig, source, target);

  EXPECT_EQ(CopyFileInBatches(&rig.context, "LXV.EXE", true), Outcome::kDone);
  EXPECT_EQ(rig.screen.Text(), SingleDriveScreen("LXV.EXE", 4));
  EXPECT_TRUE(ReadFileOrDie(target + "/LXV.EXE") == dist.Files.at("LXV.EXE"));
}

TEST(FloppyCopyTest, NoBlockAtAllFailsTheCopy) {
  InstallRig rig;
  BudgetPool pool(4095);
  rig.UsePool(&pool);
  Distribution::WithSizes(100, 1, 1).WriteTo(rig.Host("c/DIST"));
  std::string target = rig.NewDisk("target");
  rig.Insert('A', target);
  rig.context.SourceDir = "C:\\DIST\\";
  rig.context.TargetDir = "A:\\";
  rig.SetKeys(std::make_unique<ScriptedKeyboard>("\r"));

  EXPECT_EQ(InstallToFloppy(&rig.context), Outcome::kFailed);
  EXPECT_EQ(rig.screen.Text(),
            "Insert formatted target disk in drive A:Press [ENTER] when "
            "ready\n"
            "Copying file: LXV.EXE...\n"
            "Could not copy LXV.EXE: there is no memory for a copy block.\n");
  EXPECT_TRUE(ListDirectory(target).empty());
}

TEST(SameFileTest, SingleDriveAsksForTheTargetUntilAnotherDiskIsIn) {
  InstallRig rig;
  Distribution dist = Distribution::WithSizes(100, 1, 1);
  std::string source = rig.NewDisk("source");
  std::string target = rig.NewDisk("target");
  dist.WriteTo(source);
  rig.Insert('A', source);
  rig.context.SourceDir = rig.context.TargetDir = "A:\\";
  rig.context.SingleDrive = true;
  rig.SetKeys(std::make_unique<ScriptedKeyboard>(std::string(4, '\r')));
  // Enter at the first target prompt without a swap, then the target disk.
  int target_prompts = 0;
  rig.keys()->SetBeforeKey([&](size_t) {
    const std::string& text = rig.screen.Text();
    if (text.ends_with(kTargetPrompt) && ++target_prompts == 2) {
      rig.Insert('A', target);
    }
    if (text.ends_with(kSourcePrompt)) rig.Insert('A', source);
  });

  EXPECT_EQ(CopyFileInBatches(&rig.context, "LXV.EXE", true), Outcome::kDone);
  EXPECT_EQ(rig.screen.Text(), "Copying file: LXV.EXE...\n" + kTargetPrompt +
                                   "\nThe disk in drive A: is the source "
                                   "disk.\n" +
                                   kTargetPrompt + "\n" + kSourcePrompt + "\n");
  ExpectIntact(dist, source);
  EXPECT_TRUE(ReadFileOrDie(target + "/LXV.EXE") == dist.Files.at("LXV.EXE"));
}

TEST(SameFileTest, OtherModesFailWithoutTouchingTheSource) {
  struct Case {
    std::string label;
    bool floppy;
  };
  for (const Case& c : {Case{"hard drive", false}, Case{"two drives", true}}) {
    SCOPED_TRACE(c.label);
    InstallRig rig;
    Distribution dist = Distribution::WithSizes(9000, 1, 1);
    Outcome outcome;
    std::string source;
    rig.SetKeys(std::make_unique<ScriptedKeyboard>("\r"));
    if (c.floppy) {
      // Drive B holds the very disk that is in drive A.
      source = rig.NewDisk("source");
      rig.Insert('A', source);
      rig.Insert('B', source);
      rig.context.SourceDir = "A:\\";
      rig.context.TargetDir = "B:\\";
      dist.WriteTo(source);
      outcome = InstallToFloppy(&rig.context);
    } else {
      // The source directory, spelled another way.
      source = rig.Host("c/DIST");
      dist.WriteTo(source);
      rig.context.SourceDir = "C:\\DIST\\";
      rig.context.TargetDir = "C:\\dist\\..\\DIST\\";
      outcome = InstallToHardDrive(&rig.context);
    }
    EXPECT_EQ(outcome, Outcome::kFailed);
    std::string text = rig.screen.Text();
    EXPECT_TRUE(
        text.ends_with("Copying file: LXV.EXE...\nCould not copy "
                       "LXV.EXE: the target is the source file itself "
                       "(" +
                       rig.context.TargetDir + "LXV.EXE).\n"))
        << Escape(text);
    ExpectIntact(dist, source);
  }
}

// Single-drive mode, what the user puts in at the second target prompt of
// a three-batch file: the part already copied must be on that disk, or the
// prompt comes again.
TEST(SingleDriveDiskCheckTest, LaterBatchNeedsTheDiskWithTheEarlierOnes) {
  struct Case {
    std::string label;
    bool has_file;
    size_t size;
    bool same_head = false;  // the file starts with the same bytes
  };
  const std::vector<Case> cases = {
      {"a disk without the file", false, 0},
      {"a disk with a shorter file", true, 1000},
      {"a disk with a longer file", true, 100000},
      {"a disk with a file of the same size", true, 8192},
      {"a disk with the part's first bytes, but longer", true, 9000, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    InstallRig rig;
    BudgetPool pool(4096 + kHeapReserve);  // 8192 bytes a batch
    rig.UsePool(&pool);
    Distribution dist = Distribution::WithSizes(3 * 8192, 1, 1);
    std::string source = rig.NewDisk("source");
    std::string target = rig.NewDisk("target");
    std::string other = rig.NewDisk("other");
    dist.WriteTo(source);
    std::string other_bytes = Bytes(c.size, 7);
    if (c.same_head) {
      other_bytes = dist.Files.at("LXV.EXE").substr(0, c.size);
    }
    if (c.has_file) WriteFileBytes(other + "/LXV.EXE", other_bytes);
    rig.Insert('A', source);
    rig.context.SourceDir = rig.context.TargetDir = "A:\\";
    rig.context.SingleDrive = true;
    rig.SetKeys(std::make_unique<ScriptedKeyboard>(std::string(10, '\r')));
    int target_prompts = 0;
    rig.keys()->SetBeforeKey([&](size_t) {
      const std::string& text = rig.screen.Text();
      if (text.ends_with(kTargetPrompt)) {
        rig.Insert('A', ++target_prompts == 2 ? other : target);
      }
      if (text.ends_with(kSourcePrompt)) rig.Insert('A', source);
    });

    EXPECT_EQ(CopyFileInBatches(&rig.context, "LXV.EXE", true), Outcome::kDone);
    EXPECT_EQ(Escape(rig.screen.Text()),
              Escape(SingleDriveScreen("LXV.EXE", 1) + kTargetPrompt +
                     "\nThe disk in drive A: is not the target disk.\n" +
                     kTargetPrompt + "\n" + kSourcePrompt + "\n" +
                     kTargetPrompt + "\n" + kSourcePrompt + "\n"));
    // The other disk is left as it was.
    if (c.has_file) {
      EXPECT_TRUE(ReadFileOrDie(other + "/LXV.EXE") == other_bytes);
    } else {
      EXPECT_TRUE(ListDirectory(other).empty());
    }
    EXPECT_TRUE(ReadFileOrDie(target + "/LXV.EXE") == dist.Files.at("LXV.EXE"));
    ExpectIntact(dist, source);
    EXPECT_EQ(pool.BlocksHeld(), 0u);
  }
}

// Single-drive mode, what the user puts in at the first source prompt:
// anything but the source disk as it was found is refused, and the prompt
// comes again.
TEST(SingleDriveDiskCheckTest, SourceMustComeBackAfterTheSwap) {
  struct Case {
    std::string label;
    std::string disk;  // at the first source prompt
  };
  const std::vector<Case> cases = {
      {"a blank disk", "blank"},
      {"the target disk still in", "target"},
      {"a copy of the source disk with a file changed", "changed"},
      {"a copy of the source disk with a file missing", "missing"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    InstallRig rig;
    BudgetPool pool(4096 + kHeapReserve);
    rig.UsePool(&pool);
    Distribution dist = Distribution::WithSizes(3 * 8192, 1, 1);
    std::string source = rig.NewDisk("source");
    std::string target = rig.NewDisk("target");
    std::string blank = rig.NewDisk("blank");
    std::string copy = rig.NewDisk("copy");
    dist.WriteTo(source);
    dist.WriteTo(copy);
    if (c.disk == "changed") {
      std::string kesto = dist.Files.at("KESTO.EXE");
      kesto[0] ^= 1;
      WriteFileBytes(copy + "/KESTO.EXE", kesto);
    }
    if (c.disk == "missing") ::unlink((copy + "/UPDATE.EXE").c_str());
    const std::string wrong = c.disk == "blank"    ? blank
                              : c.disk == "target" ? target
                                                   : copy;
    rig.Insert('A', source);
    rig.context.SourceDir = rig.context.TargetDir = "A:\\";
    rig.context.SingleDrive = true;
    rig.SetKeys(std::make_unique<ScriptedKeyboard>(std::string(10, '\r')));
    int source_prompts = 0;
    rig.keys()->SetBeforeKey([&](size_t) {
      const std::string& text = rig.screen.Text();
      if (text.ends_with(kTargetPrompt)) rig.Insert('A', target);
      if (text.ends_with(kSourcePrompt)) {
        rig.Insert('A', ++source_prompts == 1 ? wrong : source);
      }
    });

    EXPECT_EQ(CopyFileInBatches(&rig.context, "LXV.EXE", true), Outcome::kDone);
    EXPECT_EQ(
        Escape(rig.screen.Text()),
        Escape("Copying file: LXV.EXE...\n" + kTargetPrompt + "\n" +
               kSourcePrompt +
               "\nThe disk in drive A: is not the source disk.\n" +
               kSourcePrompt + "\n" + kTargetPrompt + "\n" + kSourcePrompt +
               "\n" + kTargetPrompt + "\n" + kSourcePrompt + "\n"));
    EXPECT_TRUE(ReadFileOrDie(target + "/LXV.EXE") == dist.Files.at("LXV.EXE"));
    ExpectIntact(dist, source);
    EXPECT_TRUE(ListDirectory(blank).empty());
  }
}

// Every file operation of a copy, failed or cut short in turn, once or
// from then on: a copy either ends byte-exact or is reported as failed, the
// source is never changed, and a partial target is removed.
TEST(CopyFaultTest, EveryFailedOperationIsReportedAndNeverAsSuccess) {
  enum class Mode { kHardDrive, kTwoDrives, kSingleDrive };
  struct Setup {
    InstallRig rig;
    BudgetPool pool{4096 + kHeapReserve};
    Distribution dist = Distribution::WithSizes(9000, 8192, 1, 5000);
    std::string source, target;
  };
  auto prepare = [](Setup* s, Mode mode) {
    s->rig.UsePool(&s->pool);
    s->rig.SetKeys(std::make_unique<ScriptedKeyboard>(std::string(40, '\r')));
    switch (mode) {
      case Mode::kHardDrive:
        s->source = s->rig.Host("c/DIST");
        testing::MakeDir(s->rig.Host("c/LXV"));
        s->target = s->rig.Host("c/LXV");
        s->rig.context.SourceDir = "C:\\DIST\\";
        s->rig.context.TargetDir = "C:\\LXV\\";
        break;
      case Mode::kTwoDrives:
        s->source = s->rig.NewDisk("source");
        s->target = s->rig.NewDisk("target");
        s->rig.Insert('A', s->source);
        s->rig.Insert('B', s->target);
        s->rig.context.SourceDir = "A:\\";
        s->rig.context.TargetDir = "B:\\";
        break;
      case Mode::kSingleDrive:
        s->source = s->rig.NewDisk("source");
        s->target = s->rig.NewDisk("target");
        s->rig.Insert('A', s->source);
        s->rig.context.SourceDir = s->rig.context.TargetDir = "A:\\";
        SwapLikeAUser(&s->rig, s->source, s->target);
        break;
    }
    s->dist.WriteTo(s->source);
    return mode == Mode::kHardDrive ? InstallToHardDrive(&s->rig.context)
                                    : InstallToFloppy(&s->rig.context);
  };

  for (Mode mode : {Mode::kHardDrive, Mode::kTwoDrives, Mode::kSingleDrive}) {
    const std::vector<std::string>& names =
        mode == Mode::kHardDrive ? kHardDriveNames : kFloppyNames;
    int64_t operations;
    {
      Setup clean;
      ASSERT_EQ(prepare(&clean, mode), Outcome::kDone);
      ExpectCopied(clean.dist, clean.target, names);
      operations = clean.rig.fault()->OperationCount();
    }
    for (FaultKind kind : {FaultKind::kFail, FaultKind::kShort}) {
      for (bool persistent : {false, true}) {
        for (int64_t at = 1; at <= operations; ++at) {
          SCOPED_TRACE(::testing::Message()
                       << "mode " << static_cast<int>(mode) << " kind "
                       << static_cast<int>(kind) << " persistent " << persistent
                       << " at " << at);
          Setup s;
          s.rig.fault()->SetFault(kind, at, persistent);
          Outcome outcome = prepare(&s, mode);
          ASSERT_TRUE(s.rig.fault()->FaultHappened());
          ExpectIntact(s.dist, s.source);
          std::string text = s.rig.screen.Text();
          if (outcome == Outcome::kDone) {
            ExpectCopied(s.dist, s.target, names);
            EXPECT_EQ(Count(text, "Could not copy"), 0);
            continue;
          }
          ASSERT_EQ(outcome, Outcome::kFailed) << Escape(text);
          EXPECT_EQ(Count(text, "Could not copy "), 1);
          size_t line = text.rfind("Could not copy ");
          ASSERT_NE(line, std::string::npos);
          EXPECT_TRUE(text.ends_with(".\n")) << Escape(text);
          std::string failed = text.substr(line + 15);
          failed = failed.substr(0, failed.find(':'));
          // Files before the failed one are whole. The failed one was
          // copied under a name of its own: it is missing, or whole where
          // only the sync of its directory failed once it was in place; its
          // partial copy is gone where its disk is in reach (a persistent
          // fault may stop the removal too).
          for (const std::string& name : ListDirectory(s.target)) {
            SCOPED_TRACE(name);
            if (name.ends_with(".tmp")) {
              EXPECT_TRUE(persistent || mode == Mode::kSingleDrive)
                  << Escape(text);
              continue;
            }
            EXPECT_TRUE(ReadFileOrDie(s.target + "/" + name) ==
                        s.dist.Files.at(name));
          }
        }
      }
    }
  }
}

}  // namespace
}  // namespace lxv
