// The importer's entry point, selector table and library binding, driven by
// our own host (tools/importer_host) against stand-ins of libCorMedia.so that
// record their calls. Host records are checked as raw bytes at the
// interface's byte offsets; only the importer's own private record is made
// through its struct.
#include <dlfcn.h>
#include <sys/stat.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
#include <ostream>
#include <sstream>
#include <string>
#include <vector>

#include "clip_records.h"
#include "importer_host/importer_host.h"
#include "knifebase/Process.h"

namespace {

namespace fs = std::filesystem;
using corimport::ClipFileRef;
using corimport::ClipHeader;
using corimport::ClipLocalRec;
using importer_host::ImporterHost;
using importer_host::RawRecord;
using namespace importer_api;

// The build supplies the folder of the library doubles. It is used without a trailing slash, since
// the tests append "/full", "/no_deleter/" or "/no_gui/" and compare the joined text with what the
// library logged.
const std::string kDoubles = HUB_DOUBLE_DIR;

// Gives each test a folder, a call log and a freshly loaded importer of its own. SetUp stops short
// of the Init selector, so a test can still change the install location or other environment
// variables before calling Init, and a test that needs a hub has to call it.
class ImporterEntry : public ::testing::Test {
 protected:
  void SetUp() override {
    const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
    std::string name = std::string(info->test_suite_name()) + "_" + info->name();
    // The name of a parameterised test holds slashes, as in "Locations/Binding". Left in, they
    // would make nested folders, and removing dir_ would then take away just the innermost one.
    for (char& c : name)
      if (c == '/') c = '_';
    // The process id keeps test programs that run at the same time out of each other's folders.
    // The folder is emptied first because some tests count its files or lines of the log in it.
    dir_ = fs::temp_directory_path() / ("importer_entry_" + std::to_string(getpid()) + "_" + name);
    fs::remove_all(dir_);
    fs::create_directories(dir_);
    log_ = (dir_ / "hub.log").string();
    setenv("COR_HUB_DOUBLE_LOG", log_.c_str(), 1);
    // The environment belongs to the process and outlives a test, so a throw request or facts left
    // by an earlier test are cleared before the importer is loaded.
    unsetenv("COR_HUB_DOUBLE_THROW");
    unsetenv("COR_HUB_DOUBLE_FACTS");
    // The last part of this path is taken off when the library is looked up, so the folder
    // searched is "/full". The name CorvanaAtelier itself matters no further.
    UseInstall(kDoubles + "/full/CorvanaAtelier");
    Start(importer_host::HostOptions{});
  }
  void TearDown() override {
    Stop();
    unsetenv("COR_HUB_DOUBLE_THROW");
    fs::remove_all(dir_);
  }

  // The ASSERT leaves this function alone, not its caller. When SetUp is the caller, gtest sees
  // the fatal failure and skips the test body; a test that calls Start itself runs on after it.
  void Start(importer_host::HostOptions options) {
    host_ = std::make_unique<ImporterHost>(options);
    std::string error;
    ASSERT_TRUE(host_->Load(IMPORTER_PLUGIN, &error)) << error;
  }
  // Shutdown goes to the importer while the host still has it loaded; after the reset there is
  // nothing to call. The null check lets a test stop the host itself and TearDown call this again.
  // A test that has already sent Shutdown causes a second one here, which the importer must bear.
  void Stop() {
    if (host_) host_->Call(Selector::Shutdown);
    host_.reset();
  }

  // Changes the environment of the whole process. Tests call it after SetUp has loaded the
  // importer and still see the new location take effect, so the importer must read it at Init and
  // not at load time.
  static void UseInstall(const std::string& location) { setenv("CORVANA_INSTALL_LOCATION", location.c_str(), 1); }

  // Reads the file afresh at each call, so a result shows the calls up to that moment. A log that
  // was never created gives an empty list, which is how tests show that the library was not
  // called.
  std::vector<std::string> Log() const {
    std::vector<std::string> lines;
    std::ifstream in(log_);
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    return lines;
  }
  // Compares whole lines: "setGuiLibraryPath" with "/full" at its end does not count one that ends
  // in "/full/". Counts add up over the test, as the log is not cleared between calls.
  int Count(const std::string& line) const {
    int n = 0;
    for (const std::string& l : Log()) n += l == line ? 1 : 0;
    return n;
  }

  // For tests that need just the answer. The filled record is dropped; a test that looks at its
  // bytes makes its own and calls the selector directly.
  int32_t Init() {
    RawRecord info(80, 0xEE);
    return host_->Call(Selector::Init, info.data());
  }

  // A private record in a host handle, as the importer's open makes it.
  Handle NewLocal() { return host_->NewHandle(static_cast<int32_t>(sizeof(ClipLocalRec))); }
  // A Handle is a pointer to a pointer, so one step reaches the block. The result points into host
  // memory and must not be used once the handle is disposed, for instance by a close.
  static ClipLocalRec* Local(Handle h) { return reinterpret_cast<ClipLocalRec*>(*h); }

  // The stream is a temporary that closes at the end of its statement, so the content is on disk
  // before the path is returned and the importer can open it at once.
  std::string File(const std::string& name, const std::string& content) {
    const fs::path p = dir_ / name;
    std::ofstream(p, std::ios::binary) << content;
    return p.string();
  }
  // A missing file reads as an empty string. Comparing with a non-empty text therefore also proves
  // that the file exists.
  static std::string Read(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
  }

