// The language server's session: framed messages in and out, the
// protocol's life cycle (initialize, shutdown, exit), the documents the
// editor opens and changes, and their diagnostics.
#include "lxvdict/lsp_server.h"

#include <algorithm>
#include <exception>

#include "lxvdict/lsp_framing.h"
#include "lxvdict/tool.h"
#include "platform/dos_path.h"

namespace lxv {
namespace {

// Bounds on the shape of a message, far beyond what any client sends, so
// that a hostile one cannot make the server build a huge tree.
constexpr int kMaxNesting = 64;
constexpr size_t kMaxValues = size_t{1} << 20;

// Passes over a message before it is parsed into a tree: valid JSON of a
// bounded shape.
class ShapeCheck final : public nlohmann::json_sax<Json> {
 public:
  bool null() override { return Value(); }
  bool boolean(bool) override { return Value(); }
  bool number_integer(number_integer_t) override { return Value(); }
  bool number_unsigned(number_unsigned_t) override { return Value(); }
  bool number_float(number_float_t, const string_t&) override {
    return Value();
  }
  bool string(string_t&) override { return Value(); }
  bool binary(binary_t&) override { return Value(); }
  bool start_object(std::size_t) override { return Open(); }
  bool key(string_t&) override { return true; }
  bool end_object() override { return Close(); }
  bool start_array(std::size_t) override { return Open(); }
  bool end_array() override { return Close(); }
  bool parse_error(std::size_t, const std::string&,
                   const nlohmann::detail::exception&) override {
    return false;
  }

  bool too_big = false;

 private:
  bool Value() {
    if (++values_ > kMaxValues) too_big = true;
    return !too_big;
  }
  bool Open() {
    if (++depth_ > kMaxNesting) too_big = true;
    return Value();
  }
  bool Close() {
    --depth_;
    return true;
  }
  int depth_ = 0;
  size_t values_ = 0;
};

std::string Dump(const Json& j) {
  return j.dump(-1, ' ', false, Json::error_handler_t::replace);
}

bool Position(const Json& j, TextPosition* p) {
  return j.is_object() && IntegerField(j, "line", &p->Line) &&
         IntegerField(j, "character", &p->Character) && p->Line >= 0 &&
         p->Character >= 0;
}

// Lines of a text, counted as Document counts them.
size_t LinesOf(const std::string& text) {
  size_t lines = 1;
  for (size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '\n' ||
        (text[i] == '\r' && (i + 1 == text.size() || text[i + 1] != '\n'))) {
      ++lines;
    }
  }
  return lines;
}

}  // namespace

const Json* Field(const Json& object, const char* key) {
  if (!object.is_object()) return nullptr;
  const auto it = object.find(key);
  return it == object.end() ? nullptr : &*it;
}

const std::string* StringField(const Json& object, const char* key) {
  const Json* f = Field(object, key);
  return f != nullptr && f->is_string() ? f->get_ptr<const std::string*>()
                                        : nullptr;
}

bool IntegerField(const Json& object, const char* key, int64_t* value) {
  const Json* f = Field(object, key);
  if (f == nullptr || !f->is_number_integer()) return false;
  if (f->is_number_unsigned()) {
    const uint64_t u = f->get<uint64_t>();
    if (u > static_cast<uint64_t>(INT64_MAX)) return false;
    *value = static_cast<int64_t>(u);
  } else {
    *value = f->get<int64_t>();
  }
  return true;
}

LanguageServer::LanguageServer(const ToolStreams& io, const LspOptions& options)
    : io_(io), options_(options) {
  InitUpcaseTable(&upcase_);
  InitDictionaryLibrary(&lib_, io_.env, &upcase_, &exits_);
  judge_ = std::make_unique<DictionaryJudge>(&lib_);
  main_ = options.Main;
  user_directory_ = options.UserDirectory;
  have_user_directory_ = options.HaveUserDirectory;
}

