// lxvdict lsp: a language server over standard input and output that
// checks the documents an editor opens against the main dictionary and the
// user dictionaries, publishes each unknown word as a diagnostic, offers
// the suggestions as quick fixes and stores the words the user adds. The
// parts: lsp_server.cc (the life of a session, documents, diagnostics),
// lsp_settings.cc (settings and dictionaries), lsp_actions.cc (code
// actions and the add-word command); lsp_framing.h, lsp_document.h and
// lsp_check.h below them.
#ifndef LXV_LXVDICT_LSP_SERVER_H_
#define LXV_LXVDICT_LSP_SERVER_H_

#include <map>
#include <nlohmann/json.hpp>
#include <set>
#include <string>
#include <vector>

#include "dictionary/dictionary.h"
#include "lxvdict/lsp_check.h"
#include "lxvdict/lsp_document.h"
#include "lxvdict/lxvdict.h"
#include "lxvdict/suggest.h"
#include "lxvdict/word_store.h"
#include "platform/exit_chain.h"
#include "texttables/upcase.h"

namespace lxv {

using Json = nlohmann::json;

// The members of a JSON object, or null when it is none or lacks them.
const Json* Field(const Json& object, const char* key);
const std::string* StringField(const Json& object, const char* key);
// An integer member that fits int64_t.
bool IntegerField(const Json& object, const char* key, int64_t* value);

// What the command line gives.
struct LspOptions {
  std::string Main;  // the main dictionary (-d, $LXV_DICTIONARY, VORNE.DCT)
  std::string UserDirectory;  // -p, as UserDirectoryOf gives it
  bool HaveUserDirectory = false;
};

// JSON-RPC's and LSP's error codes.
enum ErrorCode {
  kParseError = -32700,
  kInvalidRequest = -32600,
  kMethodNotFound = -32601,
  kInvalidParams = -32602,
  kInternalError = -32603,
  kServerNotInitialized = -32002,
};

// window/showMessage's types.
enum MessageType { kErrorMessage = 1, kWarningMessage = 2, kInfoMessage = 3 };

class LanguageServer {
 public:
  LanguageServer(const ToolStreams& io, const LspOptions& options);
  LanguageServer(const LanguageServer&) = delete;
  LanguageServer& operator=(const LanguageServer&) = delete;

  // Serves until exit or the end of the input; returns the exit code.
  int Run();

 private:
  enum class Phase { kWaiting, kRunning, kShutDown, kExited };
  struct OpenDocument {
    explicit OpenDocument(TextSyntax syntax, PositionEncoding encoding)
        : Text(syntax, encoding) {}
    Document Text;
    int64_t Version = 0;
    bool Held = false;  // false: too large to hold, not checked
  };
  // What a change of the settings calls for.
  enum Change : unsigned {
    kNothing = 0,
    kReopen = 1,     // other dictionaries
    kRecheck = 2,    // other words to ignore
    kRepublish = 4,  // another severity
  };

  // lsp_server.cc
  void HandleMessage(const std::string& body);
  void Request(const Json& id, const std::string& method, const Json& params);
  void Notification(const std::string& method, const Json& params);
  void Respond(const Json& id, Json result);
  void RespondError(const Json& id, int code, const std::string& message);
  void Notify(const char* method, Json params);
  void ShowMessage(MessageType type, const std::string& text);
  void Log(const std::string& text);
  void Initialize(const Json& id, const Json& params);
  void DidOpen(const Json& params);
  void DidChange(const Json& params);
  void DidClose(const Json& params);
  void DidChangeConfiguration(const Json& params);
  bool Fits(size_t bytes, size_t lines, const OpenDocument* replaced) const;
  void Drop(const std::string& uri, OpenDocument* doc, const std::string& why);
  Json Diagnostic(const OpenDocument& doc, size_t line, const Finding& f) const;
  void Publish(const std::string& uri, const OpenDocument& doc);
  void PublishAll();
  void Trace(const std::string& uri, int64_t lines);

  // lsp_settings.cc
  unsigned ApplySettings(const Json& settings);
  void OpenDictionaries();
  void Apply(unsigned change);

  // lsp_actions.cc
  void CodeAction(const Json& id, const Json& params);
  void ExecuteCommand(const Json& id, const Json& params);
  void AddWord(const std::string& utf8);

  ToolStreams io_;
  LspOptions options_;
  UpcaseTable upcase_{};
  // The exit chain is destroyed first, so that its step (closing every
  // dictionary) runs while the library still exists.
  DictionaryLibrary lib_;
  ExitChain exits_;
  std::unique_ptr<DictionaryJudge> judge_;
  // Suggestions, with the main dictionary's suggestion file.
  std::unique_ptr<Suggester> suggester_;

  Phase phase_ = Phase::kWaiting;
  bool shutdown_ = false;
  PositionEncoding encoding_ = PositionEncoding::kUtf16;
  bool versioned_edits_ = false;  // the client takes documentChanges
  bool trace_ = false;
  std::map<std::string, OpenDocument> documents_;
  size_t held_bytes_ = 0;
  size_t held_lines_ = 0;
  std::set<std::string> logged_methods_;

  // The settings.
  std::string main_;
  std::string user_directory_;
  bool have_user_directory_ = false;
  int severity_ = 3;                  // Information
  std::vector<std::string> ignored_;  // code page 437
  CheckerDictionaries where_;
  std::set<std::string> warned_;  // user dictionaries warned of
};

// The bounds of what the server holds across its documents.
constexpr size_t kMaxHeldBytes = size_t{256} << 20;
constexpr size_t kMaxHeldLines = size_t{4} << 20;

}  // namespace lxv

#endif  // LXV_LXVDICT_LSP_SERVER_H_