  std::unique_ptr<ImporterHost> host_;
  fs::path dir_;
  std::string log_;
};

// RTLD_NOLOAD returns a handle only when the library is already in the process, but it still adds
// a reference. Without the dlclose the question itself would keep the library loaded, and a later
// check that it has gone would fail.
bool Loaded(const std::string& path) {
  void* handle = dlopen(path.c_str(), RTLD_NOW | RTLD_NOLOAD);
  if (handle) dlclose(handle);
  return handle != nullptr;
}

// ---- the library binding

struct LocationCase {
  // Becomes the last part of the test's name, so it must be unique in the list and hold letters
  // and digits alone.
  const char* name;
  std::string location;  // below the doubles' folder
  int32_t result;
  std::string guiPath;   // what setGuiLibraryPath receives ("" when not called)
};

// gtest finds this by argument-dependent lookup when it prints a parameter. Without it a failure
// would show the struct as raw bytes.
void PrintTo(const LocationCase& c, std::ostream* os) { *os << c.name; }

class Binding : public ImporterEntry, public ::testing::WithParamInterface<LocationCase> {};

// The order is part of the check: the library learns its GUI path before the hub is made and
// initialised. For "/full/CorvanaAtelier.exe" the path received ends in "/full", while "/full/"
// keeps its separator. When no library is found, the log stays empty.
TEST_P(Binding, InstallLocationFindsTheLibrary) {
  const LocationCase& c = GetParam();
  UseInstall(kDoubles + c.location);
  EXPECT_EQ(Init(), c.result);
  const std::vector<std::string> log = Log();
  if (c.result == 0) {
    ASSERT_EQ(log.size(), 3u);
    EXPECT_EQ(log[0], "setGuiLibraryPath " + kDoubles + c.guiPath);
    EXPECT_EQ(log[1], "mediaSourceAllocator");
    EXPECT_EQ(log[2], "initialize");
  } else {
    EXPECT_TRUE(log.empty());
  }
}

INSTANTIATE_TEST_SUITE_P(
    Locations, Binding,
    ::testing::Values(
        // A trailing separator: the location is the folder as it stands.
        LocationCase{"TrailingSeparator", "/full/", 0, "/full/"},
        // A file in the folder: its name is removed.
        LocationCase{"FileInFolder", "/full/CorvanaAtelier.exe", 0, "/full"},
        // The folder itself without a separator: its parent is searched,
        // which holds no library.
        LocationCase{"FolderWithoutSeparator", "/full", 99, ""},
        LocationCase{"NoLibrary", "/nowhere/CorvanaAtelier", 99, ""}),
    [](const ::testing::TestParamInfo<LocationCase>& info) { return std::string(info.param.name); });

// XDG_CONFIG_HOME points at the test's own folder, so that no configuration of the user running
// the tests can have a say in the answer. The record must keep all its 80 fill bytes: a failed
// Init reports through its return value alone.
TEST_F(ImporterEntry, NoInstallLocationAnswers99AndFillsNothing) {
  unsetenv("CORVANA_INSTALL_LOCATION");
  setenv("XDG_CONFIG_HOME", dir_.c_str(), 1);
  RawRecord info(80, 0xEE);
  EXPECT_EQ(host_->Call(Selector::Init, info.data()), 99);
  EXPECT_TRUE(info.BytesAre(0, 80, 0xEE));
  EXPECT_TRUE(Log().empty());
}

// The deleter is required, and its absence must be noticed before a hub is made, since that hub
// could not be given back. The library, already opened by then, stays loaded after the failed Init
// and is let go by Shutdown.
TEST_F(ImporterEntry, MissingDeleterAnswers99AndKeepsTheLibraryUntilShutdown) {
  const std::string library = kDoubles + "/no_deleter/libCorMedia.so";
  UseInstall(kDoubles + "/no_deleter/");
  RawRecord info(80, 0xEE);
  EXPECT_EQ(host_->Call(Selector::Init, info.data()), 99);
  EXPECT_TRUE(info.BytesAre(0, 80, 0xEE));
  EXPECT_EQ(Count("mediaSourceAllocator"), 0);  // no hub
  EXPECT_TRUE(Loaded(library));
  EXPECT_EQ(host_->Call(Selector::Shutdown), 0);
  // Sanitizer builds keep every library until the process ends (their
  // programs' dlclose does nothing), so only a plain build sees it go.
#if !defined(COR_SANITIZER_BUILD)
  EXPECT_FALSE(Loaded(library));
#endif
}

// Unlike the deleter, this function is optional. The log is the usual one without its first line,
// so the hub is still made and initialised.
TEST_F(ImporterEntry, MissingGuiPathFunctionIsNoFailure) {
  UseInstall(kDoubles + "/no_gui/");
  EXPECT_EQ(Init(), 0);
  EXPECT_EQ(Log(), (std::vector<std::string>{"mediaSourceAllocator", "initialize"}));
}

// A repeated Init passes the GUI path again, hence 2, but keeps the hub it has. A repeated
// Shutdown finds no hub and still answers 0. The deleter call and the destructor are logged apart,
// so both are checked to have happened once.
TEST_F(ImporterEntry, SecondInitialiseMakesNoSecondHubAndShutdownDeletesItOnce) {
  EXPECT_EQ(Init(), 0);
  EXPECT_EQ(Init(), 0);
  EXPECT_EQ(Count("setGuiLibraryPath " + kDoubles + "/full"), 2);
  EXPECT_EQ(Count("mediaSourceAllocator"), 1);
  EXPECT_EQ(Count("initialize"), 1);
  EXPECT_EQ(host_->Call(Selector::Shutdown), 0);
  EXPECT_EQ(host_->Call(Selector::Shutdown), 0);
  EXPECT_EQ(Count("mediaSourceDeleter"), 1);
  EXPECT_EQ(Count("~hub"), 1);
  // Initialised again after a shutdown: a new hub.
  EXPECT_EQ(Init(), 0);
  // The log still holds the allocation from the first Init, so 2 means one new hub.
  EXPECT_EQ(Count("mediaSourceAllocator"), 2);
}

TEST_F(ImporterEntry, ShutdownWithoutInitialiseAnswers0) {
  EXPECT_EQ(host_->Call(Selector::Shutdown), 0);
  EXPECT_TRUE(Log().empty());
}

// ---- initialise fills its record

class InitRecord : public ImporterEntry, public ::testing::WithParamInterface<int32_t> {};

// The fill byte 0xEE tells a field set to 0 from one left alone. The fields and the gaps checked
// here cover all 80 bytes between them, so a field written at a wrong offset shows up in one of
// the checks.
TEST_P(InitRecord, FieldsAtTheirOffsets) {
  const int32_t version = GetParam();
  // The interface version is an option of the host and SetUp has already started one with the
  // defaults, so that host is stopped before another is started.
  Stop();
  importer_host::HostOptions options;
  options.interfaceVersion = version;
  Start(options);
  RawRecord info(80, 0xEE);
  ASSERT_EQ(host_->Call(Selector::Init, info.data()), 0);
  EXPECT_EQ(info.Get<int32_t>(8), 1);    // can save
  EXPECT_EQ(info.Get<int32_t>(12), 1);   // can delete
  EXPECT_EQ(info.Get<int32_t>(36), 1);   // has setup
  // BytesAre takes a start and an end that is not included: 40 to 48 covers the two 32-bit fields
  // at 40 and 44.
  EXPECT_TRUE(info.BytesAre(40, 48, 0)); // don't cache, setup on double-click
  EXPECT_EQ(info.Get<int32_t>(48), 0);   // keep loaded
  EXPECT_EQ(info.Get<int32_t>(52), 100); // priority
  EXPECT_EQ(info.Get<int32_t>(64), 1);   // can calculate sizes
  EXPECT_EQ(info.Get<int32_t>(68), 1);   // can trim
  // The field at 72 is written from version 6 on. With version 5 its four bytes must keep the
  // fill, as a host of that version has not been promised a value there.
  if (version >= 6)
    EXPECT_EQ(info.Get<int32_t>(72), 1);  // avoid audio conform
  else
    EXPECT_TRUE(info.BytesAre(72, 76, 0xEE));
  // Nothing else of the record changes.
  EXPECT_TRUE(info.BytesAre(0, 8, 0xEE));
  EXPECT_TRUE(info.BytesAre(16, 36, 0xEE));
  EXPECT_TRUE(info.BytesAre(56, 64, 0xEE));
  EXPECT_TRUE(info.BytesAre(76, 80, 0xEE));
  EXPECT_TRUE(info.GuardIntact());
}

// One version below the limit of 6, the limit itself and one above it.
INSTANTIATE_TEST_SUITE_P(InterfaceVersions, InitRecord, ::testing::Values(5, 6, 7));

// ---- the export and the exception boundary

TEST_F(ImporterEntry, ExportsTheEntryPointAlone) {
  // Lists the dynamic symbols that the plugin defines itself, leaving out those it imports. The nm
  // tool must be on the machine for this test to pass.
  const knife::ProcessResult nm = knife::RunProcess({"nm", "-D", "--defined-only", IMPORTER_PLUGIN});
  ASSERT_TRUE(nm.Succeeded()) << nm.output;
  std::vector<std::string> ours;
  std::istringstream lines(nm.output);
  for (std::string line; std::getline(lines, line);) {
    // The symbol's name is the last word of a line, after its address and type letter. Should a
    // line hold no space, npos + 1 wraps to 0 and the whole line is taken.
    const std::string name = line.substr(line.find_last_of(' ') + 1);
    // The sanitizers' and the toolchain's own names begin with "__" or "_init"/"_fini".
    if (name.rfind("__", 0) == 0 || name == "_init" || name == "_fini") continue;
    ours.push_back(name);
  }
  // Comparing the whole list catches an extra export as well as a missing one.
  EXPECT_EQ(ours, std::vector<std::string>{"xImportEntry"}) << nm.output;
}

// The variable names the hub call that is to throw. The exception must come back as a number: 99
// from Init, OtherError from QuietFile. The hub outlives its failed initialize, because the later
// quiet call still reaches it.
TEST_F(ImporterEntry, ExceptionsNeverReachTheHost) {
  setenv("COR_HUB_DOUBLE_THROW", "initialize", 1);
  EXPECT_EQ(Init(), 99);
  setenv("COR_HUB_DOUBLE_THROW", "quiet", 1);
  ClipFileRef ref;
  ref.path = "/clips/a.corv";
  // A file reference travels through the host as a 64-bit number that holds the address of the
  // importer's ClipFileRef. The object must outlive the calls that use the number.
  uint64_t value = reinterpret_cast<uintptr_t>(&ref);
  EXPECT_EQ(host_->Call(Selector::QuietFile, &value), Code(Result::OtherError));
  // The logged line shows that the error came from the hub call itself and not from an earlier
  // return.
  EXPECT_EQ(Count("quiet /clips/a.corv"), 1);
}

// ---- the selector table

struct SelectorCase {
  int32_t selector;
  int32_t result;
};

void PrintTo(const SelectorCase& c, std::ostream* os) { *os << c.selector << " -> " << c.result; }

class SelectorTable : public ImporterEntry, public ::testing::WithParamInterface<SelectorCase> {};

// Both parameters are filled with 0xEE, which is no usable pointer. The table therefore suits
// selectors that answer without following their parameters; one that reads a handle or a path from
// them needs a test of its own.
TEST_P(SelectorTable, AnswersAndLeavesItsParametersAlone) {
  ASSERT_EQ(Init(), 0);
  RawRecord p1(256, 0xEE), p2(256, 0xEE);
  EXPECT_EQ(host_->Call(GetParam().selector, p1.data(), p2.data()), GetParam().result);
  EXPECT_TRUE(p1.BytesAre(0, 256, 0xEE) && p1.GuardIntact());
  EXPECT_TRUE(p2.BytesAre(0, 256, 0xEE) && p2.GuardIntact());
}

INSTANTIATE_TEST_SUITE_P(Selectors, SelectorTable,
                         ::testing::Values(SelectorCase{54, 3}, SelectorCase{100, 3}, SelectorCase{-1, 3},
                                           SelectorCase{2, 3}, SelectorCase{23, 0}, SelectorCase{24, 0},
                                           SelectorCase{43, 20}, SelectorCase{36, 101}),
                         [](const ::testing::TestParamInfo<SelectorCase>& info) {
                           // A test name cannot hold a minus sign, so -1 appears as 999. A real
                           // case for selector 999 would then clash with it.
                           return "Selector" + std::to_string(info.param.selector < 0 ? 999 : info.param.selector);
                         });

// A null parameter, the "no file" value and 0 are each answered with 0 without a hub call. The
// count is checked before the usable reference is sent, so a wrong early call cannot hide behind
// the right one.
TEST_F(ImporterEntry, QuietCallsTheHubOnlyForAUsableReference) {
  ASSERT_EQ(Init(), 0);
  ClipFileRef ref;
  ref.path = "/clips/b.corv";
  uint64_t none = kNoFileRef, zero = 0, usable = reinterpret_cast<uintptr_t>(&ref);
  EXPECT_EQ(host_->Call(Selector::QuietFile, nullptr), 0);
  EXPECT_EQ(host_->Call(Selector::QuietFile, &none), 0);
  EXPECT_EQ(host_->Call(Selector::QuietFile, &zero), 0);
  EXPECT_EQ(Count("quiet /clips/b.corv"), 0);
  EXPECT_EQ(host_->Call(Selector::QuietFile, &usable), 0);
  EXPECT_EQ(Count("quiet /clips/b.corv"), 1);
}

// The file reference and the private record are handled apart: without a record there is nothing
// to dispose, yet the file is still quieted.
TEST_F(ImporterEntry, CloseWithANullHandleStillQuiets) {
  ASSERT_EQ(Init(), 0);
  ClipFileRef ref;
  ref.path = "/clips/c.corv";
  uint64_t usable = reinterpret_cast<uintptr_t>(&ref);
  EXPECT_EQ(host_->Call(Selector::CloseFile, &usable, nullptr), 0);
  EXPECT_EQ(Count("quiet /clips/c.corv"), 1);
  EXPECT_EQ(host_->HandlesDisposed(), 0);
}

// Fills the private record by hand with what close relies on: the memory functions, the basic
// suite, four acquired suites and the file reference. Close must then give back each suite and the
// record's handle.
TEST_F(ImporterEntry, CloseReleasesTheSuitesAndDisposesTheRecord) {
  ASSERT_EQ(Init(), 0);
  ClipFileRef ref;
  ref.path = "/clips/d.corv";
  uint64_t usable = reinterpret_cast<uintptr_t>(&ref);
  Handle h = NewLocal();
  ClipLocalRec* rec = Local(h);
  // The pointer to the host's suites lies at byte 12 of the standard parameters and is read there
  // by offset, like the other host records.
  auto* suites = *reinterpret_cast<HostSuites* const*>(static_cast<char*>(host_->stdParams()) + 12);
  rec->memFuncs = suites->memFuncs;
  rec->basicSuite = suites->utilFuncs->getBasicSuite();
  rec->fileRef = &ref;
  const void* s = nullptr;
  ASSERT_EQ(rec->basicSuite->acquireSuite(kFrameCreatorSuite, kFrameCreatorSuiteVersion, &s), 0);
  rec->creatorSuite = static_cast<const FrameCreatorSuite*>(s);
  ASSERT_EQ(rec->basicSuite->acquireSuite(kFrameCacheSuite, kFrameCacheSuiteVersion, &s), 0);
  rec->cacheSuite = static_cast<const FrameCacheSuite*>(s);
  ASSERT_EQ(rec->basicSuite->acquireSuite(kFramePixelSuite, kFramePixelSuiteVersion, &s), 0);
  rec->pixelSuite = static_cast<const FramePixelSuite*>(s);
  ASSERT_EQ(rec->basicSuite->acquireSuite(kTimeSuite, kTimeSuiteVersion, &s), 0);
  rec->timeSuite = static_cast<const TimeSuite*>(s);
  // Taken after all the set-up, so the difference after the close is the private record alone.
  const int live = host_->HandlesLive();
  EXPECT_EQ(host_->Call(Selector::CloseFile, &usable, h), 0);
  for (const char* name : {kFrameCreatorSuite, kFrameCacheSuite, kFramePixelSuite, kTimeSuite})
    EXPECT_EQ(host_->Released(name), 1) << name;
  // This suite was not acquired here, so close must not release it: releases follow what the
  // record holds, not a fixed list.
  EXPECT_EQ(host_->Released(kFramePlanesSuite), 0);
  // Twice, against once for a close with a null handle: the same ClipFileRef is given both as the
  // host's reference and in the record's fileRef.
  EXPECT_EQ(Count("quiet /clips/d.corv"), 2);
  EXPECT_EQ(host_->HandlesLive(), live - 1);
  EXPECT_EQ(host_->BadDisposals(), 0);
}

// ---- selectors that answer from the clip header

class HeaderSelectors : public ImporterEntry {
 protected:
  // The base SetUp must come first, as the handle comes from its host. Init is not called, so
  // these selectors have to answer from the header without a hub. The basic suite and memory
  // functions are not set in the record, which the test of a close without a basic suite depends
  // on.
  void SetUp() override {
    ImporterEntry::SetUp();
    handle_ = NewLocal();
    rec_ = Local(handle_);
    const void* s = nullptr;
    auto* suites = *reinterpret_cast<HostSuites* const*>(static_cast<char*>(host_->stdParams()) + 12);
    ASSERT_EQ(suites->utilFuncs->getBasicSuite()->acquireSuite(kTimeSuite, kTimeSuiteVersion, &s), 0);
    rec_->timeSuite = static_cast<const TimeSuite*>(s);
    rec_->header.hasVideo = 1;
    rec_->header.videoSubtype = kSubtypeRle;
    rec_->header.width = 64;
    rec_->header.height = 32;
    rec_->header.frameCount = 10;
    rec_->header.ticksPerFrame = ImporterHost::TicksPerFrame(kRate2997);
  }
  Handle handle_ = nullptr;
  ClipLocalRec* rec_ = nullptr;
};

struct AnalysisCase {
  int32_t subtype;
  int32_t bufferSize;
  // The whole text expected in the buffer, already cut to fit: a size of 8 leaves room for the 7
  // characters "RLE Com" and the terminator, a size of 1 for the terminator alone.
  const char* text;
};

void PrintTo(const AnalysisCase& c, std::ostream* os) { *os << '"' << c.text << "\" in " << c.bufferSize; }

class Analysis : public HeaderSelectors, public ::testing::WithParamInterface<AnalysisCase> {};

// The record carries the handle at 0, the buffer's size at 16 and its address at 20. The buffer is
// made exactly as large as the record says, so writing one byte too many lands in its guard.
TEST_P(Analysis, TextFitsTheBuffer) {
  rec_->header.videoSubtype = GetParam().subtype;
  RawRecord text(static_cast<std::size_t>(GetParam().bufferSize), 0xEE);
  RawRecord analysis(28);
  analysis.Set<Handle>(0, handle_);
  analysis.Set<int32_t>(16, GetParam().bufferSize);
  analysis.Set<char*>(20, reinterpret_cast<char*>(text.bytes()));
  EXPECT_EQ(host_->Call(Selector::AnalysisText, nullptr, analysis.data()), 0);
  EXPECT_EQ(text.Text(0, text.size()), GetParam().text);
  // The terminator must follow the text directly, at index 7 for the buffer of 8 and at index 0
  // for the buffer of 1.
  EXPECT_EQ(text.bytes()[std::strlen(GetParam().text)], 0);
  EXPECT_TRUE(text.GuardIntact());
}

INSTANTIATE_TEST_SUITE_P(Subtypes, Analysis,
                         ::testing::Values(AnalysisCase{kSubtypeRle, 256, "RLE Compressed 8-bit RGB"},
                                           AnalysisCase{kSubtypeRaw, 256, "Uncompressed 8-bit RGB"},
                                           AnalysisCase{kSubtype10BitYuv, 256, "Uncompressed 10-bit YUV (v410)"},
                                           AnalysisCase{kSubtypeRle, 8, "RLE Com"},
                                           AnalysisCase{kSubtypeRle, 1, ""}),
                         [](const ::testing::TestParamInfo<AnalysisCase>& info) {
                           return "Case" + std::to_string(info.index);
                         });

// A null buffer turns the call into a question: the size needed comes back at offset 16, here 10
// frames times 8 bytes, or 80. The caller can then allocate and call again.
TEST_F(HeaderSelectors, DataRateWithoutABufferAsksForEightBytesAFrame) {
  RawRecord rate(32, 0xEE);
  rate.Set<Handle>(0, handle_);
  rate.Set<char*>(20, nullptr);
  EXPECT_EQ(host_->Call(Selector::DataRateAnalysis, nullptr, rate.data()), 0);
  EXPECT_EQ(rate.Get<int32_t>(16), 10 * 8);
}

// The clip has 10 frames but the buffer takes 28 bytes, so 28 / 8 gives three whole entries and
// the last 4 bytes keep their fill. The smaller of the two counts has to end the loop.
TEST_F(HeaderSelectors, DataRateWritesOnlyWhatTheBufferHolds) {
  RawRecord entries(3 * 8 + 4, 0xEE);  // three entries and half of a fourth
  RawRecord rate(32, 0xEE);
  rate.Set<Handle>(0, handle_);
  rate.Set<int32_t>(16, static_cast<int32_t>(entries.size()));
  rate.Set<char*>(20, reinterpret_cast<char*>(entries.bytes()));
  EXPECT_EQ(host_->Call(Selector::DataRateAnalysis, nullptr, rate.data()), 0);
  for (int i = 0; i < 3; ++i) {
    // The first word of an entry is the sample size with its top bit set; the second is the
    // frame's size, 4 * 64 * 32 = 8192 bytes.
    EXPECT_EQ(entries.Get<uint32_t>(i * 8), 1001u | 0x80000000u);
    EXPECT_EQ(entries.Get<int32_t>(i * 8 + 4), 4 * 64 * 32);
  }
  EXPECT_TRUE(entries.BytesAre(24, 28, 0xEE));
  EXPECT_TRUE(entries.GuardIntact());
  EXPECT_EQ(rate.Get<int32_t>(28), 0);
}

struct RateCase {
  int32_t rateCode;
  // As 0 selects the rate code's own value, a header whose ticks are really 0 cannot be expressed
  // in this table.
  int64_t ticksPerFrame;  // 0: the rate code's
  uint32_t sampleSize;
};

void PrintTo(const RateCase& c, std::ostream* os) {
  *os << "code " << c.rateCode << ", ticks " << c.ticksPerFrame << " -> " << c.sampleSize;
}

class DataRate : public HeaderSelectors, public ::testing::WithParamInterface<RateCase> {};

// The sample size is worked out from the header's ticks per frame: 1001 for 29.97, 59.94 and
// 23.976, and 1 for 25 frames a second. Ticks that match no rate, such as 12345 or -1, give 0; the
// call still succeeds and the top bit is still set.
TEST_P(DataRate, EntriesCarryTheSampleSize) {
  const RateCase& c = GetParam();
  rec_->header.ticksPerFrame = c.ticksPerFrame ? c.ticksPerFrame : ImporterHost::TicksPerFrame(c.rateCode);
  RawRecord entries(10 * 8, 0xEE);
  RawRecord rate(32, 0xEE);
  rate.Set<Handle>(0, handle_);
  rate.Set<int32_t>(16, 80);
  rate.Set<char*>(20, reinterpret_cast<char*>(entries.bytes()));
  EXPECT_EQ(host_->Call(Selector::DataRateAnalysis, nullptr, rate.data()), 0);
  for (int i = 0; i < 10; ++i) {
    EXPECT_EQ(entries.Get<uint32_t>(i * 8), c.sampleSize | 0x80000000u) << i;
    EXPECT_EQ(entries.Get<int32_t>(i * 8 + 4), 4 * 64 * 32) << i;
  }
  EXPECT_TRUE(entries.GuardIntact());
}

INSTANTIATE_TEST_SUITE_P(Rates, DataRate,
                         ::testing::Values(RateCase{kRate2997, 0, 1001}, RateCase{kRate5994, 0, 1001},
                                           RateCase{kRate23976, 0, 1001},
                                           RateCase{0, ImporterHost::kTicksPerSecond / 25, 1},
                                           RateCase{0, 12345, 0}, RateCase{0, -1, 0}),
                         [](const ::testing::TestParamInfo<RateCase>& info) {
                           return "Case" + std::to_string(info.index);
                         });

// The host asks by index, at offset 20. Index 0 gives the clip's own size and index 1 answers 5,
// which ends the list and leaves the width and height fields as they were.
TEST_F(HeaderSelectors, PreferredFrameSize) {
  RawRecord size(32, 0xEE);
  size.Set<Handle>(0, handle_);
  size.Set<int32_t>(20, 0);
  EXPECT_EQ(host_->Call(Selector::PreferredFrameSize, size.data()), 0);
  EXPECT_EQ(size.Get<int32_t>(24), 64);
  EXPECT_EQ(size.Get<int32_t>(28), 32);
  RawRecord next(32, 0xEE);
  next.Set<Handle>(0, handle_);
  next.Set<int32_t>(20, 1);
  EXPECT_EQ(host_->Call(Selector::PreferredFrameSize, next.data()), 5);
  EXPECT_TRUE(next.BytesAre(24, 32, 0xEE));
}

// Header fields may be full to the last byte with no terminator, so each copy must stop one short
// and end with 0. The 40 bytes of 'A' become 39, with the 0 at 108 + 39 = 147; the 18 of 'T'
// become 17, with the 0 at 42 + 17 = 59.
TEST_F(HeaderSelectors, TimeInformationIsCopiedBoundedAndTerminated) {
  ClipHeader& h = rec_->header;
  std::memset(h.alternateReelName, 'A', sizeof(h.alternateReelName));  // 40, no terminator
  std::memset(h.logComment, 'L', sizeof(h.logComment));                // 256, no terminator
  std::memcpy(h.recordedTimeCode, "01:02:03:04", 12);
  std::memset(h.alternateTimeCode, 'T', sizeof(h.alternateTimeCode));  // 18, no terminator
  std::memcpy(h.recordedReelName, "reel 7", 7);
  RawRecord info(404, 0xEE);
  info.Set<Handle>(0, handle_);
  EXPECT_EQ(host_->Call(Selector::GetTimeInfo, nullptr, info.data()), 0);
  EXPECT_EQ(info.Text(16, 18), "01:02:03:04");
  EXPECT_EQ(info.Text(42, 18), std::string(17, 'T'));
  EXPECT_EQ(info.bytes()[59], 0);
  EXPECT_EQ(info.Text(68, 40), "reel 7");
  EXPECT_EQ(info.Text(108, 40), std::string(39, 'A'));
  EXPECT_EQ(info.bytes()[147], 0);
  EXPECT_EQ(info.Text(148, 256), std::string(255, 'L'));
  EXPECT_EQ(info.bytes()[403], 0);
  // The ranges between the copied fields must keep their fill. They begin where a field ends, as
  // in 16 + 18 = 34 and 42 + 18 = 60.
  EXPECT_TRUE(info.BytesAre(8, 16, 0xEE));
  EXPECT_TRUE(info.BytesAre(34, 42, 0xEE));
  EXPECT_TRUE(info.BytesAre(60, 68, 0xEE));
  EXPECT_TRUE(info.GuardIntact());

  // Set copies the other way, into the header in memory.
  RawRecord set(404, 0);
  set.Set<Handle>(0, handle_);
  std::memcpy(set.bytes() + 68, "new reel", 9);
  // Fills the comment to the very end of the 404-byte record without a terminator, so a copy that
  // looks for one would read past the record.
  std::memset(set.bytes() + 148, 'C', 256);
  EXPECT_EQ(host_->Call(Selector::SetTimeInfo, nullptr, set.data()), 0);
  EXPECT_STREQ(h.recordedReelName, "new reel");
  EXPECT_EQ(std::string(h.logComment), std::string(255, 'C'));
  // The record's time code is all zero, and that empty text replaces the "01:02:03:04" set above:
  // Set copies empty fields too.
  EXPECT_EQ(h.recordedTimeCode[0], 0);
}

// A zeroed record has a null handle at offset 0. It is 404 bytes long, the largest of these
// records, so one buffer serves them all. The error codes differ by selector and are part of what
// is checked.
TEST_F(HeaderSelectors, WithoutAPrivateRecordTheyAnswerFailure) {
  RawRecord rec(404, 0);
  EXPECT_EQ(host_->Call(Selector::DataRateAnalysis, nullptr, rec.data()), Code(Result::NoContent));
  EXPECT_EQ(host_->Call(Selector::AnalysisText, nullptr, rec.data()), Code(Result::NoContent));
  EXPECT_EQ(host_->Call(Selector::GetTimeInfo, nullptr, rec.data()), Code(Result::NoContent));
  EXPECT_EQ(host_->Call(Selector::PreferredFrameSize, rec.data()), Code(Result::OtherError));
  // The size of a file on disk (duration 0) with no file named: a bad file.
  EXPECT_EQ(host_->Call(Selector::CalcSize, rec.data(), nullptr), Code(Result::FileRefused));
  EXPECT_EQ(host_->Call(Selector::DataRateAnalysis, nullptr, nullptr), Code(Result::NoContent));
}

// ---- calculate size

struct SizeCase {
  bool video, audio;
  int32_t channelType;
  // For channel type 9 the formula counts -1, so the audio part lowers the total.
  int64_t channels;  // as the formula counts them
};

void PrintTo(const SizeCase& c, std::ostream* os) {
  *os << (c.video ? "video " : "") << (c.audio ? "audio " : "") << "channel type " << c.channelType;
}

class CalcSize : public HeaderSelectors, public ::testing::WithParamInterface<SizeCase> {};

// The duration is 30030000 / 1001 = 30000 frames of 117964804 bytes each, far beyond 32 bits. The
// product is formed before the division, so both need 64-bit arithmetic.
TEST_P(CalcSize, FollowsTheFormulaIn64Bits) {
  const SizeCase& c = GetParam();
  ClipHeader& h = rec_->header;
  h.hasVideo = c.video;
  h.hasAudio = c.audio;
  h.width = 7680;
  h.height = 3840;
  h.audioChannelType = c.channelType;
  h.audioSampleRate = 48000.0;
  const int32_t duration = 30030000, rateBase = 30000, scale = 1001;
  RawRecord size(40, 0xEE);
  size.Set<Handle>(0, handle_);
  size.Set<int32_t>(20, duration);
  size.Set<int32_t>(32, rateBase);
  size.Set<int32_t>(36, scale);
  RawRecord access(28);
  EXPECT_EQ(host_->Call(Selector::CalcSize, size.data(), access.data()), 0);
  int64_t expected = 602;
  if (c.video) expected += (int64_t{4} * 7680 * 3840 + 4) * duration / scale;
  if (c.audio) {
    // With video the duration is in video units: 30030000 * 48000 / 30000 = 48048000 samples.
    // Without video it already counts samples and is used as it is.
    const int64_t samples = c.video ? static_cast<int64_t>(double(duration) * 48000.0 / rateBase) : duration;
    expected += 4 * c.channels * samples;
  }
  EXPECT_EQ(size.Get<int64_t>(24), expected);
  if (c.video) {
    EXPECT_GT(expected, int64_t{INT32_MAX});
  }
}

INSTANTIATE_TEST_SUITE_P(Channels, CalcSize,
                         ::testing::Values(SizeCase{true, true, 1, 1}, SizeCase{true, true, 2, 2},
                                           SizeCase{true, true, 3, 6}, SizeCase{true, true, 9, -1},
                                           SizeCase{false, true, 2, 2}, SizeCase{true, false, 2, 0}),
                         [](const ::testing::TestParamInfo<SizeCase>& info) {
                           return "Case" + std::to_string(info.index);
                         });

// Duration 0 asks for the whole file, so the answer comes from the disk and not from the formula.
// The path is found through the ClipFileRef whose address lies at offset 20 of the access record.
TEST_F(HeaderSelectors, CalcSizeOfTheWholeFileIsItsSizeOnDisk) {
  ClipFileRef ref;
  ref.path = File("clip.corv", std::string(12345, 'x'));
  RawRecord size(40, 0xEE);
  size.Set<Handle>(0, handle_);
  size.Set<int32_t>(20, 0);
  RawRecord access(28);
  access.Set<uint64_t>(20, reinterpret_cast<uintptr_t>(&ref));
  EXPECT_EQ(host_->Call(Selector::CalcSize, size.data(), access.data()), 0);
  EXPECT_EQ(size.Get<int64_t>(24), 12345);
  ref.path = (dir_ / "missing.corv").string();
  // A new record, because the first already holds an answer at 24 and could not show that the
  // failed call writes nothing there.
  RawRecord again(40, 0xEE);
  again.Set<Handle>(0, handle_);
  again.Set<int32_t>(20, 0);
  // A file gone is a bad file, as at open; never the memory error.
  EXPECT_EQ(host_->Call(Selector::CalcSize, again.data(), access.data()), Code(Result::FileRefused));
  EXPECT_TRUE(again.BytesAre(24, 32, 0xEE));
}

// The zeroed record leaves the scale at 36 as 0 while the duration is 100 and the header has
// video, so the formula would divide by zero. The call has to refuse before that.
TEST_F(HeaderSelectors, CalcSizeWithoutAVideoScaleAnswersTheOtherError) {
  RawRecord size(40, 0);
  size.Set<Handle>(0, handle_);
  size.Set<int32_t>(20, 100);
  RawRecord access(28);
  EXPECT_EQ(host_->Call(Selector::CalcSize, size.data(), access.data()), Code(Result::OtherError));
}

// ---- save, copy and delete on real files

TEST_F(HeaderSelectors, SaveMovesOrCopiesWithoutReplacing) {
  const std::string a = File("a.corv", "first"), b = File("b.corv", "second");
  const std::u16string a16 = importer_host::Utf16(a), b16 = importer_host::Utf16(b);
  const std::string c = (dir_ / "c.corv").string(), d = (dir_ / "d.corv").string();
  const std::u16string c16 = importer_host::Utf16(c), d16 = importer_host::Utf16(d);
  // The record holds bare pointers into the two strings, at 16 for the source and 24 for the
  // destination, so they must live until the call returns. The byte at 32 chooses between move and
  // copy.
  auto save = [&](const std::u16string& from, const std::u16string& to, bool move) {
    RawRecord rec(sizeof(SaveFileRec));
    rec.Set<const char16_t*>(16, from.c_str());
    rec.Set<const char16_t*>(24, to.c_str());
    rec.Set<uint8_t>(32, move ? 1 : 0);
    return host_->Call(Selector::SaveFile, rec.data());
  };
  EXPECT_EQ(save(a16, b16, true), 14);  // a move onto an existing file
  EXPECT_EQ(Read(a), "first");
  EXPECT_EQ(Read(b), "second");
  EXPECT_EQ(save(a16, b16, false), 14);  // a copy onto an existing file
  EXPECT_EQ(Read(b), "second");
  EXPECT_EQ(save(a16, c16, false), 0);
  EXPECT_EQ(Read(c), "first");
  EXPECT_EQ(Read(a), "first");
  EXPECT_EQ(save(a16, d16, true), 0);
  EXPECT_EQ(Read(d), "first");
  EXPECT_FALSE(fs::exists(a));
  EXPECT_EQ(save(a16, d16, false), 14);  // the source is gone
  // No copy left anything aside.
  int files = 0;
  for (const auto& e : fs::directory_iterator(dir_)) files += e.path().filename() != "hub.log" ? 1 : 0;
  // The three are b.corv, c.corv and d.corv; a.corv went with the move. A temporary file left by a
  // copy would make it four.
  EXPECT_EQ(files, 3);
}

// A rename cannot cross file systems, so the importer has to copy and then delete the source. The
// source may go only once the copy has succeeded: in the refused second move b.corv must still be
// there.
TEST_F(HeaderSelectors, MoveAcrossFileSystemsCopiesThenRemoves) {
  const fs::path other = "/dev/shm";
  struct stat here {}, there {};
  if (stat(dir_.c_str(), &here) != 0 || stat(other.c_str(), &there) != 0 || here.st_dev == there.st_dev)
    GTEST_SKIP() << "no second file system at " << other;
  const std::string a = File("a.corv", "across"), b = File("b.corv", "kept");
  const std::string dest = (other / ("importer_entry_" + std::to_string(getpid()) + ".corv")).string();
  const std::u16string a16 = importer_host::Utf16(a), b16 = importer_host::Utf16(b), dest16 = importer_host::Utf16(dest);
  auto move = [&](const std::u16string& from, const std::u16string& to) {
    RawRecord rec(sizeof(SaveFileRec));
    rec.Set<const char16_t*>(16, from.c_str());
    rec.Set<const char16_t*>(24, to.c_str());
    rec.Set<uint8_t>(32, 1);
    return host_->Call(Selector::SaveFile, rec.data());
  };
  EXPECT_EQ(move(a16, dest16), 0);
  EXPECT_EQ(Read(dest), "across");
  EXPECT_FALSE(fs::exists(a));
  EXPECT_EQ(move(b16, dest16), 14);  // onto the file now there
  EXPECT_EQ(Read(b), "kept");
  EXPECT_EQ(Read(dest), "across");
  // The destination lies outside dir_, so TearDown does not remove it.
  fs::remove(dest);
}

TEST_F(HeaderSelectors, DeleteAnswers15ForAMissingFile) {
  const std::string a = File("a.corv", "x");
  const std::u16string a16 = importer_host::Utf16(a);
  RawRecord rec(12);
  rec.Set<const char16_t*>(4, a16.c_str());
  EXPECT_EQ(host_->Call(Selector::DeleteFile, rec.data()), 0);
  EXPECT_FALSE(fs::exists(a));
  EXPECT_EQ(host_->Call(Selector::DeleteFile, rec.data()), 15);
  const std::u16string dir16 = importer_host::Utf16(dir_.string());
  rec.Set<const char16_t*>(4, dir16.c_str());
  // A folder is refused with the same 15 as a missing file. The check has to be the importer's
  // own: a.corv is already gone from the folder, and the C library's remove() would take an empty
  // one.
  EXPECT_EQ(host_->Call(Selector::DeleteFile, rec.data()), 15);
  EXPECT_TRUE(fs::exists(dir_));
}

TEST_F(HeaderSelectors, PathsOutsideAsciiReachTheRightFile) {
  const std::string a = File("clip-\xc3\xa9-\xe4\xb8\xad.corv", "x");  // "é" and a CJK character
  const std::u16string a16 = importer_host::Utf16(a);
  // Checks the helper first, so that a failure below can be put down to the importer. The nine
  // UTF-16 units are "-", "é", "-", the CJK character and ".corv": the two and three UTF-8 bytes
  // have become one unit each.
  ASSERT_EQ(a16.substr(a16.size() - 9), u"-\u00e9-\u4e2d.corv");
  RawRecord rec(12);
  rec.Set<const char16_t*>(4, a16.c_str());
  EXPECT_EQ(host_->Call(Selector::DeleteFile, rec.data()), 0);
  EXPECT_FALSE(fs::exists(a));
}

// The time suite was acquired in SetUp, but releasing goes through the basic suite, which this
// record lacks. Close then answers 0, releases nothing and leaves the handle alive.
TEST_F(HeaderSelectors, CloseWithoutABasicSuiteLeavesTheRecordToTheHost) {
  ASSERT_EQ(Init(), 0);
  uint64_t none = kNoFileRef;
  const int live = host_->HandlesLive();
  EXPECT_EQ(host_->Call(Selector::CloseFile, &none, handle_), 0);
  EXPECT_EQ(host_->HandlesLive(), live);
  EXPECT_EQ(host_->Released(kTimeSuite), 0);
}

TEST_F(HeaderSelectors, CopyOfTheWholeClipOnly) {
  // With audio in the clip, a request without it asks for less than the whole, which the second
  // refusal below needs.
  rec_->header.hasAudio = 1;
  const std::string source = File("src.corv", "camera bytes");
  const std::string dest = (dir_ / "copy.corv").string();
  const std::u16string source16 = importer_host::Utf16(source), dest16 = importer_host::Utf16(dest);
  RawRecord access(28);
  access.Set<const char16_t*>(12, source16.c_str());
  // The clip's full length is 10 frames times the scale of 1001 at offset 44, or 10010. One unit
  // less, 10009, is already a part of the clip and is refused, and a refused call must not create
  // the destination.
  auto copy = [&](int32_t duration, int32_t audio, int32_t video) {
    RawRecord rec(64);
    rec.Set<Handle>(0, handle_);
    rec.Set<int32_t>(20, duration);
    rec.Set<int32_t>(24, audio);
    rec.Set<int32_t>(28, video);
    rec.Set<const char16_t*>(32, dest16.c_str());
    rec.Set<int32_t>(44, 1001);
    return host_->Call(Selector::TrimFile, access.data(), rec.data());
  };
  // A part of the clip, or the clip without its audio, cannot be trimmed
  // as asked: imCantTrim, as the trim check answers.
  EXPECT_EQ(copy(10 * 1001 - 1, 1, 1), Code(Result::CantTrim));
  EXPECT_EQ(copy(10 * 1001, 0, 1), Code(Result::CantTrim));
  EXPECT_FALSE(fs::exists(dest));
  EXPECT_EQ(copy(10 * 1001, 1, 1), 0);
  EXPECT_EQ(Read(dest), "camera bytes");
  EXPECT_EQ(copy(10 * 1001, 1, 1), 22);  // never onto an existing file
}

}  // namespace

