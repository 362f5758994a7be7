// Code actions for unknown words (a quick fix per suggestion, best first,
// and "Add 'WORD' to the dictionary") and the command that adds a word.
#include <cstdio>

#include "lxvdict/lsp_server.h"
#include "lxvdict/suggest.h"

namespace lxv {
namespace {

constexpr char kAddWordCommand[] = "lexivore.addWord";

Json Range(size_t line, const Finding& f) {
  return {{"start", {{"line", line}, {"character", f.From}}},
          {"end", {{"line", line}, {"character", f.To}}}};
}

std::string CodePoint(char32_t c) {
  char text[16];
  std::snprintf(text, sizeof text, "U+%04X", static_cast<unsigned>(c));
  return text;
}

}  // namespace

void LanguageServer::CodeAction(const Json& id, const Json& params) {
  const Json* item = Field(params, "textDocument");
  const std::string* uri = item ? StringField(*item, "uri") : nullptr;
  const Json* range = Field(params, "range");
  const Json* start = range ? Field(*range, "start") : nullptr;
  const Json* end = range ? Field(*range, "end") : nullptr;
  TextPosition from, to;
  if (uri == nullptr || start == nullptr || end == nullptr ||
      !IntegerField(*start, "line", &from.Line) ||
      !IntegerField(*start, "character", &from.Character) ||
      !IntegerField(*end, "line", &to.Line) ||
      !IntegerField(*end, "character", &to.Character)) {
    RespondError(id, kInvalidParams,
                 "textDocument/codeAction needs a document and a range");
    return;
  }
  Json actions = Json::array();
  const auto found = documents_.find(*uri);
  if (found == documents_.end() || !found->second.Held || !judge_->open()) {
    Respond(id, std::move(actions));
    return;
  }
  const OpenDocument& doc = found->second;
  const int64_t lines = static_cast<int64_t>(doc.Text.LineCount());
  for (int64_t line = std::max<int64_t>(from.Line, 0);
       line <= to.Line && line < lines; ++line) {
    const size_t l = static_cast<size_t>(line);
    for (const Finding& f : doc.Text.Found(l)) {
      if ((line == from.Line && f.To < from.Character) ||
          (line == to.Line && f.From > to.Character)) {
        continue;
      }
      const std::string word(
          doc.Text.LineText(l).substr(f.Start, f.End - f.Start));
      const Json diagnostic = Diagnostic(doc, l, f);
      std::string cp437;
      DictionaryJudge::ToDictionaryWord(word, &cp437);
      bool first = true;
      for (const std::string& suggestion : suggester_->Suggest(cp437)) {
        const std::string replacement = Cp437ToUtf8(suggestion);
        const Json edit = {{"range", Range(l, f)}, {"newText", replacement}};
        Json workspace_edit;
        if (versioned_edits_) {
          workspace_edit["documentChanges"] = Json::array(
              {{{"textDocument", {{"uri", *uri}, {"version", doc.Version}}},
                {"edits", Json::array({edit})}}});
        } else {
          workspace_edit["changes"] = {{*uri, Json::array({edit})}};
        }
        Json action = {{"title", "Replace with '" + replacement + "'"},
                       {"kind", "quickfix"},
                       {"diagnostics", Json::array({diagnostic})},
                       {"edit", std::move(workspace_edit)}};
        if (first) action["isPreferred"] = true;
        first = false;
        actions.push_back(std::move(action));
      }
      const std::string title = "Add '" + word + "' to the dictionary";
      actions.push_back({{"title", title},
                         {"kind", "quickfix"},
                         {"diagnostics", Json::array({diagnostic})},
                         {"command",
                          {{"title", title},
                           {"command", kAddWordCommand},
                           {"arguments", Json::array({word})}}}});
    }
  }
  Respond(id, std::move(actions));
}

void LanguageServer::ExecuteCommand(const Json& id, const Json& params) {
  const std::string* command = StringField(params, "command");
  const Json* arguments = Field(params, "arguments");
  if (command == nullptr || *command != kAddWordCommand) {
    RespondError(id, kInvalidParams,
                 "the command " + (command ? *command : std::string("(none)")) +
                     " is not served; " + kAddWordCommand + " is");
    return;
  }
  if (arguments == nullptr || !arguments->is_array() || arguments->empty() ||
      !(*arguments)[0].is_string()) {
    RespondError(id, kInvalidParams,
                 std::string(kAddWordCommand) + " needs the word to add");
    return;
  }
  AddWord((*arguments)[0].get<std::string>());
  Respond(id, nullptr);
}

void LanguageServer::AddWord(const std::string& utf8) {
  std::string shown = "\"";
  shown.append(utf8, 0, 200);
  shown += '"';
  if (!judge_->open()) {
    ShowMessage(kErrorMessage,
                shown + " was not stored: no dictionary is open");
    return;
  }
  std::string word;
  char32_t offending = 0;
  if (!DictionaryJudge::ToDictionaryWord(utf8, &word, &offending)) {
    ShowMessage(kErrorMessage,
                offending == 0 ? "cannot store a word that is not valid UTF-8"
                               : "cannot store " + shown + ": it holds " +
                                     CodePoint(offending) +
                                     ", which code page 437 cannot hold");
    return;
  }
  if (!judge_->IsOneWord(word)) {
    ShowMessage(kErrorMessage,
                "cannot store " + shown +
                    ": a dictionary word is letters, with an apostrophe or "
                    "hyphen only between two of them");
    return;
  }
  const StoreOutcome outcome = StoreUserWord(
      &lib_, io_.env, where_, word,
      [this](const std::string& path, const std::string& warning) {
        if (warned_.insert(path).second) {
          ShowMessage(kWarningMessage, warning);
        }
      });
  if (!outcome.DictionariesOpen) {
    judge_->SetOpen(false);
    ShowMessage(kErrorMessage, shown + " was not stored: " + outcome.Why +
                                   "; no word is checked now");
    PublishAll();
    return;
  }
  if (outcome.Result == StoreOutcome::kNotStored) {
    judge_->Accept(word);
    ShowMessage(kErrorMessage,
                shown + " was not stored: " +
                    (outcome.SaveFailed ? "it was not saved: " : "") +
                    outcome.Why + "; it is accepted until the server ends");
  }
  for (auto& [uri, doc] : documents_) {
    if (doc.Held) Trace(uri, doc.Text.CheckFound(judge_.get()));
  }
  PublishAll();
}

}  // namespace lxv
