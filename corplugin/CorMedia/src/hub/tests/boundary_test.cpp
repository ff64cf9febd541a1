// The library's boundary, through the built libCorMedia.so: what it exports,
// the hub's slots and records, the C functions, and the client program.
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QStringList>
#include <cstddef>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <set>
#include <sstream>

#include "CorMedia/MediaSourceHub.h"
#include "knifebase/Process.h"
#include "llog_testing/log_capture.h"

namespace fs = std::filesystem;

namespace {

// getline drops the line ends and adds no entry after a final one: "a\nb\n" gives {"a", "b"},
// while a blank line in the middle stays as an empty entry. The client test that compares the
// whole output relies on this.
std::vector<std::string> Lines(const std::string& text) {
  std::vector<std::string> out;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) out.push_back(line);
  return out;
}

// The defined dynamic symbols of the library, demangled.
std::vector<std::string> DefinedSymbols() {
  // The dynamic table is what a loading program can bind to. --defined-only leaves out the symbols
  // the library itself imports, and -C demangles, so that the tests can compare C++ names as text.
  const knife::ProcessResult r = knife::RunProcess({"nm", "-D", "--defined-only", "-C", CORMEDIA_LIBRARY});
  // A gtest ASSERT needs a function returning void, so a failing nm is recorded here and the
  // parsing goes on.
  EXPECT_TRUE(r.Succeeded());
  std::vector<std::string> names;
  for (const std::string& line : Lines(r.output)) {
    // "<address> <kind> <name>"
    const std::size_t first = line.find(' ');
    // The npos is handed on as it is: npos + 1 would wrap to 0 and search the line from its start
    // again.
    const std::size_t second = first == std::string::npos ? first : line.find(' ', first + 1);
    // Everything after the second blank is kept, because demangled names hold blanks themselves:
    // "0000000000001234 V typeinfo for SourceHub" gives "typeinfo for SourceHub".
    if (second != std::string::npos) names.push_back(line.substr(second + 1));
  }
  return names;
}

// Searching backwards from position 0 can match only at the start, so the rest of the string is
// not scanned.
bool StartsWith(const std::string& s, const char* prefix) { return s.rfind(prefix, 0) == 0; }

// The table index of a virtual operation (Itanium ABI: a pointer to a
// virtual member holds 1 + its byte offset in the table).
template <typename Member>
std::ptrdiff_t TableIndex(Member member) {
  // The two words of a member pointer in this ABI: the function part and the adjustment of the
  // object pointer.
  struct {
    std::ptrdiff_t ptr, adj;
  } raw;
  // Stops the build where member pointers have another size, since the copy below would then read
  // the wrong bytes.
  static_assert(sizeof(member) == sizeof(raw));
  std::memcpy(&raw, &member, sizeof raw);
  // With 8-byte pointers, the entry at byte offset 16 is held as 17, and (17 - 1) / 8 gives index
  // 2. This has a meaning for virtual members only.
  return (raw.ptr - 1) / std::ptrdiff_t(sizeof(void*));
}

// HOME set for one scope.
class ScopedHome {
 public:
  explicit ScopedHome(const std::string& home) {
    // Copied into a string at once, because the text getenv returns may not survive the setenv
    // that follows.
    if (const char* old = std::getenv("HOME")) saved_ = old;
    // The environment belongs to the whole process, so the library loaded into this test sees the
    // new folder too. Two such scopes must nest and not overlap across threads.
    setenv("HOME", home.c_str(), 1);
  }
  ~ScopedHome() { setenv("HOME", saved_.c_str(), 1); }

 private:
  std::string saved_;
};

// The process id keeps test runs going on at the same time apart. Leftovers under the same name
// are deleted first, so the folder starts empty; the caller removes it at the end.
fs::path Scratch(const std::string& name) {
  const fs::path dir = fs::temp_directory_path() / ("cormedia_boundary_" + name + "_" + std::to_string(::getpid()));
  fs::remove_all(dir);
  fs::create_directories(dir);
  return dir;
}

}  // namespace

