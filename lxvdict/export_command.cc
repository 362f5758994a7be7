// lxvdict export: every word of the user dictionaries, in lower case, in the
// file of one of today's spelling checkers (peer_formats.h), written to
// standard output or saved whole over OUT as build saves its file.
#include <algorithm>

#include "lxvdict/peer_formats.h"
#include "lxvdict/tool.h"
#include "lxvdict/word_store.h"
#include "platform/replace_file.h"

namespace lxv {
namespace {

// Node visits of one sound user dictionary: a plain trie of at most 64,999
// nodes costs one visit a node.
constexpr int64_t kExportBudget = int64_t{1} << 20;

// Words left out that are named one by one; the rest are counted.
constexpr int kLeftOutNamed = 10;

struct ExportOptions {
  PeerFormat Format = PeerFormat::kPlain;
  bool HaveFormat = false;
  std::string Out;
  bool HaveOut = false;
  std::string Language;
  bool HaveLanguage = false;
  std::vector<std::string> Dictionaries;
};

// The options of export; false (reported) on a usage error.
bool ParseExport(Tool* tool, const std::vector<std::string>& args,
                 ExportOptions* o) {
  bool operands_only = false;
  for (size_t i = 0; i < args.size(); ++i) {
    const std::string& a = args[i];
    // --name VALUE or --name=VALUE; -o VALUE or -oVALUE.
    auto value = [&](const std::string& name, std::string* out) {
      if (a.size() > name.size()) {
        *out = a.substr(name.size() + (a[name.size()] == '=' ? 1 : 0));
        return true;
      }
      if (i + 1 == args.size()) {
        tool->Usage(name + " needs a value");
        return false;
      }
      *out = args[++i];
      return true;
    };
    std::string v;
    if (operands_only || a.empty() || a[0] != '-') {
      o->Dictionaries.push_back(a);
    } else if (a == "--") {
      operands_only = true;
    } else if (a == "--to" || a.rfind("--to=", 0) == 0) {
      if (!value("--to", &v)) return false;
      if (!ParsePeerFormat(v, &o->Format)) {
        tool->Usage("--to takes plain, hunspell, aspell or libreoffice, not '" +
                    v + "'");
        return false;
      }
      o->HaveFormat = true;
    } else if (a.rfind("-o", 0) == 0) {
      if (!value("-o", &o->Out)) return false;
      o->HaveOut = true;
    } else if (a == "--lang" || a.rfind("--lang=", 0) == 0) {
      if (!value("--lang", &o->Language)) return false;
      if (!IsLanguageTag(o->Language)) {
        tool->Usage("--lang takes a language tag such as en_US, not '" +
                    o->Language + "'");
        return false;
      }
      o->HaveLanguage = true;
    } else {
      tool->Usage("unknown option '" + a + "' for export");
      return false;
    }
  }
  if (!o->HaveFormat) {
    tool->Usage("export needs --to plain, hunspell, aspell or libreoffice");
    return false;
  }
  if (o->HaveLanguage && o->Format != PeerFormat::kAspell &&
      o->Format != PeerFormat::kLibreOffice) {
    tool->Usage(
        "--lang is for --to aspell and --to libreoffice, whose "
        "files name a language");
    return false;
  }
  if (o->Dictionaries.empty()) {
    tool->Usage("export needs a user dictionary or a directory of them");
    return false;
  }
  return true;
}

// The lower-case form of each byte of code page 437: the way back of the
// upper-case table.
std::array<uint8_t, 256> LowerCaseTable(const UpcaseTable& upcase) {
  std::array<uint8_t, 256> lower{};
  for (int b = 0; b < 256; ++b) lower[b] = static_cast<uint8_t>(b);
  for (int b = 0; b < 256; ++b) {
    if (upcase[b] != b) lower[upcase[b]] = static_cast<uint8_t>(b);
  }
  return lower;
}

class Export {
 public:
  Export(Tool* tool, const ExportOptions& o)
      : tool_(tool),
        io_(tool->io()),
        lib_(tool->StartLibrary()),
        options_(o),
        lower_(LowerCaseTable(tool->upcase())) {}

