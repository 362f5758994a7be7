// lxvdict lsp as an editor drives it: the real binary on pipes, a small
// main dictionary and the user dictionaries in a temporary directory,
// literal JSON messages in and the literal messages expected out (their
// members in the order the server writes them: by name).
#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <set>
#include <sstream>

#include "tests/support/files.h"
#include "tests/support/program.h"
#include "tests/support/temp_dir.h"

namespace lxv {
namespace {

using testing::Escape;
using testing::FileExists;
using testing::ListDirectory;
using testing::ProgramOptions;
using testing::ProgramResult;
using testing::WriteFileBytes;

const char kMainWords[] =
    "the\nten\ntea\nworld\nword\nwould\nhello\ncat\non\nwell\nknown\n"
    "caf\xC3\xA9\nna\xC3\xAFve\ndon'"
    "t\nzebra\nparse\nreply\nname\nget\nof\nand\n"
    "see\nat\ncode\nlink\n";

std::string Frame(const std::string& body) {
  return "Content-Length: " + std::to_string(body.size()) + "\r\n\r\n" + body;
}

// The bodies of the framed messages of output; a header other than
// "Content-Length: N" or a cut message fails the test.
std::vector<std::string> Bodies(const std::string& output) {
  std::vector<std::string> bodies;
  size_t pos = 0;
  const std::string field = "Content-Length: ";
  while (pos < output.size()) {
    const size_t end = output.find("\r\n\r\n", pos);
    if (output.compare(pos, field.size(), field) != 0 ||
        end == std::string::npos) {
      ADD_FAILURE() << "no header at " << pos << ": "
                    << Escape(output.substr(pos, 80));
      break;
    }
    const size_t length = std::stoul(output.substr(pos + field.size()));
    if (end + 4 + length > output.size()) {
      ADD_FAILURE() << "a message cut short at " << pos;
      break;
    }
    bodies.push_back(output.substr(end + 4, length));
    pos = end + 4 + length;
  }
  return bodies;
}

const std::string kInitialize =
    R"({"jsonrpc":"2.0","id":1,"method":"initialize","params":{"capabilities":{}}})";
const std::string kInitializeUtf8 =
    R"({"jsonrpc":"2.0","id":1,"method":"initialize","params":{"capabilities":{"general":{"positionEncodings":["utf-32","utf-8","utf-16"]}}}})";
const std::string kInitialized =
    R"({"jsonrpc":"2.0","method":"initialized","params":{}})";
const std::string kShutdown =
    R"({"jsonrpc":"2.0","id":99,"method":"shutdown"})";
const std::string kExit = R"({"jsonrpc":"2.0","method":"exit"})";
const std::string kShutdownAnswer =
    R"({"id":99,"jsonrpc":"2.0","result":null})";

std::string InitializeAnswer(const char* encoding) {
  return std::string(
             R"({"id":1,"jsonrpc":"2.0","result":{"capabilities":{"codeActionProvider":{"codeActionKinds":["quickfix"]},"executeCommandProvider":{"commands":["lexivore.addWord"]},"positionEncoding":")") +
         encoding +
         R"(","textDocumentSync":{"change":2,"openClose":true,"save":{"includeText":false}}},"serverInfo":{"name":"lxvdict","version":")" LXV_VERSION
         R"("}}})";
}

std::string Open(const std::string& uri, const std::string& language,
                 const std::string& json_text) {
  return R"({"jsonrpc":"2.0","method":"textDocument/didOpen","params":{"textDocument":{"uri":")" +
         uri + R"(","languageId":")" + language + R"(","version":1,"text":")" +
         json_text + R"("}}})";
}

// A diagnostic of the default severity on one line.
std::string Diagnostic(int line, int from, int to, const std::string& word,
                       int severity = 3) {
  const std::string l = std::to_string(line);
  return R"({"message":"Unknown word: )" + word +
         R"(","range":{"end":{"character":)" + std::to_string(to) +
         R"(,"line":)" + l + R"(},"start":{"character":)" +
         std::to_string(from) + R"(,"line":)" + l + R"(}},"severity":)" +
         std::to_string(severity) + R"(,"source":"lexivore"})";
}

