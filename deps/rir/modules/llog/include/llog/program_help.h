// The --help text of our programs, in one form for all of them: the usage
// line(s), the options and the exit codes, on standard output.
//
//   if (llog::AsksForHelp(argc, argv))
//     return llog::PrintHelp("usage: prog [--size WxH] IN OUT",
//                            {{"--size WxH", "the output size"}},
//                            {{0, "the output was written"}, {2, "bad arguments"}});
//
// PrintHelp adds the --help line itself and returns 0, the status of a
// program that was asked for its help.
#pragma once

#include <cstdio>
#include <cstring>
#include <initializer_list>

namespace llog {

struct HelpOption {
  const char* name;  // the option as typed, with its value ("--size WxH")
  const char* text;
};

struct HelpExit {
  int code;
  const char* text;
};

// "--help" anywhere on the command line, or "-h" as its first argument.
inline bool AsksForHelp(int argc, char** argv) {
  if (argc >= 2 && std::strcmp(argv[1], "-h") == 0) return true;
  for (int i = 1; i < argc; ++i)
    if (std::strcmp(argv[i], "--help") == 0) return true;
  return false;
}

inline int PrintHelp(const char* usage, std::initializer_list<HelpOption> options,
                     std::initializer_list<HelpExit> exits) {
  std::size_t width = std::strlen("--help");
  for (const HelpOption& o : options) width = std::strlen(o.name) > width ? std::strlen(o.name) : width;
  const int column = static_cast<int>(width);
  std::fputs(usage, stdout);
  if (usage[0] != '\0' && usage[std::strlen(usage) - 1] != '\n') std::fputc('\n', stdout);
  std::fputs("\noptions:\n", stdout);
  for (const HelpOption& o : options) std::printf("  %-*s  %s\n", column, o.name, o.text);
  std::printf("  %-*s  %s\n", column, "--help", "print this help and exit");
  std::fputs("\nexit codes:\n", stdout);
  for (const HelpExit& e : exits) std::printf("  %-3d %s\n", e.code, e.text);
  std::fflush(stdout);
  return 0;
}

}  // namespace llog
