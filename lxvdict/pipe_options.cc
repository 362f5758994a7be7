// The options of lxvdict's pipe.
#include "lxvdict/pipe_options.h"

#include <climits>
#include <cstdlib>
#include <cstring>

#include "lxvdict/tool.h"
#include "lxvdict/word_store.h"
#include "platform/dos_path.h"

namespace lxv {
namespace {

bool IsUtf8Name(std::string name) {
  for (char& c : name) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  return name == "utf-8" || name == "utf8";
}

}  // namespace

bool ParsePipeOptions(const std::vector<std::string>& args, PipeOptions* o,
                      std::string* problem) {
  o->Main = DefaultMainDictionary();
  for (size_t i = 0; i < args.size(); ++i) {
    const std::string& a = args[i];
    auto value = [&](std::string* out) {
      if (OptionValue(args, &i, out)) return true;
      *problem = a + " needs a value";
      return false;
    };
    std::string v;
    if (a == "-a") {
      // the pipe is the default
    } else if (a == "-l") {
      o->List = true;
    } else if (a == "-v" || a == "-vv") {
      o->Version = static_cast<int>(a.size()) - 1;
    } else if (a == "-t") {
      o->Format = TextFormat::kTex;
    } else if (a == "-H") {
      o->Format = TextFormat::kHtml;
    } else if (a == "-n") {
      o->Format = TextFormat::kPlain;
    } else if (a.rfind("-d", 0) == 0) {
      if (!value(&o->Main)) return false;
    } else if (a.rfind("-p", 0) == 0) {
      if (!value(&o->Personal)) return false;
      o->HavePersonal = true;
    } else if (a.rfind("--encoding=", 0) == 0 || a == "--encoding" ||
               a.rfind("-i", 0) == 0) {
      if (a.rfind("--encoding=", 0) == 0) {
        v = a.substr(std::strlen("--encoding="));
      } else if (a == "--encoding") {
        if (i + 1 == args.size()) {
          *problem = a + " needs a value";
          return false;
        }
        v = args[++i];
      } else if (!value(&v)) {
        return false;
      }
      if (!IsUtf8Name(v)) {
        *problem = "the pipe speaks UTF-8 only, not '" + v + "'";
        return false;
      }
    } else if (a == "--rank=edits") {
      o->Suggest.Ranking = SuggestRanking::kEdits;
    } else if (a == "--rank=weighted") {
      o->Suggest.Ranking = SuggestRanking::kWeighted;
    } else if (a == "-h" || a == "--help") {
      *problem = "the pipe's options";
      return false;
    } else if (a.rfind("-T", 0) == 0 || a.rfind("-w", 0) == 0 ||
               a.rfind("-W", 0) == 0 || a.rfind("-L", 0) == 0 ||
               a.rfind("-f", 0) == 0) {
      // a formatter type, word characters, a word length, context lines
      // or an output file: they take a value and change nothing here
      if (!value(&v)) return false;
    }
    // Every other option (-m, -B, -C, -S, -P, -x, -b, ...) and operand
    // changes nothing here.
  }
  return true;
}

std::string PipeConfiguration(const PipeOptions& o) {
  std::string directory = DirectoryOf(o.Main);
  if (directory.empty()) directory.push_back('.');
  if (!IsDosPath(directory)) {
    char resolved[PATH_MAX];
    if (realpath(directory.c_str(), resolved) != nullptr) directory = resolved;
  }
  return "Configuration:\n"
         "\tLIBDIR = \"" +
         directory +
         "\"\t(where the main dictionary is)\n"
         "\tMAIN = \"" +
         o.Main + "\"\t(-d, else $LXV_DICTIONARY, else VORNE.DCT)\n";
}

}  // namespace lxv
