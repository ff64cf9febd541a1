// The host identifier, the machine's inventory in the log and the CUDA
// loader (against small stand-in libraries this build makes).
#include <QCoreApplication>
#include <QFile>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QtGlobal>

#include <dlfcn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include "atelier_testing/test_support.h"
#include "utilities/cuda_context.h"
#include "utilities/helpers.h"
#include "utilities/path_resolver.h"
#include "utilities/system_tool.h"

namespace atelier {
namespace {

// ---- host identifier

QString hostIdFile() { return util::PathResolver::getEventFolder() + "/hostid"; }

// The identifier a new process (a child of the test program) reads.
QString hostIdOfAnotherStart() {
  int pipeEnds[2];
  // A null string comes back on failure. It does not match kUuid, so the calling test fails
  // instead of comparing nothing with nothing.
  if (pipe(pipeEnds) != 0) return {};
  // The child starts with a copy of this process's environment, so an XDG_DATA_HOME set before
  // this call holds in the child too.
  const pid_t child = fork();
  if (child == 0) {
    close(pipeEnds[0]);
    const QByteArray id = util::Helpers::getHostId().toLatin1();
    const ssize_t written = write(pipeEnds[1], id.constData(), id.size());
    // _exit ends the child without running the exit handlers and static destructors it copied from
    // the test program. The status tells the parent whether the whole identifier went into the
    // pipe.
    _exit(written == id.size() ? 0 : 1);
  }
  // The parent's copy of the write end must go before the loop below. While it is open, read would
  // never report the end of the data and the loop would block for good.
  close(pipeEnds[1]);
  QByteArray id;
  char buffer[128];
  // read gives 0 once the child has exited and its write end is closed, which ends the loop. A
  // read error (-1) ends it as well.
  for (ssize_t n; (n = read(pipeEnds[0], buffer, sizeof buffer)) > 0;) id.append(buffer, static_cast<int>(n));
  close(pipeEnds[0]);
  int status = 0;
  // Waiting comes after the pipe is drained. It reaps the child and fetches the status that
  // decides whether the bytes count: a child that crashed or wrote too little yields a null
  // string.
  waitpid(child, &status, 0);
  return WIFEXITED(status) && WEXITSTATUS(status) == 0 ? QString::fromLatin1(id) : QString();
}

// 8 + 4 + 4 + 4 + 12 hexadecimal digits and four hyphens make the 36 characters. Capital letters
// do not match.
const QRegularExpression kUuid("^[0-9a-f]{8}-[0-9a-f]{4}-[0-9a-f]{4}-[0-9a-f]{4}-[0-9a-f]{12}$");

TEST(HostId, ThirtySixLowerCaseCharactersWithoutLineEndStableAcrossCallsAndStarts) {
  // With no file left from an earlier run, the next call has to create the identifier, and the
  // calls after it have to find that one.
  QFile::remove(hostIdFile());
  const QString id = util::Helpers::getHostId();
  EXPECT_TRUE(kUuid.match(id).hasMatch()) << id.toStdString();
  // The comparison is byte for byte, so anything stored beside the identifier fails here.
  EXPECT_EQ(testing::readFile(hostIdFile()), id.toLatin1());
  EXPECT_EQ(util::Helpers::getHostId(), id);
  EXPECT_EQ(hostIdOfAnotherStart(), id);
}

TEST(HostId, ADeletedOrEmptyFileGivesANewOneThatIsWritten) {
  const QString first = util::Helpers::getHostId();
  for (const char* how : {"deleted", "emptied"}) {
    if (std::string(how) == "deleted")
      ASSERT_TRUE(QFile::remove(hostIdFile()));
    else
      ASSERT_TRUE(testing::writeFile(hostIdFile(), QByteArray()));
    // The call is made in the same process that read the identifier before, so it passes only if
    // the file is looked at again and not a value remembered from the first call.
    const QString next = util::Helpers::getHostId();
    EXPECT_TRUE(kUuid.match(next).hasMatch()) << how;
    EXPECT_NE(next, first) << how;
    EXPECT_EQ(testing::readFile(hostIdFile()), next.toLatin1()) << how;
  }
}

TEST(HostId, AReadOnlyDataFolderGivesANewIdentifierAtEveryStart) {
  // /proc/self takes no new files, not even from root.
  const QByteArray saved = qgetenv("XDG_DATA_HOME");
  // Set before the two children are forked so that they inherit it, and put back before the
  // expectations so that later tests find the usual folder again.
  qputenv("XDG_DATA_HOME", "/proc/self");
  const QString first = hostIdOfAnotherStart();
  const QString second = hostIdOfAnotherStart();
  const QString here = util::Helpers::getHostId();
  qputenv("XDG_DATA_HOME", saved);
  EXPECT_TRUE(kUuid.match(first).hasMatch()) << first.toStdString();
  EXPECT_TRUE(kUuid.match(second).hasMatch()) << second.toStdString();
  // Neither child could store its identifier for the other, so equal values would mean that it was
  // saved after all or is derived from something that stays the same between starts.
  EXPECT_NE(first, second);
  EXPECT_NE(here, first);
}

// ---- inventory

// "key : value" of the first match in a /proc file, read by Python.
std::string procValue(const char* file, const char* key) {
  bool ok = false;
  // partition cuts at the first colon only, so a value may contain colons itself. The break
  // matters for cpuinfo, which repeats its keys for each processor.
  const std::string value = testing::runPython(
      "import sys\n"
      "for line in open('/proc/' + sys.argv[1]):\n"
      "    k, _, v = line.partition(':')\n"
      "    if k.strip() == sys.argv[2]:\n"
      "        print(v.strip()); break\n",
      {file, key}, ok);
  EXPECT_TRUE(ok);
  // Cuts the line end that print adds. If the key is missing the output is empty, find_last_not_of
  // gives npos, npos + 1 wraps to 0 and the result is an empty string, which callers test for.
  return value.substr(0, value.find_last_not_of("\n") + 1);
}

TEST(Inventory, CpuAndMemoryAreWhatProcSays) {
  const SystemTool tool;
  const std::string name = procValue("cpuinfo", "model name");
  const std::string mhz = procValue("cpuinfo", "cpu MHz");
  const std::string total = procValue("meminfo", "MemTotal");
  ASSERT_FALSE(name.empty());
  EXPECT_EQ(tool.getCpuName(), name);
  // The vendor is the first word of the name. Without a blank, find gives npos and substr returns
  // the whole name.
  EXPECT_EQ(tool.getCpuVendor(), name.substr(0, name.find(' ')));
  // stol stops at the blank before the unit, and the shift divides by 1024 and drops the rest:
  // "16384256 kB" gives 16384256 and then 16000.
  const long totalMiB = std::stol(total) >> 10;
  EXPECT_EQ(tool.getTotalMemoryMB(), static_cast<float>(totalMiB));
  std::string log;
  {
    testing::LogCapture capture;
    tool.logProcessors();
    tool.logMemory();
    log = capture.text();
  }
  EXPECT_NE(log.find("CPU Name: " + name + "\n"), std::string::npos) << log;
  // Some processor files have no speed line, so its value and its log line are checked only where
  // /proc gives one.
  if (!mhz.empty()) {
    EXPECT_EQ(tool.getCpuMHz(), static_cast<long>(std::stod(mhz)));
    EXPECT_NE(log.find("CPU Speed: " + std::to_string(static_cast<long>(std::stod(mhz))) + "MHz\n"),
              std::string::npos)
        << log;
  }
  // The total is fixed and compared exactly. Free memory changes from moment to moment, so the
  // next check asks only for digits in its place.
  EXPECT_NE(log.find("Physical Memory: " + std::to_string(totalMiB) + "MB Total "), std::string::npos) << log;
  EXPECT_TRUE(QRegularExpression("MB Total \\d+MB Free \\n").match(QString::fromStdString(log)).hasMatch()) << log;
}

TEST(Inventory, ProcessorFilesOfOtherShapes) {
  struct Case {
    const char* what;
    const char* cpuinfo;  // null: no file
    const char* name;
    const char* vendor;
    long mhz;
    const char* logged;  // what logProcessors writes, or "" for nothing
  };
  // The speed is cut and not rounded (2100.999 gives 2100), and -1 stands for no speed line. A
  // file without a name line gives an empty name, a missing file gives "Unknown", and the vendor
  // is "Unknown" in both cases.
  const Case cases[] = {
      {"x86", "processor\t: 0\nmodel name\t: Intel(R) Xeon(R) Gold\ncpu MHz\t\t: 2100.999\n", "Intel(R) Xeon(R) Gold",
       "Intel(R)", 2100, "CPU Name: Intel(R) Xeon(R) Gold\n"},
      {"a name without a blank", "model name : Cortex\n", "Cortex", "Cortex", -1, "CPU Name: Cortex\n"},
      {"no name (an ARM board)", "processor : 0\nBogoMIPS : 48.00\n", "", "Unknown", -1, ""},
      {"no processor file", nullptr, "Unknown", "Unknown", -1, ""},
  };
  for (const Case& c : cases) {
    // A new folder for each case keeps one case's cpuinfo from reaching the next. It never holds a
    // meminfo, hence the total of 0 and the absent memory line below.
    QTemporaryDir proc;
    if (c.cpuinfo) { ASSERT_TRUE(testing::writeFile(proc.filePath("cpuinfo"), c.cpuinfo)); }
    const SystemTool tool(proc.path());
    EXPECT_EQ(tool.getCpuName(), c.name) << c.what;
    EXPECT_EQ(tool.getCpuVendor(), c.vendor) << c.what;
    EXPECT_EQ(tool.getCpuMHz(), c.mhz) << c.what;
    EXPECT_EQ(tool.getTotalMemoryMB(), 0.0f) << c.what;
    testing::LogCapture capture;
    tool.logProcessors();
    tool.logMemory();
    if (*c.logged)
      EXPECT_NE(capture.text().find(c.logged), std::string::npos) << c.what << capture.text();
    else
      EXPECT_EQ(capture.text().find("CPU "), std::string::npos) << c.what << capture.text();
    EXPECT_EQ(capture.text().find("Physical Memory"), std::string::npos) << c.what;
  }
}

TEST(Inventory, TheStartUpLinesInOrderWithNoAdapters) {
  std::string log;
  {
    testing::LogCapture capture;
    util::Helpers::logSystemInfo();
    log = capture.text();
  }
  const std::string revision = buildRevision();
  EXPECT_TRUE(revision == "unknown" || QRegularExpression("^[0-9a-f]{40}$").match(QString::fromStdString(revision)).hasMatch())
      << revision;
  // The revision of the sources as they were built (read at every build, not
  // only when the build was configured), where git can tell it.
  bool gitOk = false;
  const std::string head = testing::runTool({"git", "-C", ATELIER_SOURCE_DIR, "rev-parse", "HEAD"}, gitOk);
  if (gitOk && !head.empty()) { EXPECT_EQ(revision, head); }
  // Entries without a line end are only the beginnings of lines whose rest depends on the build or
  // the machine. The CPU speed line is left out because it is not logged everywhere.
  const std::vector<std::string> lines = {
      "Corvana Atelier, Commit: " + revision + ", Version: 3.5.1\n",
      std::string("Qt Version: ") + qVersion() + "\n",
      "Build at: ",
      "Installation Location: " + QCoreApplication::applicationDirPath().toStdString() + "\n",
      "Available Video Adapters:\n",
      "OS Version: " + SystemTool().getOSVersionString() + "\n",
      "CPU Name: ",
      "Physical Memory: ",
  };
  size_t at = 0;
  for (const std::string& line : lines) {
    const size_t found = log.find(line, at);
    ASSERT_NE(found, std::string::npos) << "missing or out of order: " << line << "\n" << log;
    // The next search starts behind this match, so a line that is logged too early counts as
    // missing.
    at = found + line.size();
  }
  // Nothing between the adapter heading and the next line's text.
  const size_t adapters = log.find("Available Video Adapters:\n");
  const size_t os = log.find("OS Version: ");
  EXPECT_EQ(log.substr(adapters, os - adapters).find("Adapter "), std::string::npos) << log;
  // Nine lines, the speed's only where the processor file gives one.
  EXPECT_EQ(testing::occurrences(log, "\n"), SystemTool().getCpuMHz() >= 0 ? 9u : 8u) << log;
  EXPECT_TRUE(SystemTool().getGraphicsCards().empty());
  EXPECT_EQ(SystemTool().getOSVersionString().find("Windows"), std::string::npos);
}

// ---- CUDA loader

// The loader's view of a stand-in driver: contexts created, popped and
// destroyed, the creation flags, and whether one is still current.
struct DriverState {
  // These defaults are also the answer for a library that is not loaded: all counts 0 and flags
  // -1.
  int created = 0, popped = 0, destroyed = 0, flags = -1, current = 0;
};
DriverState driverState(const char* library) {
  DriverState s;
  void* handle = dlopen(library, RTLD_NOW | RTLD_NOLOAD);
  if (handle == nullptr) return s;
  using Read = void (*)(int*, int*, int*, int*, int*);
  if (auto read = reinterpret_cast<Read>(dlsym(handle, "fake_driver_state")))
    read(&s.created, &s.popped, &s.destroyed, &s.flags, &s.current);
  dlclose(handle);
  return s;
}

// Whether a library whose last handle is closed goes: the programs of a
// sanitizer build define a dlclose of their own that keeps every library
// loaded until exit (so reports at exit can name it).
bool closedLibrariesGo() { return dlsym(RTLD_DEFAULT, "dlclose") == dlsym(RTLD_NEXT, "dlclose"); }

bool isLoaded(const char* library) {
  void* handle = dlopen(library, RTLD_NOW | RTLD_NOLOAD);
  // Without this the question itself would hold a reference and keep the library loaded, and a
  // later check for its release would fail.
  if (handle) dlclose(handle);
  return handle != nullptr;
}

TEST(CudaLoader, ADriverWithoutOneFunctionNamesItAndReleasesItsTable) {
  testing::LogCapture capture;
  const CudaContext cuda({{ATELIER_FAKE_CUDA_NO_GET_DEVICE}, {ATELIER_FAKE_CUDART}});
  const std::string log = capture.text();
  EXPECT_EQ(testing::occurrences(log, "Cannot load cuCtxGetDevice\n"), 1u) << log;
  EXPECT_NE(log.find("Load CUDA result: -1\n"), std::string::npos) << log;
  // The two libraries load independently: the driver's failure does not keep the runtime from
  // loading, but a context needs both.
  EXPECT_NE(log.find("Load CUDA runtime result: 0\n"), std::string::npos) << log;
  EXPECT_EQ(cuda.driver(), nullptr);
  if (closedLibrariesGo()) { EXPECT_FALSE(isLoaded(ATELIER_FAKE_CUDA_NO_GET_DEVICE)); }
  EXPECT_NE(cuda.runtime(), nullptr);
  EXPECT_EQ(cuda.context(), nullptr);
  EXPECT_FALSE(cuda.valid());
}

TEST(CudaLoader, AFailingDriverInitialisationIsLoggedAndGivesNoContext) {
  testing::LogCapture capture;
  const CudaContext cuda({{ATELIER_FAKE_CUDA_INIT_FAILS}, {ATELIER_FAKE_CUDART}});
  const std::string log = capture.text();
  // Loading succeeds because every function was found. The failure comes afterwards, at
  // initialisation, so both tables stay available and only the context is missing.
  EXPECT_NE(log.find("Load CUDA result: 0\n"), std::string::npos) << log;
  EXPECT_NE(log.find("Could not initialize the CUDA driver API\n"), std::string::npos) << log;
  EXPECT_NE(cuda.driver(), nullptr);
  EXPECT_NE(cuda.runtime(), nullptr);
  EXPECT_EQ(cuda.context(), nullptr);
  EXPECT_FALSE(cuda.valid());
  EXPECT_EQ(driverState(ATELIER_FAKE_CUDA_INIT_FAILS).created, 0);
}

TEST(CudaLoader, AWorkingDriverGivesAValidContextCurrentNowhereUntilDestroyed) {
  const DriverState before = driverState(ATELIER_FAKE_CUDA);
  {
    testing::LogCapture capture;
    // The first name does not exist, so the loader has to go on to the second. A name passed over
    // on the way to a success is not logged as "Cannot load".
    const CudaContext cuda({{"libatelier-no-such-driver.so", ATELIER_FAKE_CUDA}, {ATELIER_FAKE_CUDART}});
    const std::string log = capture.text();
    EXPECT_NE(log.find("Load CUDA result: 0\n"), std::string::npos) << log;
    EXPECT_NE(log.find("Load CUDA runtime result: 0\n"), std::string::npos) << log;
    EXPECT_EQ(log.find("Cannot load"), std::string::npos) << log;
    EXPECT_TRUE(cuda.valid());
    EXPECT_NE(cuda.context(), nullptr);
    const DriverState made = driverState(ATELIER_FAKE_CUDA);
    EXPECT_EQ(made.created, before.created + 1);
    // Creating a CUDA context makes it current on the calling thread. The one pop takes it off
    // again, which is why current is 0 below.
    EXPECT_EQ(made.popped, before.popped + 1);
    EXPECT_EQ(made.flags, 4);  // blocking synchronisation
    EXPECT_EQ(made.current, 0);
    EXPECT_EQ(made.destroyed, before.destroyed);
  }
  // The block's end destroyed the CudaContext, and with it exactly the one context it had made.
  EXPECT_EQ(driverState(ATELIER_FAKE_CUDA).destroyed, before.destroyed + 1);
  // The driver stays loaded for the rest of the process.
  EXPECT_TRUE(isLoaded(ATELIER_FAKE_CUDA));
}

TEST(CudaLoader, AMissingRuntimeGivesNoContextThoughTheDriverLoaded) {
  const DriverState before = driverState(ATELIER_FAKE_CUDA);
  testing::LogCapture capture;
  const CudaContext cuda({{ATELIER_FAKE_CUDA}, {"libatelier-no-such-runtime.so"}});
  const std::string log = capture.text();
  EXPECT_NE(log.find("Load CUDA result: 0\n"), std::string::npos) << log;
  EXPECT_NE(log.find("Cannot load libatelier-no-such-runtime.so\n"), std::string::npos) << log;
  EXPECT_NE(log.find("Load CUDA runtime result: -1\n"), std::string::npos) << log;
  EXPECT_NE(cuda.driver(), nullptr);
  EXPECT_EQ(cuda.runtime(), nullptr);
  EXPECT_EQ(cuda.context(), nullptr);
  // The count is unchanged, so the missing runtime is noticed before a context is made, not after
  // one that would have to be destroyed again.
  EXPECT_EQ(driverState(ATELIER_FAKE_CUDA).created, before.created);
}

TEST(CudaLoader, TheRealNamesOnThisMachine) {
  // isLoaded sees only what is already in the process. The dlopen then finds out whether the
  // system has a driver to load, in which case the failures expected below would not occur.
  if (isLoaded("libcuda.so.1") || dlopen("libcuda.so.1", RTLD_NOW | RTLD_LOCAL) != nullptr)
    GTEST_SKIP() << "this machine has a CUDA driver";
  testing::LogCapture capture;
  const CudaContext cuda;
  const std::string log = capture.text();
  EXPECT_NE(log.find("Cannot load libcuda.so.1\n"), std::string::npos) << log;
  EXPECT_NE(log.find("Load CUDA result: -1\n"), std::string::npos) << log;
  EXPECT_EQ(cuda.driver(), nullptr);
  EXPECT_EQ(cuda.context(), nullptr);
  EXPECT_FALSE(cuda.valid());
  EXPECT_EQ(CudaContext::defaultLibraryNames().driver, std::vector<std::string>{"libcuda.so.1"});
  // Only the last runtime name is fixed here, the one without a version, so names can be added
  // before it without changing this test.
  EXPECT_EQ(CudaContext::defaultLibraryNames().runtime.back(), "libcudart.so");
}

}  // namespace
}  // namespace atelier