int LanguageServer::Run() {
  MessageReader reader(io_.in, [this] { io_.out->Flush(); });
  std::string body, problem;
  while (phase_ != Phase::kExited) {
    const MessageReader::Result r = reader.Next(&body, &problem);
    if (r == MessageReader::kEnd) {
      if (!problem.empty()) Log(problem);
      break;
    }
    if (r == MessageReader::kBroken) {
      RespondError(Json(), kParseError, problem);
    } else if (r == MessageReader::kTooLarge) {
      RespondError(Json(), kInvalidRequest, problem);
    } else {
      try {
        HandleMessage(body);
      } catch (const std::exception& e) {
        Log(std::string("internal error while handling a message: ") +
            e.what());
      }
    }
  }
  if (!reader.status().ok()) {
    Log("cannot read standard input: " + reader.status().ToString());
  }
  io_.out->Flush();
  const int64_t pending = PendingWordCount(&lib_);
  const Status closed = CloseAllDictionaries(&lib_);
  if (!closed.ok() && pending > 0) {
    Log(std::to_string(pending) +
        " added words were not saved: " + closed.ToString());
  }
  return shutdown_ ? kExitOk : kExitFailed;
}

void LanguageServer::HandleMessage(const std::string& body) {
  ShapeCheck shape;
  const bool valid = Json::sax_parse(body, &shape);
  if (shape.too_big) {
    RespondError(Json(), kInvalidRequest,
                 "the message nests deeper than " +
                     std::to_string(kMaxNesting) +
                     " levels or holds more "
                     "than " +
                     std::to_string(kMaxValues) + " values");
    return;
  }
  if (!valid) {
    RespondError(Json(), kParseError, "the message is not valid JSON");
    return;
  }
  const Json message = Json::parse(body, nullptr, false);
  if (!message.is_object()) {
    RespondError(Json(), kInvalidRequest, "a message must be a JSON object");
    return;
  }
  const Json* id = Field(message, "id");
  const bool good_id =
      id != nullptr && (id->is_string() || id->is_number_integer());
  const Json reply_id = good_id ? *id : Json();
  const std::string* method = StringField(message, "method");
  if (method == nullptr) {
    if (Field(message, "method") == nullptr && id != nullptr &&
        (Field(message, "result") != nullptr ||
         Field(message, "error") != nullptr)) {
      return;  // an answer to a request of ours; none is sent
    }
    RespondError(reply_id, kInvalidRequest, "a request needs a method name");
    return;
  }
  const std::string* version = StringField(message, "jsonrpc");
  if (version == nullptr || *version != "2.0") {
    RespondError(reply_id, kInvalidRequest,
                 "a message must say \"jsonrpc\": \"2.0\"");
    return;
  }
  if (id != nullptr && !good_id) {
    RespondError(Json(), kInvalidRequest,
                 "a request id must be an integer or a string");
    return;
  }
  const Json* given = Field(message, "params");
  const Json params = given != nullptr ? *given : Json();
  if (!params.is_null() && !params.is_object() && !params.is_array()) {
    if (id != nullptr) {
      RespondError(*id, kInvalidParams, "params must be an object or array");
    }
    return;
  }
  if (id != nullptr) {
    Request(*id, *method, params);
  } else {
    Notification(*method, params);
  }
}

void LanguageServer::Request(const Json& id, const std::string& method,
                             const Json& params) {
  if (phase_ == Phase::kWaiting) {
    if (method == "initialize") {
      Initialize(id, params);
    } else {
      RespondError(id, kServerNotInitialized,
                   "the server is not initialized: initialize comes first");
    }
    return;
  }
  if (phase_ == Phase::kShutDown) {
    RespondError(id, kInvalidRequest,
                 "the server has shut down; it takes only exit now");
    return;
  }
  if (method == "initialize") {
    RespondError(id, kInvalidRequest, "initialize was sent already");
  } else if (method == "shutdown") {
    shutdown_ = true;
    phase_ = Phase::kShutDown;
    Respond(id, nullptr);
  } else if (method == "textDocument/codeAction") {
    CodeAction(id, params);
  } else if (method == "workspace/executeCommand") {
    ExecuteCommand(id, params);
  } else {
    RespondError(id, kMethodNotFound, "no method " + method + " here");
  }
}