std::string Published(const std::string& uri, int version,
                      const std::vector<std::string>& diagnostics) {
  std::string list;
  for (const std::string& d : diagnostics) {
    list += (list.empty() ? "" : ",") + d;
  }
  return R"({"jsonrpc":"2.0","method":"textDocument/publishDiagnostics","params":{"diagnostics":[)" +
         list + R"(],"uri":")" + uri + R"(","version":)" +
         std::to_string(version) + "}}";
}

std::string ErrorAnswer(const std::string& id, int code,
                        const std::string& message) {
  return R"({"error":{"code":)" + std::to_string(code) + R"(,"message":")" +
         message + R"("},"id":)" + id + R"(,"jsonrpc":"2.0"})";
}

class LspTest : public ::testing::Test {
 protected:
  void SetUp() override {
    WriteFileBytes(dir_.File("main.txt"), kMainWords);
    ProgramResult r = Lxvdict({"build", "main.txt", "VORNE.DCT"});
    ASSERT_EQ(r.ExitCode, 0) << r.Errors;
  }

  ProgramResult Lxvdict(const std::vector<std::string>& args,
                        const std::string& input = "") {
    ProgramOptions options;
    options.Input = input;
    options.WorkingDirectory = dir_.path();
    options.UnsetEnv = {"LXV_DICTIONARY"};
    return testing::RunProgram(testing::ProgramPath("lxvdict"), args, options);
  }

  // Runs the server on the messages, each framed, then the end of input.
  ProgramResult Serve(const std::vector<std::string>& messages,
                      const std::string& raw_after = "") {
    std::string input;
    for (const std::string& m : messages) input += Frame(m);
    return Lxvdict({"lsp", "-d", "VORNE.DCT"}, input + raw_after);
  }

  // The messages the server sent, checked one by one against expected.
  void ExpectAnswers(const ProgramResult& r,
                     const std::vector<std::string>& expected) {
    const std::vector<std::string> got = Bodies(r.Output);
    for (size_t k = 0; k < std::max(got.size(), expected.size()); ++k) {
      EXPECT_EQ(k < got.size() ? got[k] : "(none)",
                k < expected.size() ? expected[k] : "(none)")
          << "message " << k;
    }
  }

  std::set<std::string> WordsOf(const std::string& name) {
    return testing::UserWordsIn(dir_.path() + "/" + name);
  }

  testing::TempDir dir_;
};

// ---- The life of a session ----------------------------------------------

