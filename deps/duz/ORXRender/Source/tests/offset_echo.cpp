// Stand-in for an outside offset program: writes "<offset>|<mode>" and some
// trailing blanks and line ends. Mode 77 writes and then exits with status 3;
// mode 78 ends itself with SIGTERM.
#include <csignal>
#include <cstdio>
#include <cstring>

int main(int argc, char** argv) {
  if (argc != 3) return 2;
  std::printf("%s|%s \t\r\n\n", argv[1], argv[2]);
  std::fflush(stdout);
  if (std::strcmp(argv[2], "77") == 0) return 3;
  if (std::strcmp(argv[2], "78") == 0) std::raise(SIGTERM);
  return 0;
}
