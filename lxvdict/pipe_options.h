// The command line of lxvdict's pipe: ispell's options, as editors pass
// them, and what -vv tells of the configuration.
#ifndef LXV_LXVDICT_PIPE_OPTIONS_H_
#define LXV_LXVDICT_PIPE_OPTIONS_H_

#include <string>
#include <vector>

#include "lxvdict/suggest.h"

namespace lxv {

enum class TextFormat { kPlain, kTex, kHtml };

struct PipeOptions {
  std::string Main;      // -d, else $LXV_DICTIONARY, else VORNE.DCT
  std::string Personal;  // -p as given
  bool HavePersonal = false;
  bool List = false;                       // -l: the unknown words, one a line
  int Version = 0;                         // -v 1, -vv 2
  TextFormat Format = TextFormat::kPlain;  // -t, -H, -n
  SuggestOptions Suggest;
};

// Parses the options; false, with *problem (for a usage message), when
// they cannot be taken. Options that take a value take it attached or as
// the next argument; options of ispell that change nothing here are passed
// over.
bool ParsePipeOptions(const std::vector<std::string>& args, PipeOptions* o,
                      std::string* problem);

// The lines after the version line that -vv prints, as ispell prints its
// configuration: LIBDIR is where editors look for dictionaries.
std::string PipeConfiguration(const PipeOptions& o);

}  // namespace lxv

#endif  // LXV_LXVDICT_PIPE_OPTIONS_H_