TEST_F(LspTest, ExitCodeSaysWhetherShutdownCame) {
  struct Case {
    const char* name;
    std::vector<std::string> messages;
    int exit_code;
  };
  const Case cases[] = {
      {"shutdown, then exit", {kInitialize, kShutdown, kExit}, 0},
      {"exit without shutdown", {kInitialize, kExit}, 1},
      {"exit before initialize", {kExit}, 1},
      {"the input ends after shutdown", {kInitialize, kShutdown}, 0},
      {"the input ends without shutdown", {kInitialize}, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ProgramResult r = Serve(c.messages);
    EXPECT_EQ(r.ExitCode, c.exit_code) << r.Errors;
    const std::vector<std::string> bodies = Bodies(r.Output);
    if (c.messages.size() > 1) {
      ASSERT_GE(bodies.size(), 1u);
      EXPECT_EQ(bodies[0], InitializeAnswer("utf-16"));
    }
  }
  // Messages after exit are not read.
  ProgramResult r = Serve({kInitialize, kShutdown, kExit, kInitialize});
  EXPECT_EQ(r.ExitCode, 0);
  ExpectAnswers(r, {InitializeAnswer("utf-16"), kShutdownAnswer});
}

TEST_F(LspTest, BadInputGetsTheProtocolsErrorAndTheServerGoesOn) {
  const std::string kCancel =
      R"({"jsonrpc":"2.0","method":"$/cancelRequest","params":{"id":1}})";
  const std::string codeAction =
      R"({"jsonrpc":"2.0","id":7,"method":"textDocument/codeAction","params":{}})";
  std::string input =
      // before initialize: the request refused, the notification dropped
      Frame(codeAction) + Frame(Open("file:///a.txt", "plaintext", "teh")) +
      Frame(kInitialize) +
      // a header line without a colon, then the body it announced: the
      // server reads on from the next "Content-Length:"
      "Content-Length 5\r\n\r\n{\"x\"}" + Frame(kCancel) +
      // no Content-Length among the fields
      "Content-Type: application/vscode-jsonrpc; charset=utf-8\r\n\r\n{}" +
      Frame(kCancel) +
      // a length that is no number
      "Content-Length: 12ab\r\n\r\n{}" + Frame(kCancel) +
      Frame("{\"jsonrpc\": \"2.0\", \"id\": 2,") + Frame("[1,2]") +
      Frame(R"({"jsonrpc":"2.0","id":3.5,"method":"shutdown"})") +
      Frame(R"({"id":4,"method":"shutdown"})") +
      Frame(
          R"({"jsonrpc":"2.0","id":"five","method":"textDocument/hover","params":{}})") +
      Frame(R"({"jsonrpc":"2.0","method":"no/such/notification"})") +
      // A name with a line end in it stays on its one line of the log.
      Frame(R"({"jsonrpc":"2.0","method":"no\nlxvdict: internal error"})") +
      Frame(std::string(70, '[') + std::string(70, ']')) +
      Frame(R"({"jsonrpc":"2.0","id":6,"method":"initialize","params":{}})") +
      Frame(kShutdown) + Frame(codeAction) + Frame(kExit);
  ProgramResult r = Lxvdict({"lsp", "-d", "VORNE.DCT"}, input);
  EXPECT_EQ(r.ExitCode, 0) << r.Errors;
  ExpectAnswers(
      r,
      {ErrorAnswer("7", -32002,
                   "the server is not initialized: initialize comes first"),
       InitializeAnswer("utf-16"),
       ErrorAnswer("null", -32700,
                   "the header line \\\"Content-Length 5\\\" has no colon"),
       ErrorAnswer("null", -32700, "the header has no Content-Length"),
       ErrorAnswer("null", -32700,
                   "the header line \\\"Content-Length: 12ab\\\" gives no "
                   "length in bytes"),
       ErrorAnswer("null", -32700, "the message is not valid JSON"),
       ErrorAnswer("null", -32600, "a message must be a JSON object"),
       ErrorAnswer("null", -32600,
                   "a request id must be an integer or a string"),
       ErrorAnswer("4", -32600,
                   "a message must say \\\"jsonrpc\\\": \\\"2.0\\\""),
       ErrorAnswer("\"five\"", -32601, "no method textDocument/hover here"),
       ErrorAnswer("null", -32600,
                   "the message nests deeper than 64 levels or holds more "
                   "than 1048576 values"),
       ErrorAnswer("6", -32600, "initialize was sent already"), kShutdownAnswer,
       ErrorAnswer("7", -32600,
                   "the server has shut down; it takes only exit now")});
  EXPECT_EQ(r.Errors,
            "lxvdict: notification no/such/notification is not served; "
            "ignored\n"
            "lxvdict: notification no\\x0Alxvdict: internal error is not "
            "served; ignored\n");
}

TEST_F(LspTest, MessagesAreTakenUpTo64MiB) {
  // A notification of exactly 64 MiB is read (and ignored); one byte more
  // and it is skipped with an error; the server goes on either way.
  const std::string head = R"({"jsonrpc":"2.0","method":"$/pad","params":")";
  const std::string tail = R"("})";
  const size_t limit = size_t{64} << 20;
  const std::string fits =
      head + std::string(limit - head.size() - tail.size(), 'a') + tail;
  const std::string over =
      head + std::string(limit + 1 - head.size() - tail.size(), 'a') + tail;
  ProgramResult r = Serve({kInitialize, fits, over, kShutdown, kExit});
  EXPECT_EQ(r.ExitCode, 0) << r.Errors;
  ExpectAnswers(r, {InitializeAnswer("utf-16"),
                    ErrorAnswer("null", -32600,
                                "a message of 67108865 bytes is larger than "
                                "the 64 MiB a message may have; it was "
                                "skipped"),
                    kShutdownAnswer});
}

// ---- Diagnostics ---------------------------------------------------------