// ---- open and settings against the stand-in hub

namespace {

// Opens a host path; the open selector's answer.
int32_t Open(ImporterHost& host, const std::u16string& path, Handle& privateData, uint64_t& ref) {
  RawRecord open(56);
  open.Set<int32_t>(8, kFileTypeVideo);
  open.Set<const char16_t*>(12, path.c_str());
  open.Set<uint64_t>(20, ref);
  open.Set<Handle>(36, privateData);
  const int32_t result = host.Call(Selector::OpenFile, &ref, open.data());
  privateData = open.Get<Handle>(36);
  return result;
}

}  // namespace

// The long-path prefix goes only when it is there: cutting four characters
// from every path made a plain one open another file.
TEST_F(ImporterEntry, OpenDropsTheLongPathPrefixOnlyWhenPresent) {
  ASSERT_EQ(Init(), 0);
  for (const std::string& prefix : {std::string(), std::string("\\\\?\\")}) {
    Handle h = nullptr;
    uint64_t ref = kNoFileRef;
    EXPECT_EQ(Open(*host_, importer_host::Utf16(prefix + "/clips/\xc3\xa9t\xc3\xa9.corv"), h, ref), 0) << prefix;
    // Must stop the test here, as the next line follows the number as a pointer.
    ASSERT_NE(ref, kNoFileRef);
    EXPECT_EQ(reinterpret_cast<ClipFileRef*>(static_cast<uintptr_t>(ref))->path, "/clips/\xc3\xa9t\xc3\xa9.corv");
  }
  // Both rounds have to reach the hub with the same UTF-8 path.
  EXPECT_EQ(Count("prepare /clips/\xc3\xa9t\xc3\xa9.corv"), 2);
}