  int Run() {
    // An OUT that may not be replaced is refused before anything is read.
    ReplaceTarget target;
    if (options_.HaveOut) {
      Status s = FindReplaceTarget(io_.env, options_.Out, &target);
      if (!s.ok()) {
        return tool_->Failed("cannot write " + options_.Out + ": " +
                             ReasonFor(options_.Out, s));
      }
      const std::string& found = target.Place->Path();
      if (IsUserDictionaryName(found)) {
        return tool_->Failed(
            "will not write " + options_.Out + ": " +
            (found == options_.Out ? "that is the name"
                                   : "it leads to " + found + ", the name") +
            " of a user dictionary, and what export writes is none");
      }
    }
    std::vector<std::string> paths;
    if (!FindDictionaries(&paths)) return kExitFailed;
    for (const std::string& path : paths) {
      if (!ReadWords(path, target)) return kExitFailed;
    }
    CloseAllDictionaries(lib_);
    std::sort(words_.begin(), words_.end());
    words_.erase(std::unique(words_.begin(), words_.end()), words_.end());

    std::vector<std::string> written;
    int64_t left_out = 0;
    for (std::string& word : words_) {
      const std::string why = WhyPeerCannotHold(options_.Format, word);
      if (why.empty()) {
        written.push_back(std::move(word));
        continue;
      }
      if (++left_out <= kLeftOutNamed) {
        tool_->Error(Shown(word) + " was left out: " + why);
      }
    }
    const std::string text =
        WritePeerFile(options_.Format, written, options_.Language);
    const std::string count =
        CountOf(static_cast<int64_t>(written.size()), "word", "words");
    if (options_.HaveOut) {
      // OUT holds either its old content or all of the new, and stays what
      // it is (a link stays a link; mode, owner and group are kept); the
      // save lands on the file that was found and checked, and only while
      // it is there as it was.
      Status s = SaveWholeFile(
          &target, reinterpret_cast<const uint8_t*>(text.data()), text.size());
      if (!s.ok()) {
        return tool_->Failed("cannot write " + options_.Out + ": " +
                             ReasonFor(options_.Out, s));
      }
      io_.out->Write(options_.Out + ": " + count + " in " +
                     PeerFormatName(options_.Format) + "\n");
    } else {
      io_.out->Write(text);
    }
    if (left_out > 0) {
      return tool_->Failed(
          CountOf(left_out, "word was", "words were") + " left out, which " +
          PeerFormatName(options_.Format) + " cannot hold; the " + count +
          " written are all "
          "the others");
    }
    return kExitOk;
  }

 private:
  // The dictionaries of the operands: a file is one, a directory gives
  // every VORNE<n>.USR in it. False (reported) when one gives none.
  bool FindDictionaries(std::vector<std::string>* paths) {
    for (const std::string& operand : options_.Dictionaries) {
      FileInfo info;
      Status s = io_.env->GetFileInfo(operand, &info);
      if (!s.ok()) {
        tool_->Error("cannot open " + operand + ": " + ReasonFor(operand, s));
        return false;
      }
      if (!info.IsDirectory) {
        paths->push_back(operand);
        continue;
      }
      std::string directory;
      UserDirectoryOf(io_.env, operand, &directory);
      const size_t before = paths->size();
      for (int digit = 1; digit <= 9; ++digit) {
        const std::string path = NumberedUserDictionary(directory, digit);
        if (io_.env->GetFileInfo(path, &info).ok()) paths->push_back(path);
      }
      if (paths->size() == before) {
        tool_->Error(operand +
                     " holds no user dictionary (VORNE1.USR to VORNE9.USR); "
                     "nothing was exported");
        return false;
      }
    }
    return true;
  }

  // Adds the words of one user dictionary; false (reported) when it cannot
  // be read, is damaged, or is the file that OUT names.
  bool ReadWords(const std::string& path, const ReplaceTarget& out) {
    Status s;
    if (!OpenUserDictionaryReadOnly(lib_, path, &s)) {
      tool_->Error("cannot open " + path + ": " + ReasonFor(path, s) +
                   "; nothing was exported");
      return false;
    }
    Dictionary* d = DictionaryAt(lib_, 0);
    if (out.Exists) {
      FileInfo info;
      if (io_.env->GetFileInfo(path, &info).ok() &&
          info.Device == out.Info.Device && info.Inode == out.Info.Inode) {
        tool_->Error("will not write " + options_.Out + ": it is " + path +
                     ", a dictionary being exported");
        return false;
      }
    }
    DictionaryCheck check;
    s = CheckDictionaryFile(io_.env, path, true, &check);
    if (!s.ok()) {
      tool_->Error("cannot read " + path + ": " + ReasonFor(path, s) +
                   "; nothing was exported");
      return false;
    }
    if (!check.Sound()) {
      tool_->Error(path + " is damaged " + RulesName(true) +
                   " (lxvdict check tells how; lxvdict words --user lists "
                   "what it holds); nothing was exported");
      return false;
    }
    std::string utf8;
    const bool whole =
        VisitWords(lib_, d, kExportBudget, [&](std::string_view word) {
          // Lookup knows every word of one letter without a dictionary;
          // each new user dictionary holds "A".
          if (word.size() < 2) return;
          std::string lower(word);
          for (char& c : lower) {
            c = static_cast<char>(lower_[static_cast<uint8_t>(c)]);
          }
          utf8.clear();
          AppendCp437AsUtf8(lower, &utf8);
          words_.push_back(utf8);
        });
    if (!whole) {
      tool_->Error(path +
                   ": its trie leads to more words than a sound user "
                   "dictionary holds; nothing was exported");
      return false;
    }
    return true;
  }

  Tool* tool_;
  const ToolStreams& io_;
  DictionaryLibrary* lib_;
  const ExportOptions& options_;
  std::array<uint8_t, 256> lower_;
  std::vector<std::string> words_;
};

}  // namespace

int RunExportCommand(Tool* tool, const std::vector<std::string>& args) {
  ExportOptions options;
  if (!ParseExport(tool, args, &options)) return kExitUsage;
  Export run(tool, options);
  return run.Run();
}

}  // namespace lxv