TEST_F(LspTest, PositionsCountUtf16UnitsOrUtf8BytesAsNegotiated) {
  // "naïve 😀 wrold" then "café teh": ï and é are one UTF-16 unit and two
  // bytes, the emoji two units and four bytes.
  const std::string text =
      "na\xC3\xAFve \xF0\x9F\x98\x80 wrold\\ncaf\xC3\xA9 teh\\n";
  ProgramResult r =
      Serve({kInitialize, kInitialized,
             Open("file:///a.txt", "plaintext", text), kShutdown, kExit});
  EXPECT_EQ(r.ExitCode, 0) << r.Errors;
  ExpectAnswers(
      r,
      {InitializeAnswer("utf-16"),
       Published("file:///a.txt", 1,
                 {Diagnostic(0, 9, 14, "wrold"), Diagnostic(1, 5, 8, "teh")}),
       kShutdownAnswer});
  r = Serve({kInitializeUtf8, Open("file:///a.txt", "plaintext", text),
             kShutdown, kExit});
  ExpectAnswers(
      r,
      {InitializeAnswer("utf-8"),
       Published("file:///a.txt", 1,
                 {Diagnostic(0, 12, 17, "wrold"), Diagnostic(1, 6, 9, "teh")}),
       kShutdownAnswer});
}

TEST_F(LspTest, WhatIsCheckedFollowsTheLanguage) {
  const std::string markdown =
      "# The wrold\\n\\nSee `teh code` and [teh link](http://teh.org/wrold) "
      "at ann@teh.org.\\n\\n```c\\nint wrold;\\n```\\n";
  const std::string c =
      "int wrold = 1; /* the parseTehReply of get_wrold_name */\\n"
      "char *s = \\\"teh %s\\\\n\\\"; // #include \\\"wrold.h\\\"\\n";
  ProgramResult r =
      Serve({kInitialize, Open("file:///a.md", "markdown", markdown),
             Open("file:///a.c", "c", c), Open("file:///a.txt", "plaintext", c),
             kShutdown, kExit});
  ExpectAnswers(
      r,
      {InitializeAnswer("utf-16"),
       Published("file:///a.md", 1,
                 {Diagnostic(0, 6, 11, "wrold"), Diagnostic(2, 20, 23, "teh")}),
       // code, strings and comments; the words of camelCase and snake_case
       Published(
           "file:///a.c", 1,
           {Diagnostic(0, 27, 30, "Teh"), Diagnostic(0, 43, 48, "wrold"),
            Diagnostic(1, 11, 14, "teh"), Diagnostic(1, 26, 33, "include"),
            Diagnostic(1, 35, 40, "wrold")}),
       // plain text: every word, camelCase whole
       Published(
           "file:///a.txt", 1,
           {Diagnostic(0, 0, 3, "int"), Diagnostic(0, 4, 9, "wrold"),
            Diagnostic(0, 22, 35, "parseTehReply"),
            Diagnostic(0, 43, 48, "wrold"), Diagnostic(1, 0, 4, "char"),
            Diagnostic(1, 11, 14, "teh"), Diagnostic(1, 26, 33, "include"),
            Diagnostic(1, 35, 40, "wrold")}),
       kShutdownAnswer});
}

// ---- Changes -------------------------------------------------------------

std::string Change(const std::string& uri, int version,
                   const std::string& changes) {
  return R"({"jsonrpc":"2.0","method":"textDocument/didChange","params":{"contentChanges":[)" +
         changes + R"(],"textDocument":{"uri":")" + uri + R"(","version":)" +
         std::to_string(version) + "}}}";
}

std::string Edit(int l1, int c1, int l2, int c2, const std::string& text) {
  return R"({"range":{"start":{"line":)" + std::to_string(l1) +
         R"(,"character":)" + std::to_string(c1) + R"(},"end":{"line":)" +
         std::to_string(l2) + R"(,"character":)" + std::to_string(c2) +
         R"(}},"text":")" + text + R"("})";
}

std::string Traced(int lines, const std::string& uri) {
  return R"({"jsonrpc":"2.0","method":"$/logTrace","params":{"message":"checked )" +
         std::to_string(lines) + (lines == 1 ? " line of " : " lines of ") +
         uri + R"("}})";
}