void LanguageServer::Notification(const std::string& method,
                                  const Json& params) {
  if (method == "exit") {
    phase_ = Phase::kExited;
    return;
  }
  if (phase_ != Phase::kRunning) return;  // dropped, as the protocol says
  if (method == "textDocument/didOpen") {
    DidOpen(params);
  } else if (method == "textDocument/didChange") {
    DidChange(params);
  } else if (method == "textDocument/didClose") {
    DidClose(params);
  } else if (method == "workspace/didChangeConfiguration") {
    DidChangeConfiguration(params);
  } else if (method == "$/setTrace") {
    const std::string* value = StringField(params, "value");
    if (value != nullptr) trace_ = *value != "off";
  } else if (method == "initialized" || method == "textDocument/didSave" ||
             method.rfind("$/", 0) == 0) {
    // Nothing to do: the text is known; $/ notifications may be ignored.
  } else if (logged_methods_.insert(method).second) {
    Log("notification " + method + " is not served; ignored");
  }
}

void LanguageServer::Respond(const Json& id, Json result) {
  Json message = {{"jsonrpc", "2.0"}, {"id", id}};
  message["result"] = std::move(result);
  WriteMessage(io_.out, Dump(message));
}

void LanguageServer::RespondError(const Json& id, int code,
                                  const std::string& text) {
  Json message = {{"jsonrpc", "2.0"}, {"id", id}};
  message["error"] = {{"code", code}, {"message", text}};
  WriteMessage(io_.out, Dump(message));
}

void LanguageServer::Notify(const char* method, Json params) {
  Json message = {{"jsonrpc", "2.0"}, {"method", method}};
  message["params"] = std::move(params);
  WriteMessage(io_.out, Dump(message));
}

void LanguageServer::ShowMessage(MessageType type, const std::string& text) {
  Notify("window/showMessage",
         {{"type", type}, {"message", "lxvdict: " + text}});
}

void LanguageServer::Log(const std::string& text) {
  // Names and URIs in the text come from the client: a control character
  // is shown escaped, so that every message stays one line of its own.
  std::string line = "lxvdict: ";
  for (const char ch : text) {
    const uint8_t c = static_cast<uint8_t>(ch);
    if (c < 0x20 || c == 0x7F) {
      static constexpr char kHex[] = "0123456789ABCDEF";
      line += "\\x";
      line += kHex[c >> 4];
      line += kHex[c & 15];
    } else {
      line += ch;
    }
  }
  io_.err->Write(line + "\n");
  io_.err->Flush();
}

void LanguageServer::Initialize(const Json& id, const Json& params) {
  if (!params.is_object()) {
    RespondError(id, kInvalidParams, "initialize needs its parameters");
    return;
  }
  const Json* capabilities = Field(params, "capabilities");
  const Json* general =
      capabilities != nullptr ? Field(*capabilities, "general") : nullptr;
  const Json* encodings =
      general != nullptr ? Field(*general, "positionEncodings") : nullptr;
  if (encodings != nullptr && encodings->is_array() &&
      std::find(encodings->begin(), encodings->end(), Json("utf-8")) !=
          encodings->end()) {
    encoding_ = PositionEncoding::kUtf8;
  }
  const Json* workspace =
      capabilities != nullptr ? Field(*capabilities, "workspace") : nullptr;
  const Json* edit =
      workspace != nullptr ? Field(*workspace, "workspaceEdit") : nullptr;
  const Json* changes =
      edit != nullptr ? Field(*edit, "documentChanges") : nullptr;
  versioned_edits_ = changes != nullptr && *changes == true;
  const std::string* trace = StringField(params, "trace");
  trace_ = trace != nullptr && *trace != "off";

  const Json* options = Field(params, "initializationOptions");
  if (options != nullptr) ApplySettings(*options);
  Json result;
  result["capabilities"] = {
      {"positionEncoding",
       encoding_ == PositionEncoding::kUtf8 ? "utf-8" : "utf-16"},
      {"textDocumentSync",
       {{"openClose", true},
        {"change", 2},
        {"save", {{"includeText", false}}}}},
      {"codeActionProvider", {{"codeActionKinds", {"quickfix"}}}},
      {"executeCommandProvider", {{"commands", {"lexivore.addWord"}}}},
  };
  result["serverInfo"] = {{"name", "lxvdict"}, {"version", LXV_VERSION}};
  Respond(id, std::move(result));
  phase_ = Phase::kRunning;
  OpenDictionaries();
}

