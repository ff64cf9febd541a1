// The crash-report layer on Linux. Everything a signal handler needs is
// prepared when the handlers are installed: the crash folder's descriptor,
// the report's fixed lines, the local time's offset, an alternate stack (so
// that a stack overflow can still be reported) and the unwinder (loaded by a
// first backtrace). The handler itself uses only async-signal-safe calls:
// time, openat, write, backtrace_symbols_fd, close, sigaction, raise.
#include "utilities/crash_handler.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QThreadPool>

#include <httplib.h>

#include <csignal>
#include <cstring>
#include <ctime>
#include <execinfo.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "llog/llog.h"
#include "models/workspace_settings.h"
#include "utilities/app_version.h"
#include "utilities/helpers.h"
#include "utilities/path_resolver.h"
#include "utilities/system_tool.h"

#ifndef ATELIER_CRASH_COLLECTOR_HOST
#define ATELIER_CRASH_COLLECTOR_HOST ""
#endif

namespace atelier::util {
namespace {

struct SignalName {
  int signal;
  const char* name;
};
constexpr SignalName kFatalSignals[] = {
    {SIGSEGV, "SIGSEGV"}, {SIGBUS, "SIGBUS"}, {SIGILL, "SIGILL"}, {SIGFPE, "SIGFPE"}, {SIGABRT, "SIGABRT"}};

// ---- state prepared for the handler
int g_folder = -1;
long g_utcOffset = 0;  // seconds east of UTC when the handlers were installed
char g_fixedLines[512];
size_t g_fixedLength = 0;
volatile sig_atomic_t g_handling = 0;
alignas(16) char g_altStack[64 * 1024];

// ---- async-signal-safe text
struct Text {
  char data[256];
  size_t size = 0;
  void add(const char* s) {
    while (*s && size < sizeof(data)) data[size++] = *s++;
  }
  void addChar(char c) {
    if (size < sizeof(data)) data[size++] = c;
  }
  void addNumber(unsigned long long v, int base, int width) {
    char digits[32];
    int n = 0;
    do {
      digits[n++] = "0123456789abcdef"[v % base];
      v /= base;
    } while (v != 0 && n < 32);
    while (n < width && n < 32) digits[n++] = '0';
    while (n > 0) addChar(digits[--n]);
  }
};

void writeAll(int fd, const char* data, size_t size) {
  while (size > 0) {
    const ssize_t n = write(fd, data, size);
    if (n <= 0) return;
    data += n;
    size -= static_cast<size_t>(n);
  }
}

// The civil date of a day count since 1970-01-01 (Howard Hinnant's
// days-to-civil algorithm).
void civilFromDays(long long z, long long& y, unsigned& m, unsigned& d) {
  z += 719468;
  const long long era = (z >= 0 ? z : z - 146096) / 146097;
  const unsigned doe = static_cast<unsigned>(z - era * 146097);
  const unsigned yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
  y = static_cast<long long>(yoe) + era * 400;
  const unsigned doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
  const unsigned mp = (5 * doy + 2) / 153;
  d = doy - (153 * mp + 2) / 5 + 1;
  m = mp < 10 ? mp + 3 : mp - 9;
  if (m <= 2) ++y;
}

// "yyyy-MM-dd_HH-mm-ss" in local time (the offset of installation time),
// then the suffix.
void reportName(Text& name, time_t now, const char* suffix) {
  const long long local = static_cast<long long>(now) + g_utcOffset;
  long long days = local / 86400;
  long long secs = local % 86400;
  if (secs < 0) {
    secs += 86400;
    --days;
  }
  long long y;
  unsigned m, d;
  civilFromDays(days, y, m, d);
  name.addNumber(static_cast<unsigned long long>(y), 10, 4);
  name.addChar('-');
  name.addNumber(m, 10, 2);
  name.addChar('-');
  name.addNumber(d, 10, 2);
  name.addChar('_');
  name.addNumber(static_cast<unsigned long long>(secs / 3600), 10, 2);
  name.addChar('-');
  name.addNumber(static_cast<unsigned long long>(secs / 60 % 60), 10, 2);
  name.addChar('-');
  name.addNumber(static_cast<unsigned long long>(secs % 60), 10, 2);
  name.add(suffix);
}

int openReport() {
  const time_t now = time(nullptr);
  // One report per crash; a second process crashing in the same second gets
  // a numbered name beside the first.
  for (int attempt = 0; attempt < 10; ++attempt) {
    Text name;
    if (attempt == 0) {
      reportName(name, now, ".crash");
    } else {
      reportName(name, now, "_");
      name.addNumber(static_cast<unsigned long long>(attempt), 10, 1);
      name.add(".crash");
    }
    name.addChar('\0');
    const int fd = openat(g_folder, name.data, O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    if (fd >= 0 || errno != EEXIST) return fd;
  }
  return -1;
}

const char* signalName(int signal) {
  for (const SignalName& s : kFatalSignals)
    if (s.signal == signal) return s.name;
  return "unknown";
}

void onFatalSignal(int signal, siginfo_t* info, void* /*context*/) {
  const int savedErrno = errno;
  if (!g_handling) {
    g_handling = 1;
    const int fd = openReport();
    if (fd >= 0) {
      Text head;
      head.add("signal: ");
      head.addNumber(static_cast<unsigned long long>(signal), 10, 1);
      head.add(" (");
      head.add(signalName(signal));
      head.add(")\naddress: 0x");
      head.addNumber(reinterpret_cast<unsigned long long>(info ? info->si_addr : nullptr), 16, 1);
      head.addChar('\n');
      writeAll(fd, head.data, head.size);
      writeAll(fd, g_fixedLines, g_fixedLength);
      void* frames[64];
      const int count = backtrace(frames, 64);
      backtrace_symbols_fd(frames, count, fd);
      fsync(fd);
      close(fd);
    }
  }
  // End the process by the same signal: with the default action back, the
  // signal raised here is delivered as soon as the handler returns (and a
  // fault re-executes and meets the default action too).
  struct sigaction fallback;
  std::memset(&fallback, 0, sizeof(fallback));
  fallback.sa_handler = SIG_DFL;
  sigemptyset(&fallback.sa_mask);
  sigaction(signal, &fallback, nullptr);
  raise(signal);
  errno = savedErrno;
}

void prepareFixedLines() {
  Text fixed;
  fixed.add("version: ");
  fixed.add(kApplicationVersion);
  fixed.add("\ncommit: ");
  fixed.add(buildRevision());
  fixed.add("\nbacktrace:\n");
  std::memcpy(g_fixedLines, fixed.data, fixed.size);
  g_fixedLength = fixed.size;
}

long localUtcOffset() {
  const time_t now = time(nullptr);
  struct tm local;
  if (localtime_r(&now, &local) == nullptr) return 0;
  return local.tm_gmtoff;
}

}  // namespace

std::string CrashCollector::uploadPath() const { return "/corvanaatelier/" + token + "/minidump"; }

CrashCollector configuredCrashCollector() {
  CrashCollector collector;
  QString host = QString::fromUtf8(ATELIER_CRASH_COLLECTOR_HOST);
  if (qEnvironmentVariableIsSet("ATELIER_CRASH_COLLECTOR_HOST"))
    host = qEnvironmentVariable("ATELIER_CRASH_COLLECTOR_HOST");
  host = host.trimmed();
  const int colon = host.lastIndexOf(':');
  if (colon > 0) {
    bool ok = false;
    const int port = host.mid(colon + 1).toInt(&ok);
    if (ok && port > 0 && port < 65536) {
      collector.port = port;
      host = host.left(colon);
    }
  }
  collector.host = host.toStdString();
  collector.token = WorkspaceSettings::instance().crashSubmissionToken().trimmed().toStdString();
  return collector;
}

bool installCrashSignalHandlers(const std::string& folder) {
  if (g_folder >= 0) close(g_folder);
  g_folder = open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (g_folder < 0) return false;
  g_utcOffset = localUtcOffset();
  prepareFixedLines();
  // The first backtrace loads the unwinder, which a handler could not do.
  void* warmUp[4];
  backtrace(warmUp, 4);

  stack_t stack;
  std::memset(&stack, 0, sizeof(stack));
  stack.ss_sp = g_altStack;
  stack.ss_size = sizeof(g_altStack);
  bool ok = sigaltstack(&stack, nullptr) == 0;
  struct sigaction action;
  std::memset(&action, 0, sizeof(action));
  action.sa_sigaction = onFatalSignal;
  action.sa_flags = SA_SIGINFO | SA_ONSTACK;
  sigemptyset(&action.sa_mask);
  for (const SignalName& s : kFatalSignals) ok = sigaction(s.signal, &action, nullptr) == 0 && ok;
  return ok;
}

CrashUploadResult uploadPendingCrashReports(const QString& folder, const CrashCollector& collector) {
  CrashUploadResult result;
  QFileInfoList reports = QDir(folder).entryInfoList({"*.crash"}, QDir::Files, QDir::Name);
  if (reports.isEmpty() || !collector.configured()) {
    result.kept = reports.size();
    return result;
  }
  httplib::SSLClient client(collector.host, collector.port);
  client.enable_server_certificate_verification(true);
  if (!collector.caFile.empty()) client.set_ca_cert_path(collector.caFile.c_str());
  client.set_connection_timeout(collector.timeoutSeconds, 0);
  client.set_read_timeout(collector.timeoutSeconds, 0);
  client.set_write_timeout(collector.timeoutSeconds, 0);
  const std::string path = collector.uploadPath();
  for (const QFileInfo& report : reports) {
    QFile in(report.filePath());
    if (!in.open(QIODevice::ReadOnly)) {
      ++result.kept;
      continue;
    }
    const QByteArray content = in.readAll();
    in.close();
    const httplib::MultipartFormDataItems items = {
        {"upload_file_minidump", content.toStdString(), report.fileName().toStdString(), "application/octet-stream"},
        {"format", "minidump", "", ""},
        {"token", collector.token, "", ""},
    };
    const httplib::Result reply = client.Post(path.c_str(), items);
    // The token is part of the address: log the host and the report's name
    // only.
    if (reply && reply->status >= 200 && reply->status < 300) {
      QFile::remove(report.filePath());
      ++result.sent;
      LLOG(INFO) << "Crash report sent to " << collector.host << ": " << report.fileName().toLocal8Bit().constData();
    } else {
      ++result.kept;
      if (reply)
        LLOG(WARNING) << "Crash report refused by " << collector.host << ", status " << reply->status << ": "
                      << report.fileName().toLocal8Bit().constData();
      else
        LLOG(WARNING) << "Crash report not sent to " << collector.host << ": " << httplib::to_string(reply.error())
                      << ", kept " << report.fileName().toLocal8Bit().constData();
    }
  }
  return result;
}

void Helpers::installCrashHandler() {
  const QString folder = PathResolver::getCrashFolder();
  const bool started = installCrashSignalHandlers(folder.toLocal8Bit().toStdString());
  if (!started) LLOG(VERBOSE) << "Failed to initialize crash report database.";
  LLOG(INFO) << "Wait for crash handler start: " << started;
  const CrashCollector collector = configuredCrashCollector();
  if (!collector.configured()) return;
  // The earlier runs' reports go in the background; every wait of the
  // upload has a time limit, so the pool's end at exit is bounded too.
  QThreadPool::globalInstance()->start([folder, collector] { uploadPendingCrashReports(folder, collector); });
}

}  // namespace atelier::util