// An edit is checked on the lines it touched, and below them only as far
// as it changed where the lines start (a fence opened); the trace says how
// many lines were checked.
TEST_F(LspTest, ChangesAreCheckedWhereTheyFall) {
  const std::string init =
      R"({"jsonrpc":"2.0","id":1,"method":"initialize","params":{"capabilities":{},"trace":"verbose"}})";
  const std::string uri = "file:///a.md";
  const std::string text = "teh one\\nwell\\n\\nwrold\\nhello\\nzebra\\n";
  ProgramResult r = Serve(
      {init, Open(uri, "markdown", text),
       // one character on line 0: "teh" becomes "ten"
       Change(uri, 2, Edit(0, 2, 0, 3, "n")),
       // a line break inside line 1, then two lines joined
       Change(uri, 3, Edit(1, 2, 1, 2, "teh\\n") + "," + Edit(4, 5, 5, 0, "")),
       // a fence opened on line 3: every line below it is code now
       Change(uri, 4, Edit(3, 0, 3, 0, "```\\n")),
       // a whole new text
       Change(uri, 5, R"({"text":"wrold"})"), kShutdown, kExit});
  EXPECT_EQ(r.ExitCode, 0) << r.Errors;
  // "one" is no word of the dictionary.
  ExpectAnswers(
      r, {InitializeAnswer("utf-16"), Traced(7, uri),
          Published(uri, 1,
                    {Diagnostic(0, 0, 3, "teh"), Diagnostic(0, 4, 7, "one"),
                     Diagnostic(3, 0, 5, "wrold")}),
          Traced(1, uri),
          Published(uri, 2,
                    {Diagnostic(0, 4, 7, "one"), Diagnostic(3, 0, 5, "wrold")}),
          // "we" + "teh" / "ll"; then "wrold" + "hello" joined
          Traced(3, uri),
          Published(
              uri, 3,
              {Diagnostic(0, 4, 7, "one"), Diagnostic(1, 0, 5, "weteh"),
               Diagnostic(2, 0, 2, "ll"), Diagnostic(4, 0, 10, "wroldhello")}),
          Traced(5, uri),
          Published(uri, 4,
                    {Diagnostic(0, 4, 7, "one"), Diagnostic(1, 0, 5, "weteh"),
                     Diagnostic(2, 0, 2, "ll")}),
          Traced(1, uri), Published(uri, 5, {Diagnostic(0, 0, 5, "wrold")}),
          kShutdownAnswer});
}

// ---- Code actions and the add-word command -------------------------------

std::string CodeActionAt(int id, const std::string& uri, int line, int from,
                         int to) {
  return R"({"jsonrpc":"2.0","id":)" + std::to_string(id) +
         R"(,"method":"textDocument/codeAction","params":{"context":{"diagnostics":[]},"range":{"end":{"character":)" +
         std::to_string(to) + R"(,"line":)" + std::to_string(line) +
         R"(},"start":{"character":)" + std::to_string(from) + R"(,"line":)" +
         std::to_string(line) + R"(}},"textDocument":{"uri":")" + uri +
         R"("}}})";
}

std::string AddWordCommand(int id, const std::string& word) {
  return R"({"jsonrpc":"2.0","id":)" + std::to_string(id) +
         R"(,"method":"workspace/executeCommand","params":{"arguments":[")" +
         word + R"("],"command":"lexivore.addWord"}})";
}

std::string Replace(const std::string& uri, const std::string& diagnostic,
                    const std::string& range, const std::string& with,
                    bool preferred, int version = -1) {
  const std::string edit =
      R"({"newText":")" + with + R"(","range":)" + range + "}";
  const std::string workspace_edit =
      version < 0 ? R"({"changes":{")" + uri + R"(":[)" + edit + "]}}"
                  : R"({"documentChanges":[{"edits":[)" + edit +
                        R"(],"textDocument":{"uri":")" + uri +
                        R"(","version":)" + std::to_string(version) + "}}]}";
  return R"({"diagnostics":[)" + diagnostic + R"(],"edit":)" + workspace_edit +
         (preferred ? R"(,"isPreferred":true)" : "") +
         R"(,"kind":"quickfix","title":"Replace with ')" + with + R"('"})";
}

std::string AddAction(const std::string& diagnostic, const std::string& word) {
  const std::string title = "Add '" + word + "' to the dictionary";
  return R"({"command":{"arguments":[")" + word +
         R"("],"command":"lexivore.addWord","title":")" + title +
         R"("},"diagnostics":[)" + diagnostic +
         R"(],"kind":"quickfix","title":")" + title + R"("})";
}

