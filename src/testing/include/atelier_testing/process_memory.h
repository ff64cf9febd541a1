// The test process's own memory figures from /proc/self/status: what the
// window's memory tests and the photo roads' memory bounds measure.
#pragma once

#include <QByteArray>
#include <QFile>
#include <QString>

#if defined(__SANITIZE_ADDRESS__)
extern "C" void __sanitizer_purge_allocator();
#endif

namespace atelier::testing {

// A figure of /proc/self/status in MiB: VmRSS, the resident memory now;
// VmHWM, its peak since the last resetPeak().
inline double statusMiB(const char* key) {
#if defined(__SANITIZE_ADDRESS__)
  // AddressSanitizer keeps freed blocks aside (its quarantine, resident) to
  // catch later uses of them: they are handed back first, so that what is
  // measured is what the program still holds.
  __sanitizer_purge_allocator();
#endif
  QFile status(QStringLiteral("/proc/self/status"));
  if (!status.open(QIODevice::ReadOnly)) return -1;
  for (const QByteArray& line : status.readAll().split('\n'))
    if (line.startsWith(key)) return line.mid(int(qstrlen(key))).trimmed().split(' ').first().toDouble() / 1024.0;
  return -1;
}

inline double residentMiB() { return statusMiB("VmRSS:"); }
inline double peakMiB() { return statusMiB("VmHWM:"); }

// Sets the peak back to the resident size now.
inline void resetPeak() {
  QFile refs(QStringLiteral("/proc/self/clear_refs"));
  if (refs.open(QIODevice::WriteOnly)) refs.write("5");
}

}  // namespace atelier::testing