// Works in both directions: each defined symbol must be on the allowed list, and the flags and the
// set then show that the needed names are really there. A library exporting nothing would pass the
// loop alone.
TEST(CorMediaExports, OnlyTheHubTheCFunctionsAndTheDataWord) {
  const std::vector<std::string> names = DefinedSymbols();
  std::set<std::string> cNames;
  bool constructor = false, mediaInfo = false;
  for (const std::string& n : names) {
    if (n == "mediaSourceAllocator" || n == "mediaSourceDeleter" || n == "setGuiLibraryPath" ||
        n == "NvOptimusEnablementCuda") {
      cNames.insert(n);
      continue;
    }
    constructor |= StartsWith(n, "MediaSourceHub::MediaSourceHub()");
    // The open parenthesis ends the method name, as demangled functions carry their parameter
    // list; a longer name with the same beginning does not count.
    mediaInfo |= StartsWith(n, "MediaSourceHub::getMediaInfo(");
    // The colons in the prefixes matter: a member of MediaSourceHubImpl does not start with
    // "MediaSourceHub::", so exporting one fails here.
    const bool hub = StartsWith(n, "MediaSourceHub::") || StartsWith(n, "SourceHub::") ||
                     n == "typeinfo for MediaSourceHub" || n == "typeinfo name for MediaSourceHub" ||
                     n == "vtable for MediaSourceHub" || n == "typeinfo for SourceHub" ||
                     n == "typeinfo name for SourceHub" || n == "vtable for SourceHub";
    EXPECT_TRUE(hub) << "exported: " << n;
    // The prefix test looks at the start of the name only. Searching the whole text also catches a
    // hub member whose parameters mention an inner type, such as one taking a cormedia::FrameTime.
    for (const char* foreign : {"llog", "knife", "cv::", "orxrender", "Oryol", "LogMessage", "LogFile", "cormedia::"})
      EXPECT_EQ(n.find(foreign), std::string::npos) << "exported: " << n;
  }
  // A set counts a name once, so four entries mean that each of the four C names was found.
  EXPECT_EQ(cNames.size(), 4u);
  EXPECT_TRUE(constructor);
  EXPECT_TRUE(mediaInfo);
  EXPECT_EQ(NvOptimusEnablementCuda, 1);
}

TEST(CorMediaExports, TheLibrarySitsInThePluginFolderAndFindsItsNeighbours) {
  EXPECT_EQ(fs::path(CORMEDIA_LIBRARY).parent_path(), fs::path(CORMEDIA_PLUGIN_DIR));
  const knife::ProcessResult r = knife::RunProcess({"readelf", "-d", CORMEDIA_LIBRARY});
  ASSERT_TRUE(r.Succeeded());
  // The loader replaces $ORIGIN by the folder of the library itself, so its neighbours are found
  // wherever the plugin folder is put. The brackets enclose the whole run path, so a second folder
  // in it would fail the check.
  EXPECT_NE(r.output.find("[$ORIGIN]"), std::string::npos) << r.output;
}

// A program built against the header calls these operations by their position in the table. Moving
// or inserting one still compiles and links, but an already built caller would then reach the
// wrong operation.
TEST(CorMediaHub, OperationsSitInTheirSlots) {
  // The destructor takes the first two entries (complete and deleting).
  const std::ptrdiff_t first = 2;
  // The order of this list is the expected order of the table, so a new operation belongs at the
  // end here and in the class.
  const std::ptrdiff_t indices[] = {
      TableIndex(&SourceHub::initialize),         TableIndex(&SourceHub::prepare),
      TableIndex(&SourceHub::finalize),           TableIndex(&SourceHub::quiet),
      TableIndex(&SourceHub::remove),             TableIndex(&SourceHub::width),
      TableIndex(&SourceHub::height),             TableIndex(&SourceHub::framerate),
      TableIndex(&SourceHub::framerateVal),       TableIndex(&SourceHub::durationS),
      TableIndex(&SourceHub::totalVideoFrames),   TableIndex(&SourceHub::getMediaAttributes),
      TableIndex(&SourceHub::updateSettings),     TableIndex(&SourceHub::showSettingsDialog),
      TableIndex(&SourceHub::shouldShowSettingsDialog), TableIndex(&SourceHub::hasVideo),
      TableIndex(&SourceHub::sampleRate),         TableIndex(&SourceHub::channels),
      TableIndex(&SourceHub::numAudioSamples),    TableIndex(&SourceHub::hasAudio),
      TableIndex(&SourceHub::getVideoFrameRGBA),  TableIndex(&SourceHub::getVideoFrameYUV),
      TableIndex(&SourceHub::getAudioFrame),      TableIndex(&SourceHub::getVideoFrameRGBAAt),
      TableIndex(&SourceHub::getVideoFrameYUVAt),
  };
  // Slots count from 1: slot 1 (initialize) must have index 2 + 1 - 1 = 2, and the last one, slot
  // 25, index 26.
  for (std::size_t slot = 1; slot <= std::size(indices); ++slot)
    EXPECT_EQ(indices[slot - 1], first + std::ptrdiff_t(slot) - 1) << "slot " << slot;
}

