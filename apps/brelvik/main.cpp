// brelvik: the command-line face of the library. From a sample to its statistic and p-value
// (test), and from values of the statistic, levels and sample sizes to p-values (pval),
// quantiles (quant) and bands (bands), as text, csv or json, with an SVG picture of a band.
// The p-value is P(S >= observed) of brelvik_pvalue, for the two-sided, one-sided and
// range-restricted forms of the statistic.
//
// This file finds the command and turns its outcome into the exit status: 0 on success, 1 for
// data that cannot be read or used and for results the library could not compute, 2 for a
// mistake in the command line. The commands are in command_<name>.cpp, their help in help.cpp.
#include <cstdio>
#include <exception>
#include <string>
#include <vector>

#include "commands.hpp"
#include "help.hpp"
#include "options.hpp"

namespace app {

namespace {

const Command *const kCommands[] = {&kTestCommand, &kPvalCommand, &kQuantCommand, &kBandsCommand};

const Command *find_command(const std::string &name) {
  for (const Command *c : kCommands) {
    if (name == c->name) return c;
  }
  return nullptr;
}

int usage_error(const std::string &prefix, const std::string &message, const std::string &help) {
  std::fprintf(stderr, "%s: %s\nTry '%s' for more information.\n", prefix.c_str(), message.c_str(),
               help.c_str());
  return 2;
}

int finish(int status) {
  if (std::fflush(stdout) != 0 || std::ferror(stdout)) {
    std::fputs("brelvik: error writing to standard output\n", stderr);
    return 1;
  }
  return status;
}

int main(int argc, char **argv) {
  std::vector<std::string> args(argv + 1, argv + argc);
  if (args.empty()) return usage_error("brelvik", "no command given", "brelvik --help");
  const std::string first = args[0];
  if (first == "--help" || first == "-h" || first == "help") {
    if (first == "help" && args.size() > 1) {
      if (const Command *c = find_command(args[1])) {
        return std::fputs(command_help(c->name).c_str(), stdout), finish(0);
      }
      return usage_error("brelvik", "unknown command '" + args[1] + "'", "brelvik --help");
    }
    std::fputs(main_help().c_str(), stdout);
    return finish(0);
  }
  if (first == "--version") {
    std::printf("brelvik %s\n", BRELVIK_TOOL_VERSION);
    return finish(0);
  }
  const Command *command = find_command(first);
  if (command == nullptr) {
    return usage_error("brelvik", "unknown command '" + first + "'", "brelvik --help");
  }
  const std::string prefix = std::string("brelvik ") + command->name;
  try {
    std::vector<std::string> flags = command->flags;
    flags.push_back("help");
    const Options opts(std::vector<std::string>(args.begin() + 1, args.end()), command->valued,
                       flags);
    if (opts.has("help")) {
      std::fputs(command_help(command->name).c_str(), stdout);
      return finish(0);
    }
    return finish(command->run(opts));
  } catch (const UsageError &e) {
    return usage_error(prefix, e.what(), prefix + " --help");
  } catch (const DataError &e) {
    std::fflush(stdout);
    std::fprintf(stderr, "%s\n", e.what());
    return 1;
  } catch (const std::exception &e) {
    std::fprintf(stderr, "%s: %s\n", prefix.c_str(), e.what());
    return 1;
  }
}

}  // namespace

}  // namespace app

int main(int argc, char **argv) { return app::main(argc, argv); }
