// Bad input through the real programs: truncated, looping and random old,
// main and user dictionaries, a directory or a device where a file belongs,
// an unreadable file, very long paths, and arguments with blanks and bytes
// beyond ASCII. Each run must end within a bounded wait, by itself, with a
// clear message or the normal behaviour, and without a sanitizer report.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <random>

#include "tests/reliability/rig.h"
#include "tests/support/dictionary_images.h"
#include "tests/support/files.h"
#include "tests/support/old_dict_writer.h"
#include "tests/support/program.h"
#include "tests/support/temp_dir.h"

namespace lxv {
namespace {

constexpr int kTimeoutMs = 30000;

// What a file in the case's directory is: bytes, or something else.
struct Entry {
  enum Kind { kBytes, kDirectory, kLink, kUnreadable } Kind = kBytes;
  std::string Bytes;  // kBytes, kUnreadable: contents; kLink: the target
};

struct Case {
  std::string Name;
  std::map<std::string, Entry> Files;  // by name in the directory
  std::vector<std::string> Args;       // "@/" stands for the directory
  // Run as an unprivileged user: root may read every file.
  bool Unprivileged = false;
};

constexpr int kNobody = 65534;

std::string RandomBytes(uint32_t seed, size_t n) {
  std::mt19937 rng(seed);
  std::string s(n, '\0');
  for (char& c : s) c = static_cast<char>(rng());
  return s;
}

bool Says(const std::string& out, const char* what) {
  return out.find(what) != std::string::npos;
}

class BadInputTest : public ::testing::Test {
 protected:
  void SetUp() override {
    main_ = testing::ImageWithWords({"THE", "AND"});
    old_ = testing::OldDictionaryBytes(
        {testing::OldWordSection({"CAT", "DOG", "HORSE"}),
         testing::OldWordSection({"EMU", "GNU"})});
    user_ = testing::ImageWithWords({"OWL", "OWLS"});
    // A looping old dictionary: the first node leads back to the root list.
    looping_old_ = old_;
    looping_old_[86] = 1;
    looping_old_[87] = 0;
    // A user dictionary whose node 2 points back at node 1.
    looping_user_ = user_;
    looping_user_[89] = 1;
    looping_user_[90] = 0;
  }

  // Cases with one file replaced by each bad form.
  void AddBadForms(const std::string& name, const std::string& good,
                   std::vector<Case>* cases) {
    auto with = [&](const std::string& label, Entry e) {
      Case c;
      c.Name = name + " " + label;
      c.Unprivileged = e.Kind == Entry::kUnreadable && geteuid() == 0;
      c.Files = {{"OLD.DIC", {Entry::kBytes, old_}},
                 {"VORNE.DCT", {Entry::kBytes, main_}},
                 {"VORNE1.USR", {Entry::kBytes, user_}}};
      c.Files[name] = std::move(e);
      c.Args = {"@/OLD.DIC", "@/VORNE.DCT"};
      cases->push_back(std::move(c));
    };
    for (size_t n : {size_t{0}, size_t{1}, size_t{50}, size_t{85}, size_t{86},
                     size_t{87}, size_t{100}, good.size() - 1}) {
      if (n < good.size()) {
        with("cut to " + std::to_string(n), {Entry::kBytes, good.substr(0, n)});
      }
    }
    for (uint32_t seed = 1; seed <= 12; ++seed) {
      with("random " + std::to_string(seed),
           {Entry::kBytes, RandomBytes(seed, 7 + seed * seed * 13)});
    }
    for (uint32_t seed = 1; seed <= 6; ++seed) {
      // The sound header with random nodes after it.
      with("random nodes " + std::to_string(seed),
           {Entry::kBytes, good.substr(0, 86) + RandomBytes(seed + 100, 300)});
    }
    with("a directory", {Entry::kDirectory, ""});
    with("/dev/null", {Entry::kLink, "/dev/null"});
    with("/dev/zero", {Entry::kLink, "/dev/zero"});
    with("a dangling link", {Entry::kLink, "/nonexistent/file"});
    with("unreadable", {Entry::kUnreadable, good});
  }