TEST_F(LspTest, CodeActionsOfferTheSuggestionsBestFirstAndTheWord) {
  const std::string uri = "file:///a.txt";
  const std::string wrold = Diagnostic(0, 6, 11, "wrold");
  const std::string range =
      R"({"end":{"character":11,"line":0},"start":{"character":6,"line":0}})";
  const std::string open = Open(uri, "plaintext", "hello wrold teh xyzzyq");
  // The cursor at the end of the word still finds it; a range that holds
  // no unknown word gets none.
  ProgramResult r = Serve({kInitialize, open, CodeActionAt(2, uri, 0, 11, 11),
                           CodeActionAt(3, uri, 0, 0, 5), kShutdown, kExit});
  const std::string actions = "[" + Replace(uri, wrold, range, "world", true) +
                              "," + Replace(uri, wrold, range, "word", false) +
                              "," + AddAction(wrold, "wrold") + "]";
  ExpectAnswers(r,
                {InitializeAnswer("utf-16"),
                 Published(uri, 1,
                           {wrold, Diagnostic(0, 12, 15, "teh"),
                            Diagnostic(0, 16, 22, "xyzzyq")}),
                 R"({"id":2,"jsonrpc":"2.0","result":)" + actions + "}",
                 R"({"id":3,"jsonrpc":"2.0","result":[]})", kShutdownAnswer});
  // A client that takes versioned edits gets them.
  const std::string versioned_init =
      R"({"jsonrpc":"2.0","id":1,"method":"initialize","params":{"capabilities":{"workspace":{"workspaceEdit":{"documentChanges":true}}}}})";
  r = Serve(
      {versioned_init, open, CodeActionAt(2, uri, 0, 7, 7), kShutdown, kExit});
  const std::vector<std::string> bodies = Bodies(r.Output);
  ASSERT_EQ(bodies.size(), 4u);
  const std::string first = R"({"id":2,"jsonrpc":"2.0","result":[)" +
                            Replace(uri, wrold, range, "world", true, 1);
  EXPECT_EQ(bodies[2].substr(0, first.size()), first);
}

TEST_F(LspTest, AddedWordIsStoredAtOnceAndKnownEverywhere) {
  const std::string a = "file:///a.md", b = "file:///b.c";
  ProgramResult r = Serve({kInitialize, Open(a, "markdown", "the Xyzzy wrold"),
                           Open(b, "c", "// xyzzy"), AddWordCommand(2, "Xyzzy"),
                           AddWordCommand(3, "the")});
  // The input ended without exit: exit code 1, the word on disk all the
  // same.
  EXPECT_EQ(r.ExitCode, 1);
  ExpectAnswers(
      r, {InitializeAnswer("utf-16"),
          Published(
              a, 1,
              {Diagnostic(0, 4, 9, "Xyzzy"), Diagnostic(0, 10, 15, "wrold")}),
          Published(b, 1, {Diagnostic(0, 3, 8, "xyzzy")}),
          // every open document again, without the word
          Published(a, 1, {Diagnostic(0, 10, 15, "wrold")}),
          Published(b, 1, {}), R"({"id":2,"jsonrpc":"2.0","result":null})",
          // a known word: nothing stored, the same diagnostics
          Published(a, 1, {Diagnostic(0, 10, 15, "wrold")}),
          Published(b, 1, {}), R"({"id":3,"jsonrpc":"2.0","result":null})"});
  // As update makes VORNE1.USR: the word "A" and the new one.
  EXPECT_EQ(WordsOf("VORNE1.USR"), (std::set<std::string>{"A", "XYZZY"}));
}

