// The commands of the tool, one file each (command_<name>.cpp). A command reads its parsed
// options, prints its table on standard output and returns the exit status; it throws
// UsageError for a mistake in the command line and DataError for data or results it cannot
// use. Its help text is in help.cpp.
#ifndef BRELVIK_APP_COMMANDS_HPP
#define BRELVIK_APP_COMMANDS_HPP

#include <string>
#include <vector>

#include "options.hpp"

namespace app {

struct Command {
  const char *name;
  int (*run)(const Options &opts);
  std::vector<std::string> valued;  // the options that take a value (without "--")
  std::vector<std::string> flags;   // the options that do not, besides --help
};

extern const Command kTestCommand;   // the statistic of a sample and its p-value
extern const Command kPvalCommand;   // p-values of given values of the statistic
extern const Command kQuantCommand;  // quantiles
extern const Command kBandsCommand;  // the band of a value or a level

}  // namespace app

#endif  // BRELVIK_APP_COMMANDS_HPP
