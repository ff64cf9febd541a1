// atelier::SystemTool: the description of the machine that every run's log
// begins with, and the getters behind it that the platform-information
// collector and the usage events read. Here it reads /proc/cpuinfo,
// /proc/meminfo and QSysInfo; there is no adapter enumeration, so the
// adapter list is empty.
#pragma once

#include <QString>
#include <string>
#include <utility>
#include <vector>

namespace atelier {

class SystemTool {
 public:
  // (first word of the adapter's description, the whole description)
  using GraphicsCard = std::pair<std::string, std::string>;

  // The system files are read below procFolder ("/proc" on a running
  // system; another folder holds stand-ins).
  explicit SystemTool(QString procFolder = QStringLiteral("/proc"));

  void logAdapters() const;
  void logMonitors(int adapter) const;
  void logOSVersion() const;
  void logProcessors() const;
  void logMemory() const;

  std::vector<GraphicsCard> getGraphicsCards() const;
  // The product name, the kernel and the word size, as QSysInfo gives them.
  std::string getOSVersionString() const;
  // The first processor's "model name"; "Unknown" when the processor file
  // cannot be read, empty when it has no name.
  std::string getCpuName() const;
  // The first blank-separated word of the name, or "Unknown".
  std::string getCpuVendor() const;
  // The first processor's "cpu MHz" in whole MHz; -1 when there is none.
  long getCpuMHz() const;
  // Total physical memory in MiB; 0 when unknown.
  float getTotalMemoryMB() const;
  // major × 256 + minor of a Windows version: 0 on this system.
  int getWindowsVersionNumber() const { return 0; }

 private:
  // The value of the first "key : value" line of a /proc file; found tells
  // whether the file could be read.
  std::string procValue(const char* file, const char* key, bool* found) const;
  // A "NNN kB" value of /proc/meminfo in MiB, or -1.
  long long memInfoMiB(const char* key) const;

  QString procFolder_;
};

// The source revision the build was configured from (40 hexadecimal
// digits), or "unknown".
const char* buildRevision();

}  // namespace atelier