// The settings selector removes a share file an earlier dialog left before
// it asks for the dialog: a dialog that writes nothing (Cancel, or ended at
// the time-out) then changes nothing.
TEST_F(ImporterEntry, SettingsNeverReadAnAnswerLeftBehind) {
  setenv("HOME", dir_.c_str(), 1);
  fs::create_directories(dir_ / "corvana");
  const std::string share = (dir_ / "corvana" / "plugin.share").string();
  // A complete, well-formed answer, so that nothing but its removal keeps the importer from
  // applying it. Were it read, updateSettings would appear in the log.
  std::ofstream(share) << R"({"Response": {"enable_stabilization": 0, "enable_directional": 0,
    "enable_dynamic_stitching": 0, "enable_image_fusion": 0, "enable_drone_flag": 0,
    "projection_layout": 64, "accessory": 1, "dewarp_type": 0}})";
  ASSERT_EQ(Init(), 0);
  Handle h = nullptr;
  uint64_t ref = kNoFileRef;
  ASSERT_EQ(Open(*host_, u"/clips/e.corv", h, ref), 0);
  RawRecord access(28);
  access.Set<uint64_t>(20, ref);
  std::vector<char> block(32, 0);
  // The record holds the address of the settings block at 0 and its size, 32, at 8.
  RawRecord prefs(12);
  prefs.Set<char*>(0, block.data());
  prefs.Set<int32_t>(8, 32);
  EXPECT_EQ(host_->Call(Selector::GetPrefs, access.data(), prefs.data()), 0);
  // The logged line shows that the importer looks for the share file below HOME and passes its
  // path to the dialog. The double writes no answer there, which plays the part of a cancelled
  // dialog.
  EXPECT_EQ(Count("showSettingsDialog /clips/e.corv " + share), 1);
  EXPECT_FALSE(fs::exists(share));
  EXPECT_EQ(Count("updateSettings /clips/e.corv"), 0);
  // The counter fills the last 8 of the block's 32 bytes. It goes from 0 to 1 although the dialog
  // changed no setting.
  int64_t counter = 0;
  std::memcpy(&counter, block.data() + 24, 8);
  EXPECT_EQ(counter, 1);
}