TEST_F(LspTest, AWordThatCannotBeStoredIsSaidSo) {
  const std::string uri = "file:///a.txt";
  // As update holds it while it adds words: the store waits for it, then
  // gives up.
  const int fd = open(dir_.path().c_str(), O_RDONLY | O_DIRECTORY);
  ASSERT_GE(fd, 0);
  ASSERT_EQ(flock(fd, LOCK_EX | LOCK_NB), 0);
  ProgramResult r =
      Serve({kInitialize, Open(uri, "plaintext", "xyzzy"),
             AddWordCommand(2, "xyzzy"), AddWordCommand(3, "\u03bbx"),
             AddWordCommand(4, "two words"), kShutdown, kExit});
  close(fd);
  const std::string shown =
      "window/showMessage\",\"params\":{\"message\":\"lxvdict: ";
  ExpectAnswers(
      r,
      {InitializeAnswer("utf-16"),
       Published(uri, 1, {Diagnostic(0, 0, 5, "xyzzy")}),
       R"({"jsonrpc":"2.0","method":")" + shown +
           R"(\"xyzzy\" was not stored: the user dictionaries in . are held by )" +
           testing::ThisProcessAsHolder() +
           R"(; it is accepted until the server ends","type":1}})",
       Published(uri, 1, {}), R"({"id":2,"jsonrpc":"2.0","result":null})",
       R"({"jsonrpc":"2.0","method":")" + shown +
           R"(cannot store \"λx\": it holds U+03BB, which code page 437 cannot hold","type":1}})",
       R"({"id":3,"jsonrpc":"2.0","result":null})",
       R"({"jsonrpc":"2.0","method":")" + shown +
           R"(cannot store \"two words\": a dictionary word is letters, with an apostrophe or hyphen only between two of them","type":1}})",
       R"({"id":4,"jsonrpc":"2.0","result":null})", kShutdownAnswer});
  EXPECT_FALSE(FileExists(dir_.File("VORNE1.USR")));
}

TEST_F(LspTest, ADictionaryByNameKeepsItsWordsInTheUsersOwnDirectory) {
  // The main dictionary in a system data directory, found by its name;
  // the word added lands in the user's own directory, made for the user
  // alone, and nothing is written beside the system's file.
  const std::string system = dir_.File("system/lexivore/en_US");
  ASSERT_EQ(std::system(("mkdir -p '" + system + "'").c_str()), 0);
  ASSERT_EQ(std::rename(dir_.File("VORNE.DCT").c_str(),
                        (system + "/VORNE.DCT").c_str()),
            0);
  const std::string uri = "file:///a.txt";
  std::string input;
  for (const std::string& m : {kInitialize, Open(uri, "plaintext", "xyzzy"),
                               AddWordCommand(2, "xyzzy"), kShutdown, kExit}) {
    input += Frame(m);
  }
  ProgramOptions options;
  options.Input = input;
  options.WorkingDirectory = dir_.path();
  options.UnsetEnv = {"LXV_DICTIONARY", "HOME"};
  options.Env = {{"XDG_DATA_HOME", dir_.File("data")},
                 {"XDG_DATA_DIRS", dir_.File("system")}};
  ProgramResult r = testing::RunProgram(testing::ProgramPath("lxvdict"),
                                        {"lsp", "-d", "en_US"}, options);
  EXPECT_EQ(r.ExitCode, 0) << r.Errors;
  ExpectAnswers(
      r,
      {InitializeAnswer("utf-16"),
       Published(uri, 1, {Diagnostic(0, 0, 5, "xyzzy")}), Published(uri, 1, {}),
       R"({"id":2,"jsonrpc":"2.0","result":null})", kShutdownAnswer});
  const std::string user = dir_.File("data/lexivore/en_US");
  struct stat st;
  ASSERT_EQ(stat(user.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 07777, 0700u);
  ASSERT_EQ(stat((user + "/VORNE1.USR").c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 07777, 0600u);
  EXPECT_EQ(WordsOf("data/lexivore/en_US/VORNE1.USR"),
            (std::set<std::string>{"A", "XYZZY"}));
  EXPECT_EQ(ListDirectory(system), std::vector<std::string>{"VORNE.DCT"});

  // A name found nowhere is said, with the places searched.
  options.Input = Frame(kInitialize) + Frame(Open(uri, "plaintext", "xyzzy")) +
                  Frame(kShutdown) + Frame(kExit);
  r = testing::RunProgram(testing::ProgramPath("lxvdict"),
                          {"lsp", "-d", "en_GB"}, options);
  const std::vector<std::string> got = Bodies(r.Output);
  ASSERT_GE(got.size(), 2u);
  EXPECT_NE(got[1].find("no dictionary en_GB in " + dir_.File("data/lexivore") +
                        " and " + dir_.File("system/lexivore")),
            std::string::npos)
      << got[1];
}

TEST_F(LspTest, SettingsFromTheClient) {
  const std::string uri = "file:///a.txt";
  const std::string init =
      R"({"jsonrpc":"2.0","id":1,"method":"initialize","params":{"capabilities":{},"initializationOptions":{"severity":"hint","ignoreWords":["Teh"]}}})";
  const std::string configure =
      R"({"jsonrpc":"2.0","method":"workspace/didChangeConfiguration","params":{"settings":{"lexivore":{"severity":1,"ignoreWords":[]}}}})";
  const std::string bad =
      R"({"jsonrpc":"2.0","method":"workspace/didChangeConfiguration","params":{"settings":{"severity":"loud","dictionary":"NONE.DCT"}}})";
  ProgramResult r = Serve({init, Open(uri, "plaintext", "teh wrold"), configure,
                           bad, kShutdown, kExit});
  const std::string shown =
      R"({"jsonrpc":"2.0","method":"window/showMessage","params":{"message":"lxvdict: )";
  ExpectAnswers(
      r,
      {InitializeAnswer("utf-16"),
       Published(uri, 1, {Diagnostic(0, 4, 9, "wrold", 4)}),
       Published(
           uri, 1,
           {Diagnostic(0, 0, 3, "teh", 1), Diagnostic(0, 4, 9, "wrold", 1)}),
       shown +
           R"(the setting severity wants \"error\", \"warning\", \"information\" or \"hint\"; it is left as it was","type":2}})",
       shown +
           R"(cannot open the main dictionary NONE.DCT: not found: NONE.DCT: No such file or directory; no word is checked until the settings name a main dictionary that opens","type":1}})",
       Published(uri, 1, {}), kShutdownAnswer});
}