TEST(CorMediaHub, RecordsStartWithTheirInitialValues) {
  const MediaInfo info;
  EXPECT_FALSE(info.has_video);
  EXPECT_FALSE(info.has_audio);
  EXPECT_EQ(info.width, 0);
  EXPECT_EQ(info.height, 0);
  // The rate starts at 1/1 and not at 0/0, so dividing it is defined and gives the 1.0 that
  // framerateVal answers for an unregistered path.
  EXPECT_EQ(info.fps_num, 1);
  EXPECT_EQ(info.fps_den, 1);
  EXPECT_EQ(info.duration_s, 0.0);
  EXPECT_EQ(info.audio_samples, 0);
  EXPECT_EQ(info.video_frames, 0);
  EXPECT_EQ(info.sample_rate, 0);
  EXPECT_EQ(info.channels, 0);
  EXPECT_EQ(info.audio_frame_size, 0);
  const MediaAttributes a;
  EXPECT_TRUE(a.support_stabilization);
  EXPECT_FALSE(a.is_video);
  EXPECT_FALSE(a.is_unsupported);
  EXPECT_EQ(a.source_media_type, 0);
  EXPECT_EQ(a.sub_media_type, 0);
  EXPECT_FALSE(a.is_bullet_time);
  EXPECT_EQ(a.camera_type, 5);
  EXPECT_EQ(a.view_aspect, 0);
  const MediaSettings s;
  EXPECT_TRUE(s.enable_stabilization);
  EXPECT_FALSE(s.enable_directional);
  EXPECT_FALSE(s.enable_dynamic_stitching);
  EXPECT_FALSE(s.enable_image_fusion);
  EXPECT_FALSE(s.enable_drone_flag);
  EXPECT_EQ(s.dewarp_type, 0);
  EXPECT_EQ(s.accessory, 0);
  EXPECT_EQ(s.projection_layout, 64);
  // The denominator comes first.
  EXPECT_EQ(offsetof(SourceHub::Rational, den), 0u);
  // The fallback rate 1/1 reads the same both ways, so only the offsets reveal swapped fields.
  // With them swapped, a caller would read 30000/1001 as 1001/30000.
  EXPECT_EQ(offsetof(SourceHub::Rational, num), sizeof(int32_t));
}

TEST(CorMediaHub, UnregisteredPathsAnswerTheFallbackColumn) {
  MediaSourceHub* hub = mediaSourceAllocator();
  ASSERT_NE(hub, nullptr);
  // The empty path and a path that was never prepared must give the same answers.
  for (const std::string path : {"", "/no/such/file.corv"}) {
    EXPECT_EQ(hub->width(path), 0);
    EXPECT_EQ(hub->height(path), 0);
    EXPECT_EQ(hub->framerate(path).den, 1);
    EXPECT_EQ(hub->framerate(path).num, 1);
    EXPECT_EQ(hub->framerateVal(path), 1.0);
    EXPECT_EQ(hub->durationS(path), 0.0);
    EXPECT_EQ(hub->totalVideoFrames(path), 0);
    EXPECT_EQ(hub->getMediaAttributes(path), nullptr);
    EXPECT_FALSE(hub->hasVideo(path));
    EXPECT_EQ(hub->sampleRate(path), 0.0);
    EXPECT_EQ(hub->channels(path), 0);
    EXPECT_EQ(hub->numAudioSamples(path), 0);
    EXPECT_FALSE(hub->hasAudio(path));
    // Created anew in each pass, so the message has to be logged for this path and cannot be left
    // from the one before.
    llog_testing::LogCapture capture;
    EXPECT_FALSE(hub->shouldShowSettingsDialog(path));
    EXPECT_NE(capture.text().find("Won't show settings dialog, because the file is not prepared properly!"),
              std::string::npos);
    // A few bytes are enough, and the three planes may share them, because no picture is expected
    // for these paths.
    uint8_t pixel[4] = {};
    uint8_t* planes[3] = {pixel, pixel, pixel};
    int32_t strides[3] = {2, 1, 1};
    float sample = 0.0f;
    float* channels[1] = {&sample};
    // initialize was not called on this hub, so the requests must come back with -1 without a
    // render worker to serve them.
    EXPECT_EQ(hub->getVideoFrameRGBA(0, pixel, path), -1);
    EXPECT_EQ(hub->getVideoFrameYUV(0, planes, strides, path), -1);
    EXPECT_EQ(hub->getAudioFrame(0, 1, channels, path), -1);
  }
  mediaSourceDeleter(hub);
}

