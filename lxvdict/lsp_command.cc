// lxvdict lsp [-d MAIN] [-p DIR]: the language server's command line.
#include "lxvdict/lsp_server.h"
#include "lxvdict/tool.h"
#include "lxvdict/word_store.h"

namespace lxv {

int RunLsp(const std::vector<std::string>& args, const ToolStreams& io) {
  Tool tool(io);
  LspOptions options;
  options.Main = DefaultMainDictionary();
  for (size_t i = 0; i < args.size(); ++i) {
    const std::string& a = args[i];
    std::string value;
    if (a.rfind("-d", 0) == 0 || a.rfind("-p", 0) == 0) {
      if (!OptionValue(args, &i, &value)) {
        return tool.Usage(a + " needs a value");
      }
    } else if (a == "--stdio") {
      continue;  // what many editors pass to every language server
    } else {
      return tool.Usage("unknown argument '" + a + "' for lsp");
    }
    if (a[1] == 'd') {
      options.Main = value;
    } else if (!UserDirectoryOf(io.env, value, &options.UserDirectory)) {
      return tool.Usage(
          "-p wants the directory of the user dictionaries or a "
          "VORNE<n>.USR in it, not " +
          value);
    } else {
      options.HaveUserDirectory = !value.empty();
    }
  }
  LanguageServer server(io, options);
  return server.Run();
}

}  // namespace lxv
