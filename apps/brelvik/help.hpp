// The help texts of the tool: the overview (brelvik --help) and one text per command
// (brelvik COMMAND --help, brelvik help COMMAND).
#ifndef BRELVIK_APP_HELP_HPP
#define BRELVIK_APP_HELP_HPP

#include <string>

namespace app {

const std::string &main_help();

// The help of the command `name`; empty for a name that is not a command.
const std::string &command_help(const std::string &name);

}  // namespace app

#endif  // BRELVIK_APP_HELP_HPP