TEST(CorMediaHub, CopiesShareOneRegistry) {
  MediaSourceHub* hub = mediaSourceAllocator();
  MediaSourceHub copy(*hub);
  const std::string path = "/no/such/VID_X_Y_Z_00_001.corv";
  EXPECT_FALSE(hub->prepare(""));
  EXPECT_EQ(copy.getMediaAttributes(""), nullptr);
  // True says that the path is registered, not that its media could be read.
  EXPECT_TRUE(hub->prepare(path));
  // A file whose media cannot be read is registered with its initial records.
  const std::shared_ptr<MediaAttributes> attributes = copy.getMediaAttributes(path);
  ASSERT_NE(attributes, nullptr);
  EXPECT_EQ(attributes->camera_type, 5);
  EXPECT_TRUE(copy.shouldShowSettingsDialog(path));
  EXPECT_EQ(copy.framerate(path).num, 1);
  // Preparing again keeps the first per-file object.
  EXPECT_TRUE(copy.prepare(path));
  // Compares the pointers, so an equal but newly made record would fail: the first object must
  // still be the registered one.
  EXPECT_EQ(hub->getMediaAttributes(path), attributes);
  // An empty settings pointer is ignored; a null RGBA buffer answers -1.
  hub->updateSettings(nullptr, path);
  EXPECT_EQ(hub->getVideoFrameRGBA(0, nullptr, path), -1);
  hub->quiet(path);
  // quiet leaves the file registered, with the same record; only remove and finalize take it out.
  EXPECT_EQ(copy.getMediaAttributes(path), attributes);
  // A hub of its own does not see the file.
  MediaSourceHub* other = mediaSourceAllocator();
  EXPECT_EQ(other->getMediaAttributes(path), nullptr);
  mediaSourceDeleter(other);
  copy.remove(path);
  EXPECT_EQ(hub->getMediaAttributes(path), nullptr);
  // The deleter finalizes: a file prepared before it is gone afterwards for
  // every remaining copy.
  EXPECT_TRUE(hub->prepare(path));
  mediaSourceDeleter(hub);
  // The copy is used after the hub it was made from is deleted, so the shared registry must live
  // as long as its last holder.
  EXPECT_EQ(copy.getMediaAttributes(path), nullptr);
  mediaSourceDeleter(nullptr);  // does nothing
}

TEST(CorMediaStartUp, SetGuiLibraryPathReplacesTheList) {
  setGuiLibraryPath("/first/folder");
  setGuiLibraryPath("/second/folder");
  // The whole list is compared: a call that added its folder would leave the first one, or the
  // default folders, in it.
  EXPECT_EQ(QCoreApplication::libraryPaths(), QStringList{"/second/folder"});
}