bool LanguageServer::Fits(size_t bytes, size_t lines,
                          const OpenDocument* replaced) const {
  size_t held_bytes = held_bytes_, held_lines = held_lines_;
  if (replaced != nullptr && replaced->Held) {
    held_bytes -= replaced->Text.Bytes();
    held_lines -= replaced->Text.LineCount();
  }
  return bytes <= kMaxHeldBytes - held_bytes &&
         lines <= kMaxHeldLines - held_lines;
}

void LanguageServer::Drop(const std::string& uri, OpenDocument* doc,
                          const std::string& why) {
  if (doc->Held) {
    held_bytes_ -= doc->Text.Bytes();
    held_lines_ -= doc->Text.LineCount();
  }
  doc->Held = false;
  doc->Text = Document(SyntaxForLanguage(""), encoding_);
  ShowMessage(kWarningMessage, uri + " is not checked: " + why);
  Publish(uri, *doc);
}

void LanguageServer::DidOpen(const Json& params) {
  const Json* item = Field(params, "textDocument");
  const std::string* uri = item ? StringField(*item, "uri") : nullptr;
  const std::string* text = item ? StringField(*item, "text") : nullptr;
  if (uri == nullptr || text == nullptr) {
    Log("textDocument/didOpen without a uri and text; ignored");
    return;
  }
  const std::string* language = StringField(*item, "languageId");
  const TextSyntax syntax = SyntaxForLanguage(language ? *language : "");
  auto old = documents_.find(*uri);
  if (old != documents_.end()) {
    if (old->second.Held) {
      held_bytes_ -= old->second.Text.Bytes();
      held_lines_ -= old->second.Text.LineCount();
    }
    documents_.erase(old);
  }
  OpenDocument& doc =
      documents_.emplace(*uri, OpenDocument(syntax, encoding_)).first->second;
  IntegerField(*item, "version", &doc.Version);
  const size_t lines = LinesOf(*text);
  if (!Fits(text->size(), lines, nullptr)) {
    Drop(*uri, &doc,
         "the open documents would hold more than " +
             std::to_string(kMaxHeldBytes >> 20) + " MiB or " +
             std::to_string(kMaxHeldLines) + " lines");
    return;
  }
  doc.Held = true;
  Trace(*uri, doc.Text.SetText(*text, judge_.get()));
  held_bytes_ += doc.Text.Bytes();
  held_lines_ += doc.Text.LineCount();
  Publish(*uri, doc);
}

