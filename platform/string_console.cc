// The console of the tests.
#include "platform/string_console.h"

namespace lxv {

void StringConsole::Write(std::string_view text) { text_.append(text); }

}  // namespace lxv
