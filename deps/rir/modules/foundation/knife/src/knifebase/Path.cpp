// Lexical path functions: "/" and "\\" both separate, roots are "/", "\\",
// "X:\\" and network roots. Platform-independent; the file-system side is in
// fs_<os>.cpp.
#include "knifebase/Path.h"

namespace knife {

namespace {
constexpr const char* kSeparators = "/\\";
}

// Accepts both separators on any platform, so callers need no test of their own for the operating
// system.
bool IsPathSeparator(char c) { return c == '/' || c == '\\'; }

size_t FindLastSeparator(const std::string& path) { return path.find_last_of(kSeparators); }

size_t FindLastSeparator(const std::string& path, size_t pos) {
  return path.find_last_of(kSeparators, pos);
}

size_t FindFirstSeparator(const std::string& path, size_t start) {
  if (start >= path.size()) return kNoPos;
  return path.find_first_of(kSeparators, start);
}

// Counts the leading characters that form the root: 1 for "/a", 3 for "C:\\a", 0 for a relative
// path such as "a/b" or "C:a". A network path with nothing after the server's separator, or no
// separator after the share, gives kNoPos, which callers must test before using it as a length.
size_t RootLength(const std::string& path) {
  const size_t len = path.size();
  if (len == 0) return 0;
  if (path[0] == '/') return 1;
  if (path[0] == '\\') {
    if (len == 1 || path[1] != '\\') return 1;
    // Network path: "\\\\server\\share" has its root up to the share name.
    const size_t first = path.find('\\', 2);
    if (first == std::string::npos) return len;
    if (first == len - 1) return kNoPos;
    const size_t second = path.find('\\', first + 1);
    if (second == std::string::npos) return kNoPos;
    // The separator after the share is not counted: "\\\\a\\b\\c" gives 5, the index of that
    // separator.
    return second;
  }
  if (len >= 3 && path[1] == ':' && IsPathSeparator(path[2]) &&
      ((path[0] >= 'A' && path[0] <= 'Z') || (path[0] >= 'a' && path[0] <= 'z'))) {
    return 3;
  }
  return 0;
}

std::string DirName(const std::string& path) {
  const size_t root = RootLength(path);
  size_t s = FindLastSeparator(path);
  // Keeps the cut from going into the root: for "/a" the separator is at 0 but the root is 1, so
  // the result is "/". Without a separator, "a" gives an empty string.
  if (s == kNoPos || s < root) s = root;
  if (s == kNoPos) return std::string();
  return path.substr(0, s);
}

std::string BaseName(const std::string& path) {
  const size_t s = FindLastSeparator(path);
  if (s == kNoPos) return path;
  return path.substr(s + 1);
}

std::string JoinPath(const std::string& a, const std::string& b) {
  if (a.empty()) return b;
  if (IsPathSeparator(a.back())) return a + b;
  if (a.find('\\') != std::string::npos) return a + "\\" + b;
  return a + "/" + b;
}

std::string NormalizePath(std::string path) {
  if (path.empty()) return ".";
  size_t root = RootLength(path);
  std::string out;
  if (root == kNoPos) {
    out = std::move(path);
  } else {
    // Keep the separator that ends a network share root, so the share name
    // is never glued to the next component.
    if (root >= 2 && path[0] == '\\' && path[1] == '\\' && root < path.size() &&
        IsPathSeparator(path[root])) {
      ++root;
    }
    out = path.substr(0, root);
    // While out is as short as floor, it has no named component that ".." could remove. Kept ".."
    // components raise floor, so "a/../../b" drops "a", then keeps the second ".." and ends as
    // "..\\b".
    size_t floor = 0;
    size_t r = root;
    while (r < path.size()) {
      const size_t sep = FindFirstSeparator(path, r);
      const size_t end = sep == kNoPos ? path.size() : sep;
      const size_t len = end - r;
      const bool dot = len == 1 && path[r] == '.';
      const bool dotdot = len == 2 && path[r] == '.' && path[r + 1] == '.';
      if (len == 0 || dot) {
        // dropped with its separator
      } else if (dotdot) {
        if (out.size() == floor) {
          out.append(2, '.');
          out.push_back('\\');
          // A later ".." must not cancel this one, so the floor moves behind it.
          floor = out.size();
        } else if (out.size() > root) {
          // The search starts before the trailing separator: "a\\b\\" is cut back to "a\\". At a
          // root nothing is longer than root, so ".." there is dropped.
          const size_t s = out.size() >= 2 ? FindLastSeparator(out, out.size() - 2) : kNoPos;
          out.resize(s == kNoPos ? 0 : s + 1);
        }
      } else {
        out.append(path, r, len);
        if (sep != kNoPos) out += path[sep];
      }
      r = sep == kNoPos ? path.size() : sep + 1;
    }
  }
  if (out.size() >= 2 && IsPathSeparator(out.back())) out.pop_back();
  for (char& c : out) {
    if (c == '/') c = '\\';
  }
  // Components that cancel out, as in "a/..", leave nothing, and the current folder stands for
  // that.
  if (out.empty()) out.assign(1, '.');
  return out;
}

}  // namespace knife