// A session that runs on between stores: the lock is held only while a
// word is stored, and the words other programs stored meanwhile are kept.
TEST_F(LspTest, TheLockIsHeldOnlyForTheMomentOfAStore) {
  int to_server[2], from_server[2];
  ASSERT_EQ(pipe(to_server), 0);
  ASSERT_EQ(pipe(from_server), 0);
  const pid_t pid = fork();
  ASSERT_GE(pid, 0);
  if (pid == 0) {
    dup2(to_server[0], 0);
    dup2(from_server[1], 1);
    for (int fd :
         {to_server[0], to_server[1], from_server[0], from_server[1]}) {
      close(fd);
    }
    if (chdir(dir_.path().c_str()) != 0) _exit(126);
    unsetenv("LXV_DICTIONARY");
    const std::string program = testing::ProgramPath("lxvdict");
    execl(program.c_str(), "lxvdict", "lsp", "-d", "VORNE.DCT", nullptr);
    _exit(127);
  }
  close(to_server[0]);
  close(from_server[1]);
  auto send = [&](const std::string& body) {
    const std::string framed = Frame(body);
    ASSERT_EQ(write(to_server[1], framed.data(), framed.size()),
              static_cast<ssize_t>(framed.size()));
  };
  // Reads until the answer to request id has come.
  std::string output;
  auto await = [&](int id) {
    const std::string want = "\"id\":" + std::to_string(id) + ",";
    while (output.find(want) == std::string::npos) {
      pollfd p = {from_server[0], POLLIN, 0};
      ASSERT_EQ(poll(&p, 1, 60000), 1) << "no answer to " << id;
      char buffer[4096];
      const ssize_t n = read(from_server[0], buffer, sizeof buffer);
      ASSERT_GT(n, 0);
      output.append(buffer, static_cast<size_t>(n));
    }
  };
  send(kInitialize);
  send(AddWordCommand(2, "xyzzy"));
  await(2);
  // Between stores another program takes the lock, and stores a word.
  const int fd = open(dir_.path().c_str(), O_RDONLY | O_DIRECTORY);
  ASSERT_GE(fd, 0);
  EXPECT_EQ(flock(fd, LOCK_EX | LOCK_NB), 0) << "the server holds the lock";
  close(fd);
  ProgramResult pipe_run = Lxvdict({"pipe", "-d", "VORNE.DCT"}, "*blorb\n");
  EXPECT_EQ(pipe_run.ExitCode, 0) << pipe_run.Errors;
  send(AddWordCommand(3, "plugh"));
  await(3);
  send(kShutdown);
  send(kExit);
  close(to_server[1]);
  int status = 0;
  ASSERT_EQ(waitpid(pid, &status, 0), pid);
  close(from_server[0]);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
  EXPECT_EQ(WordsOf("VORNE1.USR"),
            (std::set<std::string>{"A", "XYZZY", "BLORB", "PLUGH"}));
}

}  // namespace
}  // namespace lxv