  std::vector<Case> UpdateCases() {
    std::vector<Case> cases;
    AddBadForms("OLD.DIC", old_, &cases);
    AddBadForms("VORNE.DCT", main_, &cases);
    AddBadForms("VORNE1.USR", user_, &cases);
    const std::map<std::string, Entry> good = {
        {"OLD.DIC", {Entry::kBytes, old_}},
        {"VORNE.DCT", {Entry::kBytes, main_}}};
    Case c{"looping old dictionary", good, {"@/OLD.DIC", "@/VORNE.DCT"}};
    c.Files["OLD.DIC"] = {Entry::kBytes, looping_old_};
    cases.push_back(c);
    c = {"looping user dictionary", good, {"@/OLD.DIC", "@/VORNE.DCT"}};
    c.Files["VORNE1.USR"] = {Entry::kBytes, looping_user_};
    cases.push_back(c);
    const std::string long_name(5000, 'x');
    cases.push_back(
        {"very long old path", good, {"@/" + long_name, "@/VORNE.DCT"}});
    cases.push_back({"very long main path",
                     good,
                     {"@/OLD.DIC", "@/" + long_name + "/VORNE.DCT"}});
    cases.push_back({"very long path component",
                     good,
                     {"@/OLD.DIC", "@/" + std::string(300, 'y') + ".DCT"}});
    cases.push_back({"no arguments", good, {}});
    cases.push_back({"one argument", good, {"@/OLD.DIC"}});
    cases.push_back({"empty arguments", good, {"", ""}});
    cases.push_back({"a third argument",
                     good,
                     {"@/OLD.DIC", "@/VORNE.DCT", "extra words"}});
    cases.push_back({"a DOS path on a drive that is not ready",
                     good,
                     {"Q:\\OLD.DIC", "Q:\\LXV\\VORNE.DCT"}});
    return cases;
  }

  // Makes the case's files in dir; returns its arguments.
  std::vector<std::string> Prepare(const Case& c, const std::string& dir) {
    for (const auto& [name, e] : c.Files) {
      const std::string path = dir + "/" + name;
      switch (e.Kind) {
        case Entry::kBytes:
          testing::WriteFileBytes(path, e.Bytes);
          break;
        case Entry::kDirectory:
          mkdir(path.c_str(), 0755);
          break;
        case Entry::kLink:
          EXPECT_EQ(symlink(e.Bytes.c_str(), path.c_str()), 0);
          break;
        case Entry::kUnreadable:
          testing::WriteFileBytes(path, e.Bytes);
          chmod(path.c_str(), 0);
          break;
      }
    }
    if (c.Unprivileged) {
      // The program, not root, opens the files: it may enter the directory.
      EXPECT_EQ(chmod(dir.c_str(), 0755), 0);
    }
    std::vector<std::string> args;
    for (const std::string& a : c.Args) {
      args.push_back(a.rfind("@/", 0) == 0 ? dir + a.substr(1) : a);
    }
    return args;
  }

  // Runs program; empty when it ended well, else the problem.
  std::string Check(const std::string& program,
                    const std::vector<std::string>& args,
                    const std::string& out_file, bool is_update,
                    bool unprivileged = false) {
    testing::Process p(program, args, out_file, unprivileged ? kNobody : -1);
    if (!p.Wait(kTimeoutMs)) return "hangs (killed after the bounded wait)";
    std::string out;
    testing::ReadFileBytes(out_file, &out);
    if (p.Signaled()) {
      return "ended by signal " + std::to_string(p.ExitCode() - 128) + ": " +
             testing::Escape(out.substr(0, 400));
    }
    if (Says(out, "Sanitizer") || Says(out, "runtime error")) {
      return "sanitizer report: " + out.substr(0, 600);
    }
    if (is_update) {
      if (p.ExitCode() != 0 && p.ExitCode() != 10) {
        return "exit code " + std::to_string(p.ExitCode());
      }
      if (p.ExitCode() == 10 && !testing::SaysWhatFailed(out) &&
          !Says(out, "Usage: UPDATE olddictionary newdictionary")) {
        return "exit code 10 without a message: " + testing::Escape(out);
      }
    } else if (p.ExitCode() != 0 && out.empty()) {
      return "exit code " + std::to_string(p.ExitCode()) + " without a message";
    }
    return "";
  }

