// The commands of cor_vision. Each command lives in its own source file
// (src/*_command.cpp) and registers itself with one COR_VISION_COMMAND
// statement; main() finds it by name and builds the help from the list.
#pragma once

#include <string>
#include <vector>

#include "llog/program_help.h"

namespace cor_vision {

struct Command {
  const char* name;
  const char* arguments;  // what follows the command's name on the usage line
  const char* summary;
  std::vector<llog::HelpOption> options;
  std::vector<llog::HelpExit> exits;  // codes of its own, beside the program's
  // argv[0] is the command's name.
  int (*run)(int argc, char** argv);
};

// In registration order.
const std::vector<Command>& Commands();
const Command* FindCommand(const std::string& name);

struct Registration {
  explicit Registration(Command command);
};

// The status of bad arguments, with the command's usage on standard error.
int UsageError(const Command& command, const std::string& message);

// Says on standard error that the detector of `model` did not open: its
// status code, and what its network lacks, naming the file.
void PrintDetectorRefusal(int status, const std::string& why, const std::string& model);

// "X,Y,W,H" in pixels; false for any other text.
bool ParseBox(const std::string& text, double& x, double& y, double& width, double& height);

}  // namespace cor_vision

#define COR_VISION_COMMAND_CAT2(a, b) a##b
#define COR_VISION_COMMAND_CAT(a, b) COR_VISION_COMMAND_CAT2(a, b)
#define COR_VISION_COMMAND(...) \
  static const ::cor_vision::Registration COR_VISION_COMMAND_CAT(kCommand, __LINE__)(::cor_vision::Command{__VA_ARGS__})
