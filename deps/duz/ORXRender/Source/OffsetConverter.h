// Rewriting an offset for a sensor mode of the camera: modes that crop or pad
// the lens images move and scale the lens circles.
#pragma once

#include <string>

namespace orxrender {

class OffsetConverter {
 public:
  virtual std::string Convert(const std::string& offset, int mode) = 0;

 protected:
  ~OffsetConverter() = default;  // never deleted through the interface
};

// The built-in converter over the fixed table of sensor modes. Modes outside
// the table (and 8) give the offset unchanged; an offset without a fisheye
// model gives an empty text.
class BasicOffsetConverter : public OffsetConverter {
 public:
  std::string Convert(const std::string& offset, int mode) override;
  // The process-wide instance; never null.
  static BasicOffsetConverter* Default();
};

// Asks an outside program: it is started with the offset and the mode as its
// two arguments (no command interpreter) and its standard output, without
// trailing blanks and line ends, is the result. Throws std::runtime_error
// "popen() failed!" when the program cannot be started; a program that fails
// (non-zero exit status or a signal) gives an empty text.
class CmdOffsetConverter : public OffsetConverter {
 public:
  explicit CmdOffsetConverter(std::string programPath) : path_(std::move(programPath)) {}
  std::string Convert(const std::string& offset, int mode) override;

 private:
  std::string path_;
};

}  // namespace orxrender
