// lxvdict's command line and the core its commands share: the usage and
// help text, the options of words, check, build and unknown, messages, and
// word lists read line by line.
#include "lxvdict/tool.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <memory>

namespace lxv {
namespace {

constexpr char kUsage[] =
    "Usage: lxvdict words [--old | --user] FILE\n"
    "       lxvdict check [--old | --user] FILE\n"
    "       lxvdict build WORDLIST OUT [--frequencies LIST]\n"
    "       lxvdict build --old WORDLIST OUT [--section-words N]\n"
    "       lxvdict unknown DICT [DICT...] < WORDS\n"
    "       lxvdict import [-d MAIN] [-p DIR] FILE...\n"
    "       lxvdict export --to FORMAT [-o OUT] [--lang TAG] DICT...\n"
    "       lxvdict pipe [-d MAIN] [-p DIR|FILE] [-t|-H]   (or: lxvdict -a "
    "...)\n"
    "       lxvdict lsp [-d MAIN] [-p DIR]\n"
    "       lxvdict dicts\n"
    "       lxvdict --help | --version\n";

constexpr char kHelp[] =
    "\n"
    "Lists, checks and makes the dictionary files of the Lexivore 3.0 kit.\n"
    "\n"
    "  words FILE      every word of a dictionary, one a line, in trie order\n"
    "  words --old FILE\n"
    "                  every word of an older-format dictionary, in the order\n"
    "                  update walks it (last section first)\n"
    "  check FILE      the structure of a dictionary: a summary and every\n"
    "                  problem; exit code 0 for a sound file, 1 for a damaged\n"
    "                  one. VORNE1.USR to VORNE9.USR, and any file given with\n"
    "                  --user, are held to the rules of user dictionaries,\n"
    "                  others to those of a main dictionary, whose header\n"
    "                  the library does not read (its counters are notes);\n"
    "                  --old checks an older-format file\n"
    "  build WORDLIST OUT [--frequencies LIST]\n"
    "                  makes a main dictionary (a minimal DAWG) of the words,\n"
    "                  and beside it its suggestion file (VORNE.DCT gets\n"
    "                  VORNE.SUG): the words as the list spells them, how\n"
    "                  common each is (LIST: \"word count\" lines; default\n"
    "                  the kit's share/lexivore/word-frequencies.txt) and\n"
    "                  how each sounds. It is tied to OUT by OUT's size and\n"
    "                  hash; the pipe does without one that is stale\n"
    "  build --old WORDLIST OUT [--section-words N]\n"
    "                  makes an older-format dictionary, N words a section\n"
    "                  (without N, as many as a section holds)\n"
    "  unknown DICT [DICT...]\n"
    "                  prints the words of standard input that none of the\n"
    "                  dictionaries knows, in input order; the first DICT is\n"
    "                  the main dictionary, the others user dictionaries.\n"
    "                  Each is judged as check judges it: a damaged main\n"
    "                  dictionary is refused, a damaged user one warned of\n"
    "  import [-d MAIN] [-p DIR] FILE...\n"
    "                  stores the words of each FILE (- is standard input)\n"
    "                  in the user dictionaries, as update does; see below\n"
    "  export --to FORMAT [-o OUT] [--lang TAG] DICT...\n"
    "                  writes every word of the user dictionaries DICT (or\n"
    "                  of VORNE1.USR to VORNE9.USR in a directory DICT) in\n"
    "                  lower case to OUT (default: standard output); FORMAT\n"
    "                  is plain, hunspell (read by Enchant too), aspell or\n"
    "                  libreoffice; TAG the language of an aspell or\n"
    "                  LibreOffice header (default: en, and none)\n"
    "  pipe [-d MAIN] [-p DIR|FILE] [-t|-H]\n"
    "                  spell-checks text for an editor, speaking the pipe\n"
    "                  protocol of ispell -a (see below)\n"
    "  lsp [-d MAIN] [-p DIR]\n"
    "                  a language server for editors (the Language Server\n"
    "                  Protocol on standard input and output): the unknown\n"
    "                  words of the documents an editor opens as diagnostics,\n"
    "                  the suggestions as quick fixes, and a command that\n"
    "                  adds a word to the user dictionaries as the pipe does.\n"
    "                  MAIN and DIR as for the pipe; the editor's settings\n"
    "                  (README.md, Editors) may name others. Exit code 0\n"
    "                  after shutdown and exit, 1 when the input ends or\n"
    "                  exit comes without shutdown\n"
    "  dicts           the dictionaries found by name, and where the words\n"
    "                  added to each are kept\n"
    "\n"
    "A main dictionary (FILE of words and check, the first DICT of unknown,\n"
    "MAIN of the pipe, lsp and import, OUT of build) may be given by name, a\n"
    "language tag such as en_US: NAME/VORNE.DCT is looked for in\n"
    "$XDG_DATA_HOME/lexivore (default ~/.local/share/lexivore), then in\n"
    "DIR/lexivore for each DIR of $XDG_DATA_DIRS (default /usr/local/share\n"
    "and /usr/share). The user dictionaries of a dictionary found by name\n"
    "are those of the user's own directory for it\n"
    "($XDG_DATA_HOME/lexivore/NAME/), made for the user alone when the first\n"
    "word is stored; unknown searches them too. build writes OUT given by\n"
    "name into that directory. Anything else is a path, with the user\n"
    "dictionaries beside it (./en_US is the file en_US).\n"
    "\n"
    "Word lists hold one word a line, in UTF-8; a WORDLIST of - is standard\n"
    "input, and any readable stream serves (a pipe, a FIFO). A word that\n"
    "code page 437 or the dictionary cannot hold is reported with its line\n"
    "number and skipped. OUT is replaced whole, through a new file beside\n"
    "it: a link is followed to the file it names, and mode, owner and group\n"
    "are kept; an OUT that is no regular file, is read-only (0444) or has\n"
    "several names is refused and left as it is.\n"
    "\n"
    "The pipe: MAIN is the main dictionary (default: $LXV_DICTIONARY, else\n"
    "VORNE.DCT in the current directory), DIR the directory of the user\n"
    "dictionaries (default: MAIN's; -p may also name a VORNE<n>.USR there).\n"
    "Every VORNE1.USR to VORNE9.USR there is searched. -p FILE, any other\n"
    "file, is a personal word list of ispell's and hunspell's kind (a word\n"
    "a line; /FLAGS after a word are passed over): its words are known, and\n"
    "new words are appended to it instead, any letters included. It prints\n"
    "a version line, then answers each line of text (UTF-8) with one line\n"
    "per word, '*' known, '& WORD N OFFSET: S1, S2, ...' unknown with N\n"
    "suggestions, '# WORD OFFSET' unknown without, OFFSET counting\n"
    "characters from the start of the line as sent, and an empty line.\n"
    "Words are letters of any script with their accents, and digits,\n"
    "joined by an apostrophe or hyphen; each gets one answer, looked up in\n"
    "Unicode's composed form (NFC). Numbers and ordinals (21st) are known;\n"
    "a word the dictionaries cannot hold is unknown, with suggestions from\n"
    "the letters they can. Lines of any length are checked whole; a run of\n"
    "letters longer than 65536 bytes is no word and gets no answer. Lines\n"
    "starting with a command: ^TEXT checks TEXT; *WORD and &WORD store WORD\n"
    "in the newest user dictionary at once, as update does (VORNE2.USR and\n"
    "on when it is full), or &WORD in lower case in the word list; @WORD\n"
    "accepts WORD until the end; # saves; ! no '*' lines; % '*' lines\n"
    "again; + (or -t) TeX mode: command names, the arguments of \\ref,\n"
    "\\cite, \\label, \\includegraphics, \\begin, \\end and the like, math,\n"
    "verbatim text, comments and the preamble are not checked; -H the same\n"
    "for HTML and XML: tags and their attributes (but alt=\"...\"),\n"
    "comments, entities, script, style, code and pre; - back to the mode\n"
    "of the command line; ~ and $$ commands are accepted and do nothing.\n"
    "Each word is stored under update's lock on the directory, held for\n"
    "that moment only; one that finds it held for 3 seconds (a run of\n"
    "update) is said once, accepted and stored when it is free (at the\n"
    "next line, within a second without one, or at the end). After a\n"
    "damaged user dictionary words go to the next number. A word that is\n"
    "not stored is said on standard error, accepted until the end and\n"
    "named again there; warnings about user dictionaries come when a word\n"
    "is to be stored (or at the end), never before the version line. End\n"
    "of input ends with exit code 0, or 1 when a word was not stored. It\n"
    "takes the options that editors pass to ispell: -a (the pipe), -l\n"
    "(print the unknown words of the text, one a line), -v\n"
    "(print the version line), -vv (and LIBDIR, the directory of MAIN), -d,\n"
    "-p, -t, -H, -n, --encoding=utf-8 or -i utf-8; -m, -B, -C, -S, -T...\n"
    "and other options are ignored. Suggestions come in the case the word\n"
    "list has them; a name typed in lower case (paris) is answered as\n"
    "unknown, the name first. --rank=edits ranks suggestions by the number\n"
    "of edits alone (for comparison; the default --rank=weighted weighs the\n"
    "slips people make, sound and frequency).\n"
    "\n"
    "Import: MAIN and DIR as for the pipe. The format of each FILE is found\n"
    "from its content: a plain word list (one word a line, UTF-8 or\n"
    "ISO-8859-1, # comments), a hunspell or Enchant personal dictionary\n"
    "(word/FLAGS: the flags are dropped; *word is a forbidden word, counted\n"
    "and not imported), an aspell personal word list (personal_ws-1.1) or a\n"
    "LibreOffice user dictionary (OOoUserDict1; one of type negative is\n"
    "refused). Words a dictionary knows are skipped; words the dictionaries\n"
    "cannot hold are counted by reason. On a terminal a line counts the\n"
    "words stored. Exit codes as update's: 0 when every word that the\n"
    "dictionaries can hold was stored, 10 when some were not (or a file\n"
    "was not read), 255 when stopped (Ctrl-C); 2 for a usage error.\n"
    "\n"
    "Exit codes: 0 done, 1 failed (check: damaged; export: words left out),\n"
    "2 usage error.\n";

std::string CharacterName(char32_t c) {
  char text[16];
  std::snprintf(text, sizeof text, "U+%04X", static_cast<unsigned>(c));
  return text;
}

// The options of a command, into *o; false (reported) on a usage error.
bool Parse(Tool* tool, const std::string& command,
           const std::vector<std::string>& args, Options* o) {
  const bool known = command == "words" || command == "check" ||
                     command == "build" || command == "unknown" ||
                     command == "dicts";
  if (!known) {
    tool->Usage("unknown command '" + command + "'");
    return false;
  }
  bool operands_only = false;
  for (size_t i = 1; i < args.size(); ++i) {
    const std::string& a = args[i];
    if (operands_only || a.size() < 2 || a[0] != '-') {
      o->Operands.push_back(a);
    } else if (a == "--") {
      operands_only = true;
    } else if (a == "--help" || a == "-h") {
      o->Help = true;
    } else if (a == "--old" && command != "unknown") {
      o->Old = true;
    } else if (a == "--user" && (command == "words" || command == "check")) {
      o->User = true;
    } else if ((a == "--section-words" ||
                a.rfind("--section-words=", 0) == 0) &&
               command == "build") {
      std::string value;
      if (a == "--section-words") {
        if (i + 1 == args.size()) {
          tool->Usage("--section-words needs a number");
          return false;
        }
        value = args[++i];
      } else {
        value = a.substr(std::strlen("--section-words="));
      }
      int64_t n = 0;
      bool digits = !value.empty() && value.size() <= 9;
      for (char c : value) {
        if (c < '0' || c > '9') digits = false;
        if (digits) n = n * 10 + (c - '0');
      }
      if (!digits || n < 1) {
        tool->Usage(
            "--section-words needs a whole number from 1 to 999999999, "
            "not '" +
            value + "'");
        return false;
      }
      o->SectionWords = n;
    } else if (a.rfind("--frequencies", 0) == 0 && command == "build") {
      if (a.rfind("--frequencies=", 0) == 0) {
        o->Frequencies = a.substr(std::strlen("--frequencies="));
      } else if (a == "--frequencies" && i + 1 < args.size()) {
        o->Frequencies = args[++i];
      } else {
        tool->Usage("--frequencies needs a frequency list");
        return false;
      }
    } else {
      tool->Usage("unknown option '" + a + "' for " + command);
      return false;
    }
  }
  if (o->Help) return true;
  if (o->Old && o->User) {
    tool->Usage("--old and --user do not go together");
    return false;
  }
  if (o->SectionWords && !o->Old) {
    tool->Usage("--section-words is for build --old");
    return false;
  }
  if (o->Frequencies && o->Old) {
    tool->Usage("--frequencies is for a main dictionary");
    return false;
  }
  size_t want_min = 1, want_max = 1;
  if (command == "build") want_min = want_max = 2;
  if (command == "dicts") want_min = want_max = 0;
  if (command == "unknown") want_max = SIZE_MAX;
  if (o->Operands.size() < want_min) {
    tool->Usage(command == "build"
                    ? "build needs a word list and an output file"
                : command == "unknown" ? "unknown needs at least one dictionary"
                                       : command + " needs a dictionary file");
    return false;
  }
  if (o->Operands.size() > want_max) {
    tool->Usage("too many arguments for " + command);
    return false;
  }
  return true;
}

// Turns the operands that name a main dictionary by name into paths: the
// FILE of words and check, the first DICT of unknown (followed by the user
// dictionaries of the name), the OUT of build (in the user's own directory
// for the name, made here). False, reported, when a name is found nowhere.
bool ResolveNames(Tool* tool, const std::string& command, Options* o) {
  if (o->Old || o->User || o->Operands.empty()) return true;
  const bool build = command == "build";
  std::string& operand = o->Operands[build ? 1 : 0];
  if (!IsDictionaryName(operand)) return true;
  const DictionaryPlaces places = PlacesFromEnvironment();
  DictionaryLocation at;
  if (build) {
    // Only ever into the user's own directory, never over a system file.
    if (places.UserRoot.empty()) {
      tool->Error("cannot write " + operand + ": " + kNoUserDirectory);
      return false;
    }
    const std::string directory = places.UserRoot + "/" + operand + "/";
    Status made = MakePrivateDirectory(directory);
    if (!made.ok()) {
      tool->Error("cannot write " + operand + ": " + made.message());
      return false;
    }
    operand = directory + kMainDictionaryFileName;
    return true;
  }
  Status s = FindDictionaryByName(places, operand, &at);
  if (!s.ok()) {
    tool->Error(s.message());
    return false;
  }
  operand = at.Main;
  if (command != "unknown" || !at.HasUserDirectory) return true;
  std::vector<std::string> users;
  for (int digit = 1; digit <= 9; ++digit) {
    const std::string path = NumberedUserDictionary(at.UserDirectory, digit);
    FileInfo info;
    if (tool->io().env->GetFileInfo(path, &info).ok()) users.push_back(path);
  }
  o->Operands.insert(o->Operands.begin() + 1, users.begin(), users.end());
  return true;
}

int Help(const ToolStreams& io) {
  io.out->Write(kUsage);
  io.out->Write(kHelp);
  return kExitOk;
}

}  // namespace

// ---- The core -------------------------------------------------------------

std::string Shown(std::string_view utf8) {
  std::string shown = "\"";
  for (char ch : utf8) {
    const uint8_t c = static_cast<uint8_t>(ch);
    if (c < 0x20 || c == 0x7F) {
      static constexpr char kHex[] = "0123456789ABCDEF";
      shown += "\\x";
      shown += kHex[c >> 4];
      shown += kHex[c & 15];
    } else {
      shown += ch;
    }
  }
  return shown + "\"";
}

bool OptionValue(const std::vector<std::string>& args, size_t* i,
                 std::string* value) {
  const std::string& a = args[*i];
  if (a.size() > 2) {
    *value = a.substr(2);
    return true;
  }
  if (*i + 1 == args.size()) return false;
  *value = args[++*i];
  return true;
}

const char* RulesName(bool user) {
  return user ? "as a user dictionary" : "as a main dictionary";
}

Tool::Tool(const ToolStreams& io) : io_(io) { InitUpcaseTable(&upcase_); }

DictionaryLibrary* Tool::StartLibrary() {
  InitDictionaryLibrary(&lib_, io_.env, &upcase_, &exits_);
  return &lib_;
}

void Tool::Error(const std::string& text) {
  io_.err->Write("lxvdict: " + text + "\n");
}

int Tool::Failed(const std::string& text) {
  Error(text);
  return kExitFailed;
}

int Tool::Usage(const std::string& problem) {
  io_.err->Write("lxvdict: " + problem + "\n");
  io_.err->Write(kUsage);
  io_.err->Write("Try 'lxvdict --help' for more.\n");
  return kExitUsage;
}

void Tool::Skip(const std::string& source, int64_t line,
                const std::string& why) {
  ++skipped_;
  Error(source + ":" + N(line) + ": " + why + "; skipped");
}

void Tool::ReportSkipped() {
  if (skipped_ > 0) Error(CountOf(skipped_, "word", "words") + " skipped");
}

// Converts a trimmed input line to code page 437; false (reported) when
// it cannot be.
bool Tool::ToCp437(const std::string& source, int64_t line,
                   std::string_view text, bool too_long, std::string* word) {
  if (too_long) {
    Skip(source, line,
         "the line is longer than " + N(kMaxLineBytes) + " bytes");
    return false;
  }
  char32_t offending = 0;
  switch (Utf8ToCp437(text, word, &offending)) {
    case TextError::kOk:
      return true;
    case TextError::kInvalidUtf8:
      Skip(source, line, "not valid UTF-8");
      return false;
    case TextError::kNotInCp437:
      Skip(source, line,
           Shown(text) + " holds " + CharacterName(offending) +
               ", which code page 437 cannot hold");
      return false;
  }
  return false;
}

bool Tool::ReadWordList(const std::string& path, const WordLineVisitor& visit) {
  std::unique_ptr<SequentialFile> file;
  std::string source = path;
  ChunkReader read;
  if (path == "-") {
    source = "standard input";
    read = [this](char* b, size_t n, size_t* got) {
      return io_.in->Read(b, n, got);
    };
  } else {
    Status s = io_.env->OpenSequential(path, &file);
    if (!s.ok()) {
      Error("cannot open " + path + ": " + ReasonFor(path, s));
      return false;
    }
    read = [&file](char* b, size_t n, size_t* got) {
      return file->Read(n, reinterpret_cast<uint8_t*>(b), got);
    };
  }
  LineReader lines(read);
  ForEachWordLine(&lines, source, visit);
  if (!lines.status().ok()) {
    Error("cannot read " + source + ": " + ReasonFor(source, lines.status()));
    return false;
  }
  return true;
}

// ---- The command line ------------------------------------------------------

int RunLxvdict(const std::vector<std::string>& args, const ToolStreams& io) {
  Tool tool(io);
  if (args.empty()) return tool.Usage("no command given");
  const std::string& command = args[0];
  if (command == "pipe") {
    const std::vector<std::string> rest(args.begin() + 1, args.end());
    if (std::find(rest.begin(), rest.end(), "--help") == rest.end() &&
        std::find(rest.begin(), rest.end(), "-h") == rest.end()) {
      return RunPipe(rest, io);
    }
    return Help(io);
  }
  if (command == "lsp") {
    const std::vector<std::string> rest(args.begin() + 1, args.end());
    if (std::find(rest.begin(), rest.end(), "--help") == rest.end() &&
        std::find(rest.begin(), rest.end(), "-h") == rest.end()) {
      return RunLsp(rest, io);
    }
    return Help(io);
  }
  if (IsIspellCommandLine(args)) return RunPipe(args, io);
  if (command == "import" || command == "export") {
    const std::vector<std::string> rest(args.begin() + 1, args.end());
    for (const std::string& a : rest) {
      if (a == "--") break;
      if (a == "--help" || a == "-h") return Help(io);
    }
    return command == "import" ? RunImportCommand(&tool, rest)
                               : RunExportCommand(&tool, rest);
  }
  if (command == "--help" || command == "-h" || command == "help") {
    return Help(io);
  }
  if (command == "--version") {
    io.out->Write("lxvdict " LXV_VERSION "\n");
    return kExitOk;
  }
  Options options;
  if (!Parse(&tool, command, args, &options)) return kExitUsage;
  if (options.Help) return Help(io);
  if (command == "dicts") return RunDictsCommand(&tool);
  if (!ResolveNames(&tool, command, &options)) return kExitFailed;
  if (command == "words") return RunWordsCommand(&tool, options);
  if (command == "check") return RunCheckCommand(&tool, options);
  if (command == "build") return RunBuildCommand(&tool, options);
  return RunUnknownCommand(&tool, options);
}

}  // namespace lxv