void LanguageServer::DidChange(const Json& params) {
  const Json* item = Field(params, "textDocument");
  const std::string* uri = item ? StringField(*item, "uri") : nullptr;
  const Json* changes = Field(params, "contentChanges");
  if (uri == nullptr || changes == nullptr || !changes->is_array()) {
    Log("textDocument/didChange without a uri and changes; ignored");
    return;
  }
  auto found = documents_.find(*uri);
  if (found == documents_.end()) {
    Log("textDocument/didChange of " + *uri + ", which is not open; ignored");
    return;
  }
  OpenDocument& doc = found->second;
  IntegerField(*item, "version", &doc.Version);
  int64_t checked = 0;
  for (const Json& change : *changes) {
    const std::string* text = StringField(change, "text");
    if (text == nullptr) {
      Log("a change of " + *uri + " without its text; ignored");
      continue;
    }
    const Json* range = Field(change, "range");
    if (range == nullptr) {
      if (!Fits(text->size(), LinesOf(*text), &doc)) {
        Drop(*uri, &doc, "it is too large to hold");
        return;
      }
      if (doc.Held) {
        held_bytes_ -= doc.Text.Bytes();
        held_lines_ -= doc.Text.LineCount();
      }
      doc.Held = true;
      checked += doc.Text.SetText(*text, judge_.get());
    } else if (doc.Held) {
      TextPosition from, to;
      const Json* start = Field(*range, "start");
      const Json* end = Field(*range, "end");
      if (start == nullptr || end == nullptr || !Position(*start, &from) ||
          !Position(*end, &to)) {
        Log("a change of " + *uri + " with a broken range; ignored");
        continue;
      }
      if (!Fits(text->size(), LinesOf(*text), nullptr)) {
        Drop(*uri, &doc, "it grew too large to hold");
        return;
      }
      held_bytes_ -= doc.Text.Bytes();
      held_lines_ -= doc.Text.LineCount();
      checked += doc.Text.Edit(from, to, *text, judge_.get());
    } else {
      continue;  // not held: only a whole new text can be taken
    }
    held_bytes_ += doc.Text.Bytes();
    held_lines_ += doc.Text.LineCount();
  }
  Trace(*uri, checked);
  Publish(*uri, doc);
}

void LanguageServer::DidClose(const Json& params) {
  const Json* item = Field(params, "textDocument");
  const std::string* uri = item ? StringField(*item, "uri") : nullptr;
  if (uri == nullptr) return;
  auto found = documents_.find(*uri);
  if (found == documents_.end()) return;
  if (found->second.Held) {
    held_bytes_ -= found->second.Text.Bytes();
    held_lines_ -= found->second.Text.LineCount();
  }
  documents_.erase(found);
  Notify("textDocument/publishDiagnostics",
         {{"uri", *uri}, {"diagnostics", Json::array()}});
}

void LanguageServer::DidChangeConfiguration(const Json& params) {
  const Json* settings = Field(params, "settings");
  if (settings == nullptr) return;
  Apply(ApplySettings(*settings));
}

Json LanguageServer::Diagnostic(const OpenDocument& doc, size_t line,
                                const Finding& f) const {
  const std::string_view text = doc.Text.LineText(line);
  Json d;
  d["range"] = {{"start", {{"line", line}, {"character", f.From}}},
                {"end", {{"line", line}, {"character", f.To}}}};
  d["severity"] = severity_;
  d["source"] = "lexivore";
  d["message"] =
      "Unknown word: " + std::string(text.substr(f.Start, f.End - f.Start));
  return d;
}

void LanguageServer::Publish(const std::string& uri, const OpenDocument& doc) {
  Json diagnostics = Json::array();
  if (doc.Held) {
    for (size_t line = 0; line < doc.Text.LineCount(); ++line) {
      for (const Finding& f : doc.Text.Found(line)) {
        diagnostics.push_back(Diagnostic(doc, line, f));
      }
    }
  }
  Notify("textDocument/publishDiagnostics",
         {{"uri", uri},
          {"version", doc.Version},
          {"diagnostics", std::move(diagnostics)}});
}

void LanguageServer::PublishAll() {
  for (const auto& [uri, doc] : documents_) Publish(uri, doc);
}

void LanguageServer::Trace(const std::string& uri, int64_t lines) {
  if (!trace_) return;
  Notify("$/logTrace",
         {{"message", "checked " + std::to_string(lines) +
                          (lines == 1 ? " line of " : " lines of ") + uri}});
}

}  // namespace lxv
