// The machine's description from /proc and QSysInfo, and the start-up lines
// of the log.
#include "utilities/system_tool.h"

#include <QCoreApplication>
#include <QFile>
#include <QSysInfo>
#include <QtGlobal>
#include <cstdlib>

#include "atelier_revision.h"
#include "llog/llog.h"
#include "utilities/app_version.h"
#include "utilities/helpers.h"

#ifndef ATELIER_BUILD_REVISION
// Fallback for a build that defines no revision, so the log line still has a text.
#define ATELIER_BUILD_REVISION "unknown"
#endif

namespace atelier {

const char* buildRevision() { return ATELIER_BUILD_REVISION; }

SystemTool::SystemTool(QString procFolder) : procFolder_(std::move(procFolder)) {}

// Returns the text after the first colon of the first line whose trimmed key equals the wanted
// one; cpuinfo repeats its keys per processor, so the first processor answers. found reports
// whether the file opened, not whether the key was there: an absent key gives an empty string with
// found true.
std::string SystemTool::procValue(const char* file, const char* key, bool* found) const {
  QFile in(procFolder_ + "/" + file);
  if (!in.open(QIODevice::ReadOnly | QIODevice::Text)) {
    if (found) *found = false;
    return {};
  }
  if (found) *found = true;
  const QByteArray wanted(key);
  // /proc files report a size of 0 (atEnd at once); readAll reads to the end.
  for (const QByteArray& line : in.readAll().split('\n')) {
    const int colon = line.indexOf(':');
    if (colon < 0) continue;
    if (line.left(colon).trimmed() == wanted) return line.mid(colon + 1).trimmed().toStdString();
  }
  return {};
}

// Gives -1 when the value is absent or has no leading number. strtoll stops at the unit, so
// "16384000 kB" yields 16384000, and the shift by 10 divides by 1024 to give 16000.
long long SystemTool::memInfoMiB(const char* key) const {
  const std::string value = procValue("meminfo", key, nullptr);
  if (value.empty()) return -1;
  char* end = nullptr;
  const long long kib = std::strtoll(value.c_str(), &end, 10);
  if (end == value.c_str()) return -1;
  return kib >> 10;
}

void SystemTool::logAdapters() const {
  LLOG(INFO) << "Available Video Adapters:";
  // No adapter enumeration on this system: the list stays empty.
}

void SystemTool::logMonitors(int /*adapter*/) const {}

std::vector<SystemTool::GraphicsCard> SystemTool::getGraphicsCards() const { return {}; }

std::string SystemTool::getOSVersionString() const {
  // WordSize is the pointer width of this program, so a 32-bit build reports 32 even on a 64-bit
  // kernel.
  return QString("%1 (kernel: %2; %3bit)")
      .arg(QSysInfo::prettyProductName(), QSysInfo::kernelVersion())
      .arg(QSysInfo::WordSize)
      .toStdString();
}

void SystemTool::logOSVersion() const { LLOG(INFO) << "OS Version: " << getOSVersionString(); }

std::string SystemTool::getCpuName() const {
  bool found = false;
  std::string name = procValue("cpuinfo", "model name", &found);
  // "Unknown" stands for a file that did not open; a cpuinfo without a model name gives an empty
  // string.
  return found ? name : std::string("Unknown");
}

std::string SystemTool::getCpuVendor() const {
  // The vendor is the first word of the CPU name. An empty name splits into no words and becomes
  // "Unknown".
  const QStringList words = QString::fromStdString(getCpuName()).split(' ', Qt::SkipEmptyParts);
  return words.isEmpty() ? std::string("Unknown") : words.first().toStdString();
}

long SystemTool::getCpuMHz() const {
  const std::string value = procValue("cpuinfo", "cpu MHz", nullptr);
  if (value.empty()) return -1;
  char* end = nullptr;
  // The fraction is cut off: "2400.512" gives 2400. A locale with a decimal comma stops the parse
  // at the point, which leaves the same whole number.
  const double mhz = std::strtod(value.c_str(), &end);
  return end == value.c_str() ? -1 : static_cast<long>(mhz);
}

void SystemTool::logProcessors() const {
  bool found = false;
  const std::string name = procValue("cpuinfo", "model name", &found);
  // An unreadable cpuinfo logs nothing; once it is open, name and speed are each left out on their
  // own.
  if (!found) return;
  if (!name.empty()) LLOG(INFO) << "CPU Name: " << name;
  const long mhz = getCpuMHz();
  if (mhz >= 0) LLOG(INFO) << "CPU Speed: " << mhz << "MHz";
}

float SystemTool::getTotalMemoryMB() const {
  const long long total = memInfoMiB("MemTotal");
  // Callers get 0 for an unknown total, not the -1 used internally.
  return total < 0 ? 0.0f : static_cast<float>(total);
}

void SystemTool::logMemory() const {
  const long long total = memInfoMiB("MemTotal");
  if (total < 0) return;
  const long long available = memInfoMiB("MemAvailable");
  // Without a MemAvailable value the line is still written, with 0 as the free amount.
  LLOG(INFO) << "Physical Memory: " << total << "MB Total " << (available < 0 ? 0 : available) << "MB Free ";
}

}  // namespace atelier

namespace atelier::util {

void Helpers::logSystemInfo() {
  LLOG(INFO) << "Corvana Atelier, " << "Commit: " << buildRevision() << ", " << "Version: " << kApplicationVersion;
  LLOG(INFO) << "Qt Version: " << qVersion();
  // These macros give the time this source file was compiled, so a build that does not recompile
  // it keeps the older time.
  LLOG(INFO) << "Build at: " << __DATE__ << " " << __TIME__;
  LLOG(INFO) << "Installation Location: " << QCoreApplication::applicationDirPath().toLocal8Bit().constData();
  const SystemTool tool;
  tool.logAdapters();
  tool.logOSVersion();
  tool.logProcessors();
  tool.logMemory();
}

}  // namespace atelier::util