  std::string main_, old_, user_, looping_old_, looping_user_;
};

TEST_F(BadInputTest, UpdateEndsWithAMessageOrNormally) {
  std::vector<std::string> problems;
  const std::vector<Case> cases = UpdateCases();
  for (const Case& c : cases) {
    testing::TempDir dir;
    std::vector<std::string> args = Prepare(c, dir.path());
    std::string problem = Check(testing::ProgramPath("update"), args,
                                dir.File("out"), true, c.Unprivileged);
    if (!problem.empty()) problems.push_back(c.Name + ": " + problem);
  }
  std::printf("[ figures ] update: %zu bad inputs, %zu problems\n",
              cases.size(), problems.size());
  std::string listing;
  for (const std::string& p : problems) listing += p + "\n";
  EXPECT_TRUE(problems.empty()) << listing;
}

// Blanks and bytes beyond ASCII in the paths are passed through as they
// are: the run is the normal one, and the user dictionary lands beside the
// main dictionary.
TEST_F(BadInputTest, UpdateTakesPathsWithBlanksAndHighBytes) {
  testing::TempDir top;
  const std::string dir = top.path() + "/Lexi vore \x82t\xe9 \xff";
  ASSERT_EQ(mkdir(dir.c_str(), 0755), 0);
  testing::WriteFileBytes(dir + "/old \x81.dic", old_);
  testing::WriteFileBytes(dir + "/VORNE.DCT", main_);
  testing::ProgramResult r =
      testing::RunProgram(testing::ProgramPath("update"),
                          {dir + "/old \x81.dic", dir + "/VORNE.DCT"});
  EXPECT_EQ(r.ExitCode, 0) << r.Output;
  EXPECT_NE(r.Output.find("Moving words: 1\b2\b3\b4\b5\b\n"), std::string::npos)
      << testing::Escape(r.Output);
  EXPECT_TRUE(testing::FileExists(dir + "/VORNE1.USR"));
}

TEST_F(BadInputTest, LxvdictEndsWithAMessageOrNormally) {
  const std::string lxvdict = testing::ProgramPath("lxvdict");
  if (access(lxvdict.c_str(), X_OK) != 0) GTEST_SKIP() << "no lxvdict";
  std::vector<std::string> problems;
  size_t tried = 0;
  for (const Case& c : UpdateCases()) {
    // The file each case spoils, checked and listed in every form.
    std::string spoiled;
    for (const auto& [name, e] : c.Files) {
      if (e.Kind != Entry::kBytes || (name == "OLD.DIC" && e.Bytes != old_) ||
          (name == "VORNE.DCT" && e.Bytes != main_) ||
          (name == "VORNE1.USR" && e.Bytes != user_)) {
        spoiled = name;
      }
    }
    if (spoiled.empty()) continue;
    testing::TempDir dir;
    Prepare(c, dir.path());
    const std::string file = dir.File(spoiled);
    const std::vector<std::vector<std::string>> commands = {
        {"check", file}, {"check", "--old", file}, {"check", "--user", file},
        {"words", file}, {"words", "--old", file}, {"unknown", file}};
    for (const auto& args : commands) {
      ++tried;
      std::string problem =
          Check(lxvdict, args, dir.File("out"), false, c.Unprivileged);
      if (!problem.empty()) {
        problems.push_back(c.Name + ", lxvdict " + args[0] + " " +
                           (args.size() > 2 ? args[1] : "") + ": " + problem);
      }
    }
  }
  std::printf("[ figures ] lxvdict: %zu runs on bad input, %zu problems\n",
              tried, problems.size());
  std::string listing;
  for (size_t i = 0; i < problems.size() && i < 20; ++i) {
    listing += problems[i] + "\n";
  }
  EXPECT_TRUE(problems.empty()) << listing;
}

}  // namespace
}  // namespace lxv