TEST(CorMediaStartUp, LogFileInTheHomeFolderOrTheConsoleAlone) {
  const fs::path dir = Scratch("log");
  MediaSourceHub* hub = mediaSourceAllocator();
  {
    // Home below a regular file: the log folder cannot be made.
    std::ofstream(dir / "file") << "x";
    // A folder below a regular file cannot be made by any user, root included, which a mere lack
    // of permission would not ensure.
    ScopedHome home((dir / "file" / "home").string());
    llog_testing::LogCapture capture;
    hub->initialize();
    const std::string& text = capture.text();
    EXPECT_NE(text.find(" open log file err........"), std::string::npos) << text;
    EXPECT_NE(text.find("Premiere plugin version: 3.0.0"), std::string::npos) << text;
    // The failed start-up must go on without a log file, and the version line above still has to
    // reach the log output.
    EXPECT_FALSE(fs::exists(dir / "file" / "home"));
  }
  // A hub starts up once (a second initialize while its render worker runs
  // only logs): the second start-up is another hub's.
  mediaSourceDeleter(hub);
  hub = mediaSourceAllocator();
  {
    ScopedHome home((dir / "home").string());
    // Only the home folder itself is made; the "corvana" folder in it is left for initialize to
    // create.
    fs::create_directories(dir / "home");
    hub->initialize();
    // Read while the hub is still running, so the line must have reached the file by now and not
    // just at shutdown.
    std::ifstream in(dir / "home" / "corvana" / "corplugin.log");
    std::stringstream text;
    text << in.rdbuf();
    EXPECT_NE(text.str().find("Premiere plugin version: 3.0.0"), std::string::npos) << text.str();
  }
  mediaSourceDeleter(hub);
  fs::remove_all(dir);
}

TEST(CorMediaClient, PrintsTheFallbackColumnOfAnUnregisteredPath) {
  const knife::ProcessResult r =
      knife::RunProcess({CORMEDIA_CLIENT, CORMEDIA_LIBRARY, "/no/such/file.corv"});
  ASSERT_TRUE(r.Succeeded());
  const std::vector<std::string> expected = {
      "path=/no/such/file.corv", "width=0",     "height=0",
      "framerate=1/1",           "framerateVal=1", "durationS=0",
      "totalVideoFrames=0",      "mediaAttributes=none", "shouldShowSettingsDialog=0",
      "hasVideo=0",              "sampleRate=0", "channels=0",
      "numAudioSamples=0",       "hasAudio=0",
  };
  // Compares the complete output, order included, so any line added to the client's output has to
  // be added here too.
  EXPECT_EQ(Lines(r.output), expected);
}

TEST(CorMediaClient, PreparedPathsShowTheirRecords) {
  const knife::ProcessResult r =
      knife::RunProcess({CORMEDIA_CLIENT, "--prepare", CORMEDIA_LIBRARY, "", "/no/such/file.mp4"});
  ASSERT_TRUE(r.Succeeded());
  const std::vector<std::string> lines = Lines(r.output);
  ASSERT_FALSE(lines.empty());
  EXPECT_EQ(lines.front(), "prepare=0");
  const auto at = std::find(lines.begin(), lines.end(), "prepare=1");
  ASSERT_NE(at, lines.end()) << r.output;
  // Starts at the second path's "prepare=1", so lines printed for the empty path cannot satisfy
  // the checks below.
  const std::vector<std::string> tail(at, lines.end());
  // A path that cannot be read reports itself unsupported.
  for (const char* line : {"mediaAttributes=yes", "is_unsupported=1", "camera_type=5", "support_stabilization=1",
                           "shouldShowSettingsDialog=1", "framerate=1/1", "width=0"})
    EXPECT_NE(std::find(tail.begin(), tail.end(), line), tail.end()) << line << "\n" << r.output;
}

TEST(CorMediaClient, RefusesWhatItCannotLoad) {
  // Exit code 1 stands for a library that cannot be loaded, apart from the 2 for bad arguments.
  EXPECT_EQ(knife::RunProcess({CORMEDIA_CLIENT, "/no/such/libCorMedia.so"}).exitCode, 1);
  // Bad arguments: 2 and the usage; an unknown option is never taken as the library.
  EXPECT_EQ(knife::RunProcess({CORMEDIA_CLIENT}).exitCode, 2);
  EXPECT_EQ(knife::RunProcess({CORMEDIA_CLIENT, "--no-such-option", CORMEDIA_LIBRARY}).exitCode, 2);
  const knife::ProcessResult help = knife::RunProcess({CORMEDIA_CLIENT, "--help"});
  EXPECT_TRUE(help.Succeeded());
  EXPECT_EQ(help.output.rfind("usage: cormedia_client", 0), 0u);
}
