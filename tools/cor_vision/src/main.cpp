// cor_vision: the vision library's networks from the command line, one
// command a run (the commands are listed by --help).
#include <cstdio>
#include <cstring>
#include <sstream>
#include <string>

#include "command.h"
#include "llog/llog.h"

namespace cor_vision {

namespace {
std::vector<Command>& Registry() {
  static std::vector<Command> commands;
  return commands;
}
}  // namespace

const std::vector<Command>& Commands() { return Registry(); }

const Command* FindCommand(const std::string& name) {
  for (const Command& c : Registry())
    if (name == c.name) return &c;
  return nullptr;
}

Registration::Registration(Command command) { Registry().push_back(std::move(command)); }

int UsageError(const Command& command, const std::string& message) {
  std::fprintf(stderr, "cor_vision %s: %s\nusage: cor_vision %s %s\n", command.name, message.c_str(), command.name,
               command.arguments);
  return 2;
}

bool ParseBox(const std::string& text, double& x, double& y, double& width, double& height) {
  std::istringstream in(text);
  char c1 = 0, c2 = 0, c3 = 0;
  in >> x >> c1 >> y >> c2 >> width >> c3 >> height;
  return !in.fail() && in.peek() == EOF && c1 == ',' && c2 == ',' && c3 == ',';
}

namespace {

// The usage lines of every command, then each command's summary, options
// and codes; the program's options and exit codes follow (llog::PrintHelp).
std::string Usage() {
  std::string text;
  for (const Command& c : Commands())
    text += std::string(text.empty() ? "usage: " : "       ") + "cor_vision " + c.name + " " + c.arguments + "\n";
  text += "\ncommands:\n";
  for (const Command& c : Commands()) {
    text += std::string("  ") + c.name + ": " + c.summary + "\n";
    for (const llog::HelpOption& o : c.options) {
      char line[512];
      std::snprintf(line, sizeof line, "    %-16s %s\n", o.name, o.text);
      text += line;
    }
    for (const llog::HelpExit& e : c.exits) {
      char line[512];
      std::snprintf(line, sizeof line, "    exit %-11d %s\n", e.code, e.text);
      text += line;
    }
  }
  return text;
}

}  // namespace
}  // namespace cor_vision

int main(int argc, char** argv) {
  using namespace cor_vision;
  // The libraries' own chatter only at warning level and above: the logger
  // writes to standard output, which holds a command's results alone.
  SetLogOption(0, "WARNING");
  if (argc >= 2 && argv[1][0] != '-' && FindCommand(argv[1])) {
    const Command& command = *FindCommand(argv[1]);
    return command.run(argc - 1, argv + 1);
  }
  if (llog::AsksForHelp(argc, argv)) {
    const std::string usage = Usage();
    return llog::PrintHelp(usage.c_str(), {},
                           {{0, "the command ran"},
                            {1, "an input could not be read"},
                            {2, "bad arguments"},
                            {20, "a model file could not be loaded (other network codes: 21 no session, "
                                 "22 no pre-processor, 23 an input the model lacks, 25 the run failed)"}});
  }
  std::fprintf(stderr, "%s\n", argc < 2 ? "cor_vision: no command given" : "cor_vision: unknown command");
  std::fputs(Usage().c_str(), stderr);
  return 2;
}
