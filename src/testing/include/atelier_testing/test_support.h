// Helpers of the application's tests: the log lines a piece of code writes,
// a Python snippet run by Debian's interpreter, and files written as bytes.
#pragma once

#include <QString>
#include <string>
#include <vector>

namespace atelier::testing {

// The log lines written while a capture lives (V and I lines on standard
// output, W and E on standard error).
class LogCapture {
 public:
  LogCapture();
  ~LogCapture();
  LogCapture(const LogCapture&) = delete;
  LogCapture& operator=(const LogCapture&) = delete;
  // Ends the capture on the first call; later lines are not included.
  const std::string& text();

 private:
  bool done_ = false;
  std::string text_;
};

// How often `what` occurs in `text`.
size_t occurrences(const std::string& text, const std::string& what);

// Runs /usr/bin/python3 -c SCRIPT ARGS...; returns what it printed, and sets
// ok to whether it exited with status 0.
std::string runPython(const std::string& script, const std::vector<std::string>& args, bool& ok);

// Runs a program (looked up in PATH when argv[0] has no "/"); returns its
// standard output without the trailing white space, and sets ok to whether
// it exited with status 0.
std::string runTool(const std::vector<std::string>& argv, bool& ok);

// Checks an XML file with xmllint: well formed (--noout), and each XPath's
// answer (--xpath) as expected (GoogleTest failures name the XPath).
struct XPathCase {
  const char* xpath;
  const char* expected;
};
void expectXml(const QString& path, const std::vector<XPathCase>& cases);

// Writes the bytes into a new file (parents made); true on success.
bool writeFile(const QString& path, const QByteArray& bytes);
QByteArray readFile(const QString& path);

// The private home folder of this test program (HOME).
QString testHome();

}  // namespace atelier::testing
