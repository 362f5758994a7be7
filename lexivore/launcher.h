// The front command's two decisions: which program of the kit a command
// word names, and where that program lies. The programs are found relative
// to the front command itself, so that an installed kit, a kit unpacked
// anywhere and a build tree all run their own programs and never the host's
// (the host has an `install` of its own).
#ifndef LXV_LEXIVORE_LAUNCHER_H_
#define LXV_LEXIVORE_LAUNCHER_H_

#include <string>
#include <string_view>

namespace lxv {

enum class KitProgram { kNone, kUpdate, kInstall, kLxvdict };

// The program that command (the first argument of lexivore) names: "update"
// and "install" their namesakes, "dict" lxvdict; kNone for any other word.
KitProgram ProgramForCommand(std::string_view command);

// The absolute path of the running program with every symbolic link
// resolved, found from its argv[0] the way the shell that started it found
// it: a name with a slash is a path; a bare name is looked up in
// search_path (the value of PATH; nullptr when unset, an empty entry is the
// current directory). Empty when it cannot be found.
std::string FindSelf(const std::string& argv0, const char* search_path);

// The path of program for the front command at self: lxvdict lies beside
// it, update and install in program_dir, a path relative to the front
// command's directory (the installed layout; a build tree mirrors it).
std::string ProgramPath(const std::string& self, KitProgram program,
                        const std::string& program_dir);

}  // namespace lxv

#endif  // LXV_LEXIVORE_LAUNCHER_H_
