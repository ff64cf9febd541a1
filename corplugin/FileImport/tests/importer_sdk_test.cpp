// The plug-in against the host editor's interface as the editor lays it out
// and calls it: standard parameters of interface version 23, the suites
// record, the memory and utility function tables with every slot filled, the
// editor's calling order, BGRA frames bottom-up at the frame's row bytes,
// other frame sizes, failing frame creation, cache hits, suite releases, a
// second load cycle, unreadable files and exact audio. Our host program
// (tools/importer_host) drives the plug-in, which binds the real
// libCorMedia.so of the plug-in folder (under X). The clips are made once per
// run by SdkFixtures.DISABLED_Make (a CTest fixture).
#include <dlfcn.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cmath>
#include <complex>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <random>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include <opencv2/core.hpp>
#include <opencv2/imgcodecs.hpp>
#include <opencv2/imgproc.hpp>

#include "importer_host/host_script.h"
#include "importer_host/importer_host.h"
#include "importer_host_api.h"
#include "end_to_end.h"
#include "panorama_check.h"
#include "jpeg_whole_testing/hostile_jpegs.h"
#include "yaw_measure.h"
#include "knifebase/Process.h"
#include "llog_testing/small_disk.h"

namespace {

namespace fs = std::filesystem;
using importer_test::Floats;
using importer_test::Get;
using importer_test::ReadBytes;
using namespace importer_api;

const std::string kFixtures = IMPORTER_SDK_FIXTURES;
const std::string kPluginDir = COR_PLUGIN_DIR;

constexpr const char* kOffset =
    "2_160.000_160.000_160.000_0.000_0.000_0.000_160.000_480.000_160.000_0.000_0.000_180.000_640_320_528";
constexpr int kWidth = 640, kHeight = 320;

std::string Fixture(const std::string& name) { return kFixtures + "/" + name; }

void RunOk(const std::vector<std::string>& argv) {
  const knife::ProcessResult r = knife::RunProcess(argv);
  ASSERT_TRUE(r.Succeeded()) << argv.front() << ": " << r.output;
}

// The end of an MP4's top-level boxes: where a camera file's trailer
// starts (the file's size when it carries none).
std::size_t Mp4BoxesEnd(const std::vector<uint8_t>& bytes) {
  std::size_t at = 0;
  while (at + 8 <= bytes.size()) {
    uint64_t size = 0;
    for (int i = 0; i < 4; ++i) size = size << 8 | bytes[at + i];
    if (size == 1 && at + 16 <= bytes.size()) {
      size = 0;
      for (int i = 8; i < 16; ++i) size = size << 8 | bytes[at + i];
    }
    bool named = true;
    for (int i = 4; i < 8; ++i) named = named && std::isalpha(bytes[at + i]);
    if (!named || size < 8 || size > bytes.size() - at) break;
    at += static_cast<std::size_t>(size);
  }
  return at;
}

// A camera clip of media another tool wrote (a remux or a re-encode of a
// camera clip): that media with the camera clip's trailer after it.
void WithCameraTrailer(const std::string& camera, const std::string& media, const std::string& clip) {
  const std::vector<uint8_t> source = ReadBytes(camera);
  const std::size_t end = Mp4BoxesEnd(source);
  ASSERT_LT(end, source.size()) << "the camera clip carries its trailer after its boxes";
  std::vector<uint8_t> bytes = ReadBytes(media);
  bytes.insert(bytes.end(), source.begin() + static_cast<std::ptrdiff_t>(end), source.end());
  std::ofstream(clip, std::ios::binary)
      .write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

// A 90-frame camera clip at 29.97 fps with sound (3.003 s: 144144 samples at
// 48 kHz), a camera photo of the same lenses, and a text file named as a
// camera clip.
TEST(SdkFixtures, DISABLED_Make) {
  fs::remove_all(kFixtures);
  fs::create_directories(kFixtures);
  RunOk({SYNTHCAM, "--offset", kOffset, "--out", Fixture("frames"), "--frames", "90", "--fps", "30000/1001", "--corv",
         Fixture("clip.corv"), "--audio", "--camera", "Corvana Heron2", "--corp", Fixture("photo.corp")});
  fs::remove_all(Fixture("frames"));
  std::ofstream(Fixture("text.corv")) << "this is no camera clip\n";
  // A rig travelling through a room (every frame a picture of its own), and
  // that clip damaged: the second half of its chunk offsets past the file's
  // end, its first time-to-sample delta 0, its media time scale 0.
  RunOk({SYNTHCAM, "--offset", kOffset, "--out", Fixture("frames"), "--frames", "90", "--fps", "30000/1001", "--travel",
         "1,0,0,1.5", "--travel-from", "-2,0,0", "--corv", Fixture("travel.corv"), "--audio", "--camera", "Corvana Heron2"});
  fs::remove_all(Fixture("frames"));
  // That clip with its picture 0.5 s and one frame period after its sound
  // (16001/30000 s, within a millisecond of 16 frame periods): the media
  // remuxed by ffmpeg with the video put off by that much (the movie's time
  // scale the frames' own, so that the empty edit is exact), the camera
  // trailer copied after it.
  RunOk({"ffmpeg", "-v", "error", "-y", "-nostdin", "-i", Fixture("travel.corv"), "-itsoffset", "0.53336666667", "-i",
         Fixture("travel.corv"), "-map", "1:v", "-map", "0:a", "-c", "copy", "-movie_timescale", "30000", "-f", "mp4",
         Fixture("late_media.mp4")});
  WithCameraTrailer(Fixture("travel.corv"), Fixture("late_media.mp4"), Fixture("late.corv"));
  fs::remove(Fixture("late_media.mp4"));
  // ... and its size table listing half its samples (its box unchanged).
  for (const char* kind : {"far-stco", "zero-stts", "zero-mdhd", "stsz-count-45"})
    RunOk({"/usr/bin/python3", DAMAGE_MEDIA, kind, Fixture("travel.corv"), Fixture(std::string(kind) + ".corv")});
  // Three minutes of a camera clip at one frame a second whose sound is a
  // stereo chirp through ffmpeg's own AAC encoder (with its defaults).
  RunOk({CORV_SAMPLE, "video", Fixture("long.corv"), "--seconds", "180", "--fps", "1", "--lens", "64", "--camera",
         "Corvana Heron2", "--audio",
         "aevalsrc=0.5*sin(2*PI*(100*t+40*t*t))|0.5*cos(2*PI*(150*t+30*t*t)):s=48000"});
  // A Heron2 rig turning about the vertical at 60 degrees a second, its file
  // without rolling-shutter timing (the camera's defaults apply).
  RunOk({SYNTHCAM, "--offset", kOffset, "--out", Fixture("frames"), "--frames", "30", "--fps", "30000/1001", "--rotate",
         "0,0,1,60", "--corv", Fixture("turning.corv"), "--camera", "Corvana Heron2"});
  fs::remove_all(Fixture("frames"));
  // A Kestrel S rig (camera type 4) standing still.
  RunOk({SYNTHCAM, "--offset", kOffset, "--out", Fixture("frames"), "--frames", "10", "--fps", "30000/1001", "--corv",
         Fixture("kestrel_s.corv"), "--camera", "Corvana Kestrel S"});
  fs::remove_all(Fixture("frames"));
  // Two seconds of MPEG-4 Visual with B-frames in open groups of pictures
  // (ffmpeg's mpeg4 codec): in AVI, stream-copied into MP4 as users bring
  // their DivX and Xvid files (the file then stores pts = dts, the
  // pictures' order their only times), and as ffmpeg writes it into MP4.
  const std::vector<std::string> mpeg4 = {"ffmpeg", "-v", "error", "-y", "-nostdin", "-f", "lavfi", "-i",
                                          "testsrc2=size=320x160:rate=30", "-frames:v", "60", "-c:v", "mpeg4", "-bf",
                                          "2", "-q:v", "3"};
  for (const char* out : {"mpeg4.avi", "mpeg4.mp4"}) {
    std::vector<std::string> encode = mpeg4;
    encode.push_back(Fixture(out));
    RunOk(encode);
  }
  RunOk({"ffmpeg", "-v", "error", "-y", "-nostdin", "-i", Fixture("mpeg4.avi"), "-c", "copy", "-f", "mp4",
         Fixture("mpeg4_remux.corv")});
  fs::rename(Fixture("mpeg4.mp4"), Fixture("mpeg4.corv"));
  // Three seconds of H.264 with B-frames (libx264's defaults) at 30 fps,
  // and that clip behind edit lists of many entries: 3003 edits of 1 ms that
  // each show its first picture, then the clip; 3000 empty edits of 1 ms,
  // then the clip in 300 contiguous edits of 10 ms; 5 and 3000 edits of no
  // duration before the clip's edit.
  RunOk({"ffmpeg", "-v", "error", "-y", "-nostdin", "-f", "lavfi", "-i", "testsrc2=size=320x160:rate=30", "-frames:v",
         "90", "-c:v", "libx264", "-pix_fmt", "yuv420p", Fixture("bframes.mp4")});
  RunOk({"/usr/bin/python3", EDIT_LIST, Fixture("bframes.mp4"), Fixture("many_media.corv"), "many:3004:media"});
  RunOk({"/usr/bin/python3", EDIT_LIST, Fixture("bframes.mp4"), Fixture("many_pieces.corv"), "many:3000:pieces:10"});
  RunOk({"/usr/bin/python3", EDIT_LIST, Fixture("bframes.mp4"), Fixture("zero_5.corv"), "zero:5"});
  RunOk({"/usr/bin/python3", EDIT_LIST, Fixture("bframes.mp4"), Fixture("zero_3000.corv"), "zero:3000"});
  // A plain MP4 of no camera, which the importer hands on.
  RunOk({"ffmpeg", "-v", "error", "-y", "-nostdin", "-f", "lavfi", "-i", "testsrc2=size=320x240:rate=25:duration=1",
         "-c:v", "libx264", "-pix_fmt", "yuv420p", Fixture("plain.mp4")});
}

// The result codes of the interface for a frame or audio request that cannot
// be served.
bool IsFailureCode(const std::string& result) {
  for (const Result r : {Result::FileRefused, Result::FileReadFailed, Result::DecompressionError, Result::MediaPending})
    if (result == std::to_string(Code(r))) return true;
  return false;
}

class ImporterSdk : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(fs::exists(Fixture("clip.corv"))) << "the fixtures are made by SdkFixtures.DISABLED_Make";
    dir_ = importer_test::MakeTestFolder("importer_sdk_", kPluginDir);
  }
  void TearDown() override { fs::remove_all(dir_); }

  std::string Path(const std::string& name) const { return (dir_ / name).string(); }

  // importer_host with these options against the plug-in and a clip; the
  // program must end by itself (a crash of the host is a failure here).
  // `peakKib` (when given) receives the host's peak resident size.
  std::map<std::string, std::string> Host(std::vector<std::string> options, const std::string& clip,
                                          std::string* output = nullptr, long* peakKib = nullptr) {
    options.insert(options.begin(), IMPORTER_HOST);
    options.push_back(IMPORTER_PLUGIN);
    options.push_back(clip);
    const knife::ProcessResult r = knife::RunProcess(options);
    if (peakKib) *peakKib = r.peakKib;
    const auto values = importer_host::ReadScriptOutput(r.output);
    EXPECT_TRUE(r.started && r.exitCode == importer_test::ExpectedHostExit(values))
        << r.exitCode << "\n" << r.output.substr(r.output.size() > 4000 ? r.output.size() - 4000 : 0);
    if (output) *output = r.output;
    return values;
  }

  // A copy whose progress callback answers 0 (stop) at its first call and
  // at a later one (the last of a whole copy): the selector answers the
  // cancel code, the callback is called no more, and no file is left, aside
  // or in place.
  void ExpectStopped(const std::string& selectors, const std::string& clip, const std::string& key) {
    for (const int stopAt : {1, 2}) {
      const std::string label = key + " stopped at call " + std::to_string(stopAt);
      const std::string stopped = Path("stopped.corv");
      const auto s = Host({"--selectors", selectors, "--copy-to", stopped, "--copy-stop-at", std::to_string(stopAt)},
                          clip);
      EXPECT_EQ(Get(s, key + ".result"), std::to_string(Code(kCopyCanceled))) << label;
      EXPECT_EQ(Get(s, key + ".progress_calls"), std::to_string(stopAt)) << label;
      EXPECT_EQ(Get(s, key + ".progress_calls_after_stop"), "0") << label;
      EXPECT_FALSE(fs::exists(stopped)) << label;
      for (const auto& entry : fs::directory_iterator(dir_))
        EXPECT_EQ(entry.path().filename().string().find("stopped.corv"), std::string::npos) << entry.path();
    }
  }

  fs::path dir_;
};

// The editor's calling order up to the first frame, on the editor's
// layouts: interface version 23, the suites at offset 12 of the standard
// parameters, the basic suite from slot 7 of the utilities.
TEST_F(ImporterSdk, EditorsCallingOrderReachesTheFirstFrame) {
  const auto v = Host({"--selectors", "0,36,14,39,37,27,45,47,25,9,1"}, Fixture("clip.corv"));
  const char* zero[] = {"Init_0.result",        "GetIndFormat_14[0].result", "OpenFile_39.result",
                        "GetInfo_37.result",    "GetIndPixelFormat_27.result", "PreferredFrameSize_45[0].result",
                        "GetSourceVideo_47[0].result", "ImportAudio_25[0].result", "CloseFile_9.result",
                        "Shutdown_1.result"};
  for (const char* key : zero) EXPECT_EQ(Get(v, key), "0") << key;
  EXPECT_EQ(Get(v, "InterfaceLevel_36.result"), std::to_string(Code(Result::InterfaceLevel)));
  EXPECT_EQ(Get(v, "GetIndFormat_14[2].result"), std::to_string(Code(Result::IndexPastEnd)));
  EXPECT_EQ(Get(v, "GetIndFormat_14[3].result"), "<none>") << "asked no further than the first refusal";
  EXPECT_EQ(Get(v, "GetIndPixelFormat_27[1].result"), std::to_string(Code(Result::IndexPastEnd)));
  EXPECT_EQ(Get(v, "GetInfo_37.width"), std::to_string(kWidth));
  EXPECT_EQ(Get(v, "GetInfo_37.height"), std::to_string(kHeight));
  EXPECT_EQ(Get(v, "GetSourceVideo_47[0].frame"), "1");
  EXPECT_EQ(Get(v, "GetSourceVideo_47[0].size"), std::to_string(kWidth) + "x" + std::to_string(kHeight));
  EXPECT_EQ(Get(v, "GetSourceVideo_47[0].guard_intact"), "1");
  EXPECT_EQ(Get(v, "GetInfo_37.guard_intact"), "1");
}

// The file format record's flags are the int32 at offset 4; bytes 8 to 11
// are not the importer's.
TEST_F(ImporterSdk, FormatFlagsAtOffsetFour) {
  const auto v = Host({"--selectors", "0,14,1"}, Fixture("clip.corv"));
  for (int i = 0; i < 2; ++i) {
    const std::string k = "GetIndFormat_14[" + std::to_string(i) + "].";
    EXPECT_EQ(Get(v, k + "result"), "0") << k;
    EXPECT_EQ(Get(v, k + "flags"), "0") << k;
    EXPECT_EQ(Get(v, k + "reserved8_untouched"), "1") << k;
  }
}

// The host's tables as the editor lays them out, read back at their byte
// offsets in-process.
TEST(HostLayouts, StandardParametersSuitesAndTables) {
  importer_host::ImporterHost host;
  const auto* std = static_cast<const uint8_t*>(host.stdParams());
  const auto at = [](const void* base, std::size_t offset) {
    const void* p = nullptr;
    std::memcpy(&p, static_cast<const uint8_t*>(base) + offset, sizeof p);
    return p;
  };
  int32_t version = 0;
  std::memcpy(&version, std, 4);
  EXPECT_EQ(version, 23);
  const void* callbacks = at(std, 4);
  const void* suites = at(std, 12);
  ASSERT_NE(callbacks, nullptr);
  ASSERT_NE(suites, nullptr);
  EXPECT_NE(at(callbacks, 0), nullptr) << "class-data functions";
  struct Slot {
    const char* name;
    std::size_t offset;
  };
  const Slot suiteSlots[] = {{"memory", 4}, {"window", 12}, {"frame", 20}, {"utility", 28}, {"timeline", 36}};
  for (const Slot& s : suiteSlots) EXPECT_NE(at(suites, s.offset), nullptr) << s.name;
  const void* memory = at(suites, 4);
  for (std::size_t slot = 0; slot < 12; ++slot) EXPECT_NE(at(memory, slot * 8), nullptr) << "memory slot " << slot;
  const void* utility = at(suites, 28);
  for (std::size_t slot = 0; slot < 9; ++slot) EXPECT_NE(at(utility, slot * 8), nullptr) << "utility slot " << slot;
  // Slot 7 gives the basic suite, which acquires the editor's suites.
  auto getBasic = reinterpret_cast<BasicSuite* (*)()>(const_cast<void*>(at(utility, 56)));
  BasicSuite* basic = getBasic();
  ASSERT_NE(basic, nullptr);
  const void* time = nullptr;
  EXPECT_EQ(basic->acquireSuite(kTimeSuite, kTimeSuiteVersion, &time), 0);
  EXPECT_EQ(time, host.Suite(kTimeSuite));
  // Memory: new handle (slot 4) and its size (slot 6), new pointer (slot 0)
  // and dispose pointer (slot 3).
  auto newHandle = reinterpret_cast<Handle (*)(int32_t)>(const_cast<void*>(at(memory, 32)));
  auto getHandleSize = reinterpret_cast<int32_t (*)(Handle)>(const_cast<void*>(at(memory, 48)));
  auto disposeHandle = reinterpret_cast<void (*)(Handle)>(const_cast<void*>(at(memory, 56)));
  auto newPtr = reinterpret_cast<char* (*)(int32_t)>(const_cast<void*>(at(memory, 0)));
  auto disposePtr = reinterpret_cast<void (*)(char*)>(const_cast<void*>(at(memory, 24)));
  Handle h = newHandle(40);
  ASSERT_NE(h, nullptr);
  EXPECT_EQ(getHandleSize(h), 40);
  disposeHandle(h);
  char* p = newPtr(8);
  ASSERT_NE(p, nullptr);
  disposePtr(p);
  EXPECT_EQ(host.HandlesDisposed(), 1);
  EXPECT_EQ(host.BadDisposals(), 0);
  // The frame rectangle of this platform: left, top, right, bottom.
  const FrameRect r = MakeFrameRect(1, 2, 3, 4);
  int32_t sides[4];
  static_assert(sizeof(FrameRect) == sizeof sides);
  std::memcpy(sides, &r, sizeof sides);
  EXPECT_EQ(sides[0], 1);
  EXPECT_EQ(sides[1], 2);
  EXPECT_EQ(sides[2], 3);
  EXPECT_EQ(sides[3], 4);
}

// The host's BGRA frames: rows of the frame's row bytes, padding the host
// can tell apart, frames given back counted, and a creator that can be told
// to fail.
// The result names of the interface header hold the values the editor's
// SDK gives them, and no code the SDK gives another meaning carries a name
// of ours: imNoErr 0, imBadFile 2, imMemErr 4, imOtherErr 5, imNoContent 6,
// imSaveErr 14, imCantTrim 20, imDiskFull 21, imDiskErr 22, imFileShareViolation 23,
// imMediaPending 25, imBadHeader 29, imFileReadFailed 33,
// imDecompressionError 36, imComplexEditList 42; the progress callback's
// imProgressAbort 0 and imProgressContinue 1. A cancelled copy answers none
// of the causes.
TEST(HostLayouts, ResultNamesHoldTheSdksValues) {
  std::map<std::string, int32_t> ours;
#define IMPORTER_RESULT_ROW(name, value) ours[#name] = value;
  IMPORTER_RESULTS(IMPORTER_RESULT_ROW)
#undef IMPORTER_RESULT_ROW
  struct SdkCode {
    const char* name;  // ours, for the SDK's
    int32_t value;
  };
  const SdkCode sdk[] = {{"Ok", 0},
                         {"FileRefused", 2},
                         {"MemoryError", 4},
                         {"OtherError", 5},
                         {"NoContent", 6},
                         {"SaveFailed", 14},
                         {"CantTrim", 20},
                         {"DiskFull", 21},
                         {"DiskError", 22},
                         {"BadHeader", 29},
                         {"FileReadFailed", 33},
                         {"DecompressionError", 36},
                         {"FileShareViolation", 23},
                         {"MediaPending", 25},
                         {"ComplexEditList", 42}};
  for (const SdkCode& code : sdk) {
    const auto named = ours.find(code.name);
    if (named != ours.end()) {
      EXPECT_EQ(named->second, code.value) << code.name;
    }
    for (const auto& [name, value] : ours) {
      if (value == code.value) {
        EXPECT_EQ(name, code.name) << "our " << name << " is the SDK's code " << code.value;
      }
    }
  }
  EXPECT_EQ(ours.count("Ok"), 1u);
  EXPECT_EQ(ours.count("DiskError"), 1u) << "the trim's failure code";
  EXPECT_EQ(ours.count("DiskFull"), 1u) << "the trim's code for a disk without room";
  EXPECT_EQ(kProgressAbort, 0);
  EXPECT_EQ(kProgressContinue, 1);
  // The cancel answer is the save's own failure (imSaveErr), no other cause.
  for (const SdkCode& code : sdk) {
    if (std::string(code.name) != "SaveFailed") {
      EXPECT_NE(Code(kCopyCanceled), code.value) << code.name;
    }
  }
}

TEST(HostFrames, RowBytesPaddingAndDisposal) {
  for (const int32_t padding : {0, 12}) {
    importer_host::HostOptions options;
    options.rowPadding = padding;
    importer_host::ImporterHost host(options);
    const auto* creator = static_cast<const FrameCreatorSuite*>(host.Suite(kFrameCreatorSuite));
    const auto* pixels = static_cast<const FramePixelSuite*>(host.Suite(kFramePixelSuite));
    FrameHandle frame = nullptr;
    const FrameRect rect = MakeFrameRect(0, 0, 5, 3);
    ASSERT_EQ(creator->createFrame(&frame, kAccessReadWrite, kPixelFormatBgra, &rect), 0);
    int32_t rowBytes = 0;
    ASSERT_EQ(pixels->getRowBytes(frame, &rowBytes), 0);
    EXPECT_EQ(rowBytes, 5 * 4 + padding);
    importer_host::Frame* f = host.FrameOf(frame);
    ASSERT_NE(f, nullptr);
    EXPECT_EQ(f->bytes.size(), std::size_t(rowBytes) * 3);
    EXPECT_TRUE(importer_host::ImporterHost::PaddingIntact(*f));
    // The last pixel of the middle row is no padding; the byte after it is.
    f->bytes[std::size_t(rowBytes) + 19] = 0;
    EXPECT_TRUE(importer_host::ImporterHost::PaddingIntact(*f));
    if (padding > 0) {
      f->bytes[std::size_t(rowBytes) + 20] = 0;
      EXPECT_FALSE(importer_host::ImporterHost::PaddingIntact(*f));
    }
    // Slot 1 of the creator suite is ClonePPix: a call is a fault, writes
    // nothing and gives nothing back.
    FrameHandle clone = frame;
    EXPECT_NE(creator->cloneFrame(frame, &clone, kAccessReadWrite), 0);
    EXPECT_EQ(clone, frame);
    EXPECT_EQ(host.CloneCalls(), 1);
    EXPECT_EQ(host.FramesDisposed(), 0);
    EXPECT_EQ(pixels->disposeFrame(frame), 0);
    EXPECT_EQ(host.FrameOf(frame), nullptr);
    EXPECT_EQ(host.FramesCreated(), 1);
    EXPECT_EQ(host.FramesDisposed(), 1);
  }
  importer_host::HostOptions failing;
  failing.createFails = true;
  importer_host::ImporterHost host(failing);
  const auto* creator = static_cast<const FrameCreatorSuite*>(host.Suite(kFrameCreatorSuite));
  FrameHandle frame = nullptr;
  const FrameRect rect = MakeFrameRect(0, 0, 5, 3);
  EXPECT_NE(creator->createFrame(&frame, kAccessReadWrite, kPixelFormatBgra, &rect), 0);
  EXPECT_EQ(frame, nullptr);
}

// The media-source library freed and loaded again in one process, with no
// importer in between: the second load comes up (its descriptors are not
// registered twice).
TEST(MediaLibrary, LoadFreeAndLoadAgain) {
  const std::string library = kPluginDir + "/libCorMedia.so";
  EXPECT_EXIT(
      {
        void* first = dlopen(library.c_str(), RTLD_NOW | RTLD_LOCAL);
        if (!first) _exit(2);
        dlclose(first);
        void* second = dlopen(library.c_str(), RTLD_NOW | RTLD_LOCAL);
        if (!second) _exit(3);
        _exit(dlsym(second, "mediaSourceAllocator") ? 0 : 4);
      },
      ::testing::ExitedWithCode(0), "");
}

// ---- audio

// ffmpeg's float decode of the clip's sound, interleaved.
std::vector<float> Decoded(const std::string& clip, const std::string& out) {
  const knife::ProcessResult r = knife::RunProcess(
      {"ffmpeg", "-v", "error", "-y", "-nostdin", "-i", clip, "-map", "0:a", "-f", "f32le", "-ac", "2", out});
  EXPECT_TRUE(r.Succeeded()) << r.output;
  return Floats(out);
}

// The blocks (start,count;...) the host asks, each answered 0 and holding
// exactly the reference's samples from its start.
void ExpectDecodedSamples(const std::map<std::string, std::string>& v, const std::string& blocks,
                          const std::vector<float>& got, const std::vector<float>& want) {
  std::size_t at = 0, wrong = 0, first = 0;
  int block = 0, wrongBlocks = 0;
  for (std::size_t from = 0; from < blocks.size();) {
    std::size_t end = blocks.find(';', from);
    if (end == std::string::npos) end = blocks.size();
    const std::string pair = blocks.substr(from, end - from);
    const int64_t start = std::stoll(pair.substr(0, pair.find(',')));
    const int64_t count = std::stoll(pair.substr(pair.find(',') + 1));
    EXPECT_EQ(Get(v, "ImportAudio_25[" + std::to_string(block) + "].result"), "0") << "block " << block;
    const std::size_t before = wrong;
    for (int64_t i = 0; i < count * 2 && at < got.size(); ++i, ++at) {
      const std::size_t k = static_cast<std::size_t>(start * 2 + i);
      if (k >= want.size() || got[at] != want[k]) {
        if (!wrong) first = k;
        ++wrong;
      }
    }
    if (wrong != before) ++wrongBlocks;
    ++block;
    from = end + 1;
  }
  EXPECT_EQ(at, got.size());
  EXPECT_EQ(wrong, 0u) << wrongBlocks << " of " << block
                       << " blocks differ; the first wrong sample at interleaved index " << first;
}

// `count` blocks of up to 5000 samples at random places among `samples`.
std::string RandomBlocks(unsigned seed, int count, int64_t samples) {
  std::mt19937 random(seed);
  std::uniform_int_distribution<int64_t> position(0, samples - 5000);
  std::uniform_int_distribution<int32_t> size(1, 5000);
  std::string blocks;
  for (int i = 0; i < count; ++i)
    blocks += (i ? ";" : "") + std::to_string(position(random)) + "," + std::to_string(size(random));
  return blocks;
}

// Every position and size gives exactly the decoded samples from that
// position: sequential blocks of 1000 and of 48000, and random positions.
TEST_F(ImporterSdk, AudioAtAnyPositionIsTheDecodedSamples) {
  const std::vector<float> want = Decoded(Fixture("clip.corv"), Path("reference.f32le"));
  ASSERT_GE(want.size(), std::size_t(144144) * 2);
  const auto sequential = [](int64_t block, int count) {
    std::string text;
    for (int i = 0; i < count; ++i) text += (i ? ";" : "") + std::to_string(i * block) + "," + std::to_string(block);
    return text;
  };
  struct Case {
    const char* name;
    std::string blocks;
  };
  const Case cases[] = {{"blocks of 1000", sequential(1000, 60)},
                        {"blocks of 48000", sequential(48000, 3)},
                        {"from 47000", "47000,2000;46080,100"},
                        {"from the start twice", "0,48000;0,48000"},
                        {"inside the start after a longer read", "0,3000;1000,1000"},
                        {"random", RandomBlocks(213, 12, 144144)}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string out = Path("host.f32le");
    const auto v = Host({"--selectors", "0,39,37,25,9,1", "--audio", c.blocks, out}, Fixture("clip.corv"));
    ASSERT_EQ(Get(v, "GetInfo_37.audio_channels"), "2");
    ExpectDecodedSamples(v, c.blocks, Floats(out), want);
  }
}

// The camera clip's sound in the codecs other recorders and editors write
// (its picture and trailer kept, the sound re-encoded by ffmpeg), at random
// positions and read backwards: each block exactly ffmpeg's decode of the
// file from that position. AC-3's and E-AC-3's decoders dither with a
// generator that runs on from the stream's start, as AAC's noise
// substitution does.
TEST_F(ImporterSdk, AudioOfOtherCodecsAtAnyPositionIsTheDecodedSamples) {
  struct Codec {
    const char* name;
    std::vector<std::string> encode;
  };
  const Codec codecs[] = {{"ac3", {"-c:a", "ac3", "-b:a", "192k"}},
                          {"eac3", {"-c:a", "eac3", "-b:a", "192k"}},
                          {"alac", {"-c:a", "alac"}},
                          {"mp3", {"-c:a", "libmp3lame", "-b:a", "128k"}},
                          {"flac", {"-c:a", "flac", "-strict", "-2"}}};
  const std::string backwards = "120000,3000;90000,1536;60001,4000;30000,2000;1536,1536;0,100";
  for (const Codec& codec : codecs) {
    SCOPED_TRACE(codec.name);
    const std::string made = Path(std::string(codec.name) + "_media.mp4");
    const std::string clip = Path(std::string(codec.name) + ".corv");
    std::vector<std::string> argv = {"ffmpeg", "-v", "error", "-y", "-nostdin", "-i", Fixture("clip.corv"),
                                     "-map", "0:v", "-map", "0:a", "-c:v", "copy"};
    argv.insert(argv.end(), codec.encode.begin(), codec.encode.end());
    for (const char* a : {"-f", "mp4"}) argv.push_back(a);
    argv.push_back(made);
    RunOk(argv);
    WithCameraTrailer(Fixture("clip.corv"), made, clip);
    const std::vector<float> want = Decoded(clip, Path(std::string(codec.name) + "_reference.f32le"));
    ASSERT_GE(want.size(), std::size_t(140000) * 2);
    for (const std::string& blocks : {RandomBlocks(7, 20, 140000), backwards}) {
      SCOPED_TRACE(blocks == backwards ? "backwards" : "random");
      const std::string out = Path("host.f32le");
      const auto v = Host({"--selectors", "0,39,37,25,9,1", "--audio", blocks, out}, clip);
      ASSERT_EQ(Get(v, "GetInfo_37.audio_channels"), "2");
      ExpectDecodedSamples(v, blocks, Floats(out), want);
    }
  }
}

// Every value a key takes in a host's output, in order: a selector the
// script calls more than once prints its keys again.
std::vector<std::string> AllValues(const std::string& output, const std::string& key) {
  std::vector<std::string> values;
  std::istringstream lines(output);
  for (std::string line; std::getline(lines, line);)
    if (line.compare(0, key.size() + 1, key + "=") == 0) values.push_back(line.substr(key.size() + 1));
  return values;
}

struct Block {
  int64_t start, count;
};

std::string BlockList(const std::vector<Block>& blocks) {
  std::string text;
  for (const Block& b : blocks) text += (text.empty() ? "" : ";") + std::to_string(b.start) + "," + std::to_string(b.count);
  return text;
}

// Samples of the delivered blocks (those answered 0, in order, as the host
// writes them) that are not the reference's at their position.
std::size_t WrongSamples(const std::vector<float>& got, std::size_t& at, const std::vector<float>& want,
                         const Block& b) {
  std::size_t wrong = 0;
  for (int64_t k = 0; k < b.count * 2; ++k, ++at) {
    const std::size_t i = static_cast<std::size_t>(b.start * 2 + k);
    if (at >= got.size() || i >= want.size() || got[at] != want[i]) ++wrong;
  }
  return wrong;
}

// Audio the file cannot give is an error code, never silence answered as
// sound: blocks that start in the unreadable part of a damaged file (its
// chunk offsets past the end) and of a file cut to half its size while the
// clip is open, before and after the host quiets the clip. The blocks
// delivered are the decoded samples.
TEST_F(ImporterSdk, AudioTheFileCannotGiveAnswersACode) {
  struct Case {
    const char* name;
    std::string clip, reference;
    bool cut;
    std::vector<Block> blocks;
    std::vector<bool> unreadable;  // for each block: starts in the unreadable part
  };
  const std::string cut = Path("cut.corv");
  fs::copy_file(Fixture("clip.corv"), cut);
  const Case cases[] = {
      {"chunk offsets past the end", Fixture("far-stco.corv"), Fixture("travel.corv"), false,
       {{0, 9600}, {125000, 9600}, {139344, 4800}}, {false, true, true}},
      {"cut while open", cut, Fixture("clip.corv"), true, {{0, 9600}, {72072, 9600}, {139344, 4800}},
       {false, true, true}},
  };
  for (const Case& c : cases) {
    const std::vector<float> want = Decoded(c.reference, Path("reference.f32le"));
    std::string output;
    // Audio, (the cut), audio, quiet, audio.
    Host({"--selectors", std::string("0,39,37,25,") + (c.cut ? "1001," : "") + "25,8,25,9,1", "--audio",
          BlockList(c.blocks), Path("got.f32le")},
         c.clip, &output);
    const std::vector<float> got = Floats(Path("got.f32le"));
    std::size_t at = 0;
    for (std::size_t i = 0; i < c.blocks.size(); ++i) {
      const std::vector<std::string> results = AllValues(output, "ImportAudio_25[" + std::to_string(i) + "].result");
      ASSERT_EQ(results.size(), 3u) << c.name;
      for (std::size_t pass = 0; pass < results.size(); ++pass) {
        const std::string label = std::string(c.name) + ", block at " + std::to_string(c.blocks[i].start) +
                                  (pass == 2 ? " after the quiet" : pass == 1 ? " again" : " first");
        // The cut file is whole when it is first read.
        const bool readable = !c.unreadable[i] || (c.cut && pass == 0);
        if (!readable) {
          EXPECT_EQ(results[pass], std::to_string(Code(Result::FileReadFailed))) << label;
          continue;
        }
        if (results[pass] != "0") {
          EXPECT_FALSE(c.cut && pass == 0) << label << ": " << results[pass];
          EXPECT_TRUE(IsFailureCode(results[pass])) << label << ": " << results[pass];
          continue;
        }
        EXPECT_EQ(WrongSamples(got, at, want, c.blocks[i]), 0u) << label;
      }
    }
    EXPECT_EQ(at, got.size()) << c.name;
  }
}

// A request that runs past the clip's end (its audio duration) is the
// clip's samples up to the end and silence in the rest of the host's
// buffer, which the host filled with another value.
TEST_F(ImporterSdk, AudioPastTheEndFillsTheWholeBuffer) {
  const std::vector<float> want = Decoded(Fixture("clip.corv"), Path("reference.f32le"));
  const std::vector<Block> blocks = {{144000, 1000}, {144144, 500}, {150000, 200}};
  std::string output;
  const auto v = Host({"--selectors", "0,39,37,25,9,1", "--audio", BlockList(blocks), Path("got.f32le")},
                      Fixture("clip.corv"), &output);
  ASSERT_EQ(Get(v, "GetInfo_37.audio_duration"), "144144");
  const std::vector<float> got = Floats(Path("got.f32le"));
  std::size_t at = 0;
  for (std::size_t i = 0; i < blocks.size(); ++i) {
    EXPECT_EQ(Get(v, "ImportAudio_25[" + std::to_string(i) + "].result"), "0") << blocks[i].start;
    std::size_t wrong = 0, unwritten = 0;
    for (int64_t k = 0; k < blocks[i].count * 2; ++k, ++at) {
      ASSERT_LT(at, got.size());
      const int64_t sample = blocks[i].start + k / 2;
      const float expected = sample < 144144 ? want[static_cast<std::size_t>(blocks[i].start * 2 + k)] : 0.0f;
      if (got[at] == importer_host::kAudioCanary) ++unwritten;
      if (got[at] != expected) ++wrong;
    }
    EXPECT_EQ(unwritten, 0u) << "block at " << blocks[i].start << ": samples left as the host filled them";
    EXPECT_EQ(wrong, 0u) << "block at " << blocks[i].start;
  }
}

// After any seek the samples are those of a sequential decode, at the
// start, the middle and the end of a clip of three minutes whose sound is
// ffmpeg's own AAC encoder's: a first read of the last 0.2 s, and random
// blocks over the whole clip, against ffmpeg's decode.
TEST_F(ImporterSdk, AudioAfterAnySeekIsTheSequentialDecode) {
  const std::vector<float> want = Decoded(Fixture("long.corv"), Path("reference.f32le"));
  constexpr int64_t kTotal = 180 * 48000;
  ASSERT_GE(want.size(), std::size_t(kTotal) * 2);
  std::mt19937 random(238);
  std::uniform_int_distribution<int64_t> position(0, kTotal - 5000);
  std::uniform_int_distribution<int64_t> size(1, 5000);
  std::vector<Block> randomBlocks = {{kTotal / 2, 2048}, {100, 3000}, {kTotal - 4000, 4000}};
  for (int i = 0; i < 9; ++i) randomBlocks.push_back({position(random), size(random)});
  struct Case {
    const char* name;
    std::vector<Block> blocks;
  };
  const Case cases[] = {{"the last 0.2 s first", {{kTotal - 9600, 9600}}},
                        {"the middle first", {{kTotal / 2 + 1000, 4800}}},
                        {"random blocks", randomBlocks}};
  for (const Case& c : cases) {
    const auto v = Host({"--selectors", "0,39,37,25,9,1", "--audio", BlockList(c.blocks), Path("got.f32le")},
                        Fixture("long.corv"));
    ASSERT_EQ(Get(v, "GetInfo_37.audio_duration"), std::to_string(kTotal));
    const std::vector<float> got = Floats(Path("got.f32le"));
    std::size_t at = 0;
    for (std::size_t i = 0; i < c.blocks.size(); ++i) {
      ASSERT_EQ(Get(v, "ImportAudio_25[" + std::to_string(i) + "].result"), "0") << c.name;
      EXPECT_EQ(WrongSamples(got, at, want, c.blocks[i]), 0u)
          << c.name << ", block at " << c.blocks[i].start << " of " << c.blocks[i].count;
    }
    EXPECT_EQ(at, got.size()) << c.name;
  }
}

// ffprobe's value of an entry of the clip's first sound stream.
std::string ProbeSound(const std::string& clip, const std::string& entry) {
  const knife::ProcessResult probe =
      knife::RunProcess({"ffprobe", "-v", "error", "-select_streams", "a:0", "-show_entries", "stream=" + entry, "-of",
                         "default=noprint_wrappers=1:nokey=1", clip});
  EXPECT_TRUE(probe.Succeeded()) << probe.output;
  return probe.output.substr(0, probe.output.find('\n'));
}

// Blocks of `size` from the start to `end`, the last one ending there.
std::vector<Block> SequentialBlocks(int64_t size, int64_t end) {
  std::vector<Block> blocks;
  for (int64_t at = 0; at < end; at += size) blocks.push_back({at, std::min(size, end - at)});
  return blocks;
}

// The blocks, each answered 0 and exactly the reference's samples.
void ExpectBlocksDecoded(const std::map<std::string, std::string>& v, const std::vector<Block>& blocks,
                         const std::vector<float>& got, const std::vector<float>& want, const std::string& label) {
  std::size_t at = 0;
  for (std::size_t i = 0; i < blocks.size(); ++i) {
    ASSERT_EQ(Get(v, "ImportAudio_25[" + std::to_string(i) + "].result"), "0")
        << label << ", block at " << blocks[i].start << " of " << blocks[i].count;
    EXPECT_EQ(WrongSamples(got, at, want, blocks[i]), 0u)
        << label << ", block at " << blocks[i].start << " of " << blocks[i].count;
  }
  EXPECT_EQ(at, got.size()) << label;
}

// A camera clip whose sound starts 0.25 s after its picture (moved by
// `-itsoffset`, an empty first edit before it): its length announced to the
// sound's end as the file places it (ffprobe's start and duration of the
// stream), the lead-in silent and every sample up to the end, the last
// 0.2 s among them, the decode's placed at its start (ffmpeg's decode padded
// to its time 0).
TEST_F(ImporterSdk, ASoundThatStartsLateIsAnnouncedAndDeliveredToItsEnd) {
  const std::string media = Path("late_sound_media.mp4"), clip = Path("late_sound.corv");
  RunOk({"ffmpeg", "-v", "error", "-y", "-nostdin", "-i", Fixture("clip.corv"), "-itsoffset", "0.25", "-i",
         Fixture("clip.corv"), "-map", "0:v", "-map", "1:a", "-c", "copy", "-f", "mp4", media});
  WithCameraTrailer(Fixture("clip.corv"), media, clip);
  const int64_t start = std::stoll(ProbeSound(clip, "start_pts"));
  const int64_t end = start + std::stoll(ProbeSound(clip, "duration_ts"));
  ASSERT_GT(start, 9600) << "the sound starts 0.2 s late at least";
  const knife::ProcessResult decode =
      knife::RunProcess({"ffmpeg", "-v", "error", "-y", "-nostdin", "-i", clip, "-map", "0:a", "-af",
                         "aresample=async=1:first_pts=0", "-f", "f32le", "-ac", "2", Path("reference.f32le")});
  ASSERT_TRUE(decode.Succeeded()) << decode.output;
  const std::vector<float> want = Floats(Path("reference.f32le"));
  ASSERT_GE(want.size(), static_cast<std::size_t>(end) * 2);
  const std::vector<Block> blocks = {{end - 9600, 9600}, {0, 14400}, {end - 4000, 4000}, {start - 100, 3000}};
  const auto v = Host({"--selectors", "0,39,37,25,9,1", "--audio", BlockList(blocks), Path("got.f32le")}, clip);
  EXPECT_EQ(Get(v, "GetInfo_37.audio_duration"), std::to_string(end));
  ExpectBlocksDecoded(v, blocks, Floats(Path("got.f32le")), want, "late sound");
}

// The camera clip's sound where the table's times do not follow the decoded
// frames. Remuxed through Matroska and back into MP4 (by mkvmerge, and by
// ffmpeg), the container's times, rounded to milliseconds, give AAC frames of
// 1024 samples as 1008, 1016 or 1056; the sound as ALAC through mkvmerge has
// its laced frames one tick apart: the decoded frames play back to back,
// every sample ffmpeg's decode. Three packets dropped (a real gap of 3072
// samples in the times): the gap stays silent, every sample ffmpeg's decode
// with its gaps filled with silence. Read in blocks to the announced end (the
// last one delivered) and at random positions.
TEST_F(ImporterSdk, DecodedSoundPlaysBackToBackWhereTheTableTimesDoNotAddUp) {
  const std::string mkv = Path("round_trip.mkv"), media = Path("round_trip.mp4");
  const std::vector<std::string> toMp4 = {"ffmpeg", "-v", "error", "-y", "-nostdin", "-i", mkv, "-map", "0",
                                          "-c", "copy", "-f", "mp4", media};
  struct Case {
    const char* name;
    std::vector<std::vector<std::string>> remux;
    bool gap;
  };
  const Case cases[] = {
      {"mkvmerge", {{"mkvmerge", "-q", "-o", mkv, Fixture("clip.corv")}, toMp4}, false},
      {"ffmpeg", {{"ffmpeg", "-v", "error", "-y", "-nostdin", "-i", Fixture("clip.corv"), "-c", "copy", mkv}, toMp4}, false},
      {"ALAC through mkvmerge",
       {{"ffmpeg", "-v", "error", "-y", "-nostdin", "-i", Fixture("clip.corv"), "-map", "0:v", "-map", "0:a", "-c:v",
         "copy", "-c:a", "alac", "-f", "mp4", Path("alac.mp4")},
        {"mkvmerge", "-q", "-o", mkv, Path("alac.mp4")},
        toMp4},
       false},
      {"dropped packets",
       {{"ffmpeg", "-v", "error", "-y", "-nostdin", "-i", Fixture("clip.corv"), "-map", "0", "-c", "copy", "-bsf:a",
         "noise=drop=between(n\\,50\\,52)", "-f", "mp4", media}},
       true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string clip = Path("table_times.corv");
    for (const auto& argv : c.remux) RunOk(argv);
    WithCameraTrailer(Fixture("clip.corv"), media, clip);
    const knife::ProcessResult packets =
        knife::RunProcess({"ffprobe", "-v", "error", "-select_streams", "a:0", "-show_entries", "packet=pts", "-of",
                           "default=noprint_wrappers=1:nokey=1", clip});
    ASSERT_TRUE(packets.Succeeded()) << packets.output;
    std::istringstream lines(packets.output);
    std::vector<int64_t> times;
    for (std::string line; std::getline(lines, line) && !line.empty();) times.push_back(std::stoll(line));
    std::set<int64_t> steps;
    for (std::size_t i = 1; i + 1 < times.size(); ++i) steps.insert(times[i] - times[i - 1]);
    ASSERT_GT(steps.size(), 1u) << "the table's times step unevenly";
    const int64_t end = std::stoll(ProbeSound(clip, "duration_ts"));
    std::vector<std::string> decode = {"ffmpeg", "-v", "error", "-y", "-nostdin", "-i", clip, "-map", "0:a"};
    if (c.gap) decode.insert(decode.end(), {"-af", "aresample=async=1:min_hard_comp=0.001:first_pts=0"});
    decode.insert(decode.end(), {"-f", "f32le", "-ac", "2", Path("reference.f32le")});
    RunOk(decode);
    // The table may count the last frame whole (ALAC): past the decode is
    // silence, within a frame of the end.
    std::vector<float> want = Floats(Path("reference.f32le"));
    ASSERT_GE(want.size() + 2 * 4096, static_cast<std::size_t>(end) * 2);
    want.resize(std::max(want.size(), static_cast<std::size_t>(end) * 2), 0.0f);
    std::mt19937 random(290);
    std::uniform_int_distribution<int64_t> position(0, end - 5000);
    std::uniform_int_distribution<int64_t> size(1, 5000);
    std::vector<Block> randomBlocks = {{end - 3000, 3000}};
    for (int i = 0; i < 20; ++i) randomBlocks.push_back({position(random), size(random)});
    for (const auto& [label, blocks] : {std::pair{"in order", SequentialBlocks(4800, end)},
                                        std::pair{"at random", randomBlocks}}) {
      const auto v = Host({"--selectors", "0,39,37,25,9,1", "--audio", BlockList(blocks), Path("got.f32le")}, clip);
      EXPECT_EQ(Get(v, "GetInfo_37.audio_duration"), std::to_string(end));
      ExpectBlocksDecoded(v, blocks, Floats(Path("got.f32le")), want, std::string(c.name) + " " + label);
    }
  }
}

// A host that asks the sound from four threads at once, each taking the next
// block: every block at its own position is the decoded samples; and blocks
// that each continue from the last request (a negative start) claim the
// clip's sound one after another, each range once.
TEST_F(ImporterSdk, AudioAskedFromSeveralThreadsAtOnceIsTheDecodedSamples) {
  const std::vector<float> want = Decoded(Fixture("clip.corv"), Path("reference.f32le"));
  const std::string placed = RandomBlocks(290, 24, 144144);
  const auto v = Host({"--selectors", "0,39,37,25,9,1", "--audio", placed, Path("got.f32le"), "--audio-threads", "4"},
                      Fixture("clip.corv"));
  ExpectDecodedSamples(v, placed, Floats(Path("got.f32le")), want);

  constexpr int kBlocks = 24, kSize = 1000;
  std::vector<Block> continuing(kBlocks, Block{-1, kSize});
  const auto c = Host({"--selectors", "0,39,37,25,9,1", "--audio", BlockList(continuing), Path("continued.f32le"),
                       "--audio-threads", "4"},
                      Fixture("clip.corv"));
  const std::vector<float> got = Floats(Path("continued.f32le"));
  ASSERT_EQ(got.size(), std::size_t(kBlocks) * kSize * 2);
  std::vector<int> claims(kBlocks, 0);
  for (int b = 0; b < kBlocks; ++b) {
    EXPECT_EQ(Get(c, "ImportAudio_25[" + std::to_string(b) + "].result"), "0") << "block " << b;
    const auto block = got.begin() + static_cast<std::ptrdiff_t>(b) * kSize * 2;
    for (int k = 0; k < kBlocks; ++k)
      if (std::equal(block, block + kSize * 2, want.begin() + static_cast<std::ptrdiff_t>(k) * kSize * 2)) {
        ++claims[static_cast<std::size_t>(k)];
        break;
      }
  }
  for (int k = 0; k < kBlocks; ++k) EXPECT_EQ(claims[static_cast<std::size_t>(k)], 1) << "the range from " << k * kSize;
}

// A host that runs out of memory: its address space is bounded to its size
// then and the headroom more (step 1002). After the first frame, with 4 MiB
// left, later frames cannot be made; before any frame, with 64 MiB left the
// decoder cannot start its threads, with 4 MiB the reader cannot start its
// own. Each frame answers 0 or imMemErr (some do, and none answers a file
// that cannot be read), the sound is still read, and the process ends by
// itself with every selector answered.
TEST_F(ImporterSdk, FramesOfAHostOutOfMemoryAnswerMemErrAndTheHostLives) {
  struct Case {
    const char* name;
    const char* selectors;
    const char* headroomKib;
  };
  const Case cases[] = {{"4 MiB left after the first frame", "0,39,37,47,1002,47,25,9,1", "4096"},
                        {"64 MiB left before the decoder opens", "0,39,37,1002,47,25,9,1", "65536"},
                        {"4 MiB left before the reader starts", "0,39,37,1002,47,25,9,1", "4096"}};
  std::string frames;
  for (int k = 0; k < 40; ++k) frames += (k ? "," : "") + std::to_string(k);
  const std::string memErr = std::to_string(Code(Result::MemoryError));
  for (const Case& c : cases) {
    const auto v = Host({"--selectors", c.selectors, "--memory-headroom", c.headroomKib, "--frames", frames,
                         "--audio", "0,100", Path("got.f32le")},
                        Fixture("clip.corv"));
    ASSERT_NE(Get(v, "BoundMemory.limit_kib"), "-1") << c.name;
    int refused = 0;
    for (int k = 0; k < 40; ++k) {
      const std::string result = Get(v, "GetSourceVideo_47[" + std::to_string(k) + "].result");
      EXPECT_TRUE(result == "0" || result == memErr) << c.name << ", frame " << k << ": " << result;
      refused += result == memErr;
    }
    EXPECT_GT(refused, 0) << c.name << ": the bound leaves too much for frames to fail";
    EXPECT_EQ(Get(v, "ImportAudio_25[0].result"), "0") << c.name;
    EXPECT_EQ(Get(v, "Shutdown_1.result"), "0") << c.name;
  }
}

// The clip's audio lasts as long as its stream: 3.003 s at 48 kHz.
TEST_F(ImporterSdk, AudioDurationIsTheStreams) {
  const auto v = Host({"--selectors", "0,39,37,1"}, Fixture("clip.corv"));
  EXPECT_EQ(Get(v, "GetInfo_37.audio_duration"), "144144");
  const knife::ProcessResult probe =
      knife::RunProcess({"ffprobe", "-v", "error", "-select_streams", "a:0", "-show_entries", "stream=duration_ts",
                         "-of", "default=noprint_wrappers=1", Fixture("clip.corv")});
  ASSERT_TRUE(probe.Succeeded()) << probe.output;
  EXPECT_EQ(Get(importer_host::ReadScriptOutput(probe.output), "duration_ts"), "144144");
}

// ---- frames

// Luma of a BGRA picture (BT.601 weights, full range).
cv::Mat Luma(const cv::Mat& bgra) {
  cv::Mat f;
  bgra.convertTo(f, CV_32FC4);
  std::vector<cv::Mat> c;
  cv::split(f, c);
  return 0.114f * c[0] + 0.587f * c[1] + 0.299f * c[2];
}

cv::Mat Y4mLuma(const std::string& path, int w, int h) {
  const std::vector<uint8_t> bytes = ReadBytes(path);
  const std::string text(bytes.begin(), bytes.end());
  std::size_t at = text.find("FRAME\n");
  if (at == std::string::npos || at + 6 + std::size_t(w) * h > bytes.size()) return cv::Mat();
  return cv::Mat(h, w, CV_8UC1, const_cast<uint8_t*>(bytes.data() + at + 6)).clone();
}

// The YUV frames' data is what their code says: a straight-line fit of Y
// against the luma of the BGRA render of the same frame has the slope and
// offset of the range the offered code names.
TEST_F(ImporterSdk, YuvDataMatchesTheRangeOfItsCode) {
  const std::string y4m = Path("frame.y4m"), png = Path("frame.png");
  const auto yuv = Host({"--selectors", "0,39,37,27,47,1", "--frames", "10", "--yuv", y4m}, Fixture("clip.corv"));
  const auto bgra = Host({"--selectors", "0,39,37,27,47,1", "--frames", "10", "--bgra", png, "--pixel-format",
                          std::to_string(kPixelFormatBgra)},
                         Fixture("clip.corv"));
  ASSERT_EQ(Get(yuv, "GetSourceVideo_47[10].result"), "0");
  ASSERT_EQ(Get(bgra, "GetSourceVideo_47[10].result"), "0");
  const int32_t code = std::stoi(Get(yuv, "GetIndPixelFormat_27.pixel_format"));
  ASSERT_TRUE(code == kPixelFormatYuv420Planar || code == kPixelFormatYuv420PlanarFullRange) << code;
  const cv::Mat y = Y4mLuma(y4m, kWidth, kHeight);
  const cv::Mat picture = cv::imread(png, cv::IMREAD_UNCHANGED);
  ASSERT_FALSE(y.empty());
  ASSERT_EQ(picture.size(), y.size());
  const cv::Mat l = Luma(picture);
  cv::Mat yf;
  y.convertTo(yf, CV_32F);
  // Least squares Y = a L + b.
  const double n = static_cast<double>(y.total());
  const double sl = cv::sum(l)[0], sy = cv::sum(yf)[0], sll = l.dot(l), sly = l.dot(yf);
  const double a = (n * sly - sl * sy) / (n * sll - sl * sl), b = (sy - a * sl) / n;
  std::cout << "Y = " << a << " L + " << b << " under code " << std::hex << code << std::dec << "\n";
  const bool full = code == kPixelFormatYuv420PlanarFullRange;
  EXPECT_NEAR(a, full ? 1.0 : 219.0 / 255.0, 0.02);
  EXPECT_NEAR(b, full ? 0.0 : 16.0, 3.0);
}

// The library's own RGBA render of the clip's first picture, upright.
cv::Mat ClientPicture(const std::string& clip, const std::string& out) {
  const knife::ProcessResult r =
      knife::RunProcess({CORMEDIA_CLIENT, "--frame", "0", "--rgba", out, kPluginDir + "/libCorMedia.so", clip});
  EXPECT_TRUE(r.Succeeded()) << r.output;
  return cv::imread(out, cv::IMREAD_UNCHANGED);
}

// BGRA frames (a photo, and a video frame asked in BGRA) come bottom row
// first at the frame's row bytes: upright again, they are the library's own
// render, and the padding after each row keeps the host's bytes.
TEST_F(ImporterSdk, BgraBottomUpAtTheFramesRowBytes) {
  struct Case {
    const char* clip;
    int32_t padding;
  };
  const Case cases[] = {{"photo.corp", 0}, {"photo.corp", 64}, {"clip.corv", 0}, {"clip.corv", 36}};
  for (const Case& c : cases) {
    const std::string label = std::string(c.clip) + " padding " + std::to_string(c.padding);
    const std::string png = Path("host.png");
    std::vector<std::string> options = {"--selectors", "0,39,37,27,47,9,1", "--bgra", png, "--row-padding",
                                        std::to_string(c.padding), "--pixel-format", std::to_string(kPixelFormatBgra)};
    const auto v = Host(options, Fixture(c.clip));
    ASSERT_EQ(Get(v, "GetSourceVideo_47[0].result"), "0") << label;
    EXPECT_EQ(Get(v, "GetSourceVideo_47[0].row_bytes"), std::to_string(kWidth * 4 + c.padding)) << label;
    EXPECT_EQ(Get(v, "GetSourceVideo_47[0].padding_intact"), "1") << label;
    const cv::Mat ours = cv::imread(png, cv::IMREAD_UNCHANGED);
    const cv::Mat theirs = ClientPicture(Fixture(c.clip), Path("client.png"));
    ASSERT_FALSE(ours.empty()) << label;
    ASSERT_EQ(ours.size(), theirs.size()) << label;
    ASSERT_EQ(ours.type(), theirs.type()) << label;
    EXPECT_EQ(cv::norm(ours, theirs, cv::NORM_INF), 0.0) << label;
  }
}

// A frame asked at a size other than the clip's is refused before anything
// is made or written (the importer names the clip's size alone); a frame the
// host cannot make is never written into and answers a code of the
// interface.
TEST_F(ImporterSdk, OtherSizesAndFailedFramesAreRefused) {
  struct Case {
    const char* name;
    std::vector<std::string> options;
    Result code;
  };
  const std::string bgra = std::to_string(kPixelFormatBgra), yuv = std::to_string(kPixelFormatYuv420Planar);
  // A frame the creator refuses is memory the host refused (imMemErr), not
  // a clip without content; a size or format not made is unsupported.
  const Case cases[] = {
      {"BGRA at 320 x 160", {"--pixel-format", bgra, "--frame-size", "320x160"}, Result::Unsupported},
      {"BGRA at 960 x 480", {"--pixel-format", bgra, "--frame-size", "960x480"}, Result::Unsupported},
      {"YUV at 320 x 160", {"--pixel-format", yuv, "--frame-size", "320x160"}, Result::Unsupported},
      {"BGRA, the creator fails", {"--pixel-format", bgra, "--create-fails"}, Result::MemoryError},
      {"YUV, the creator fails", {"--pixel-format", yuv, "--create-fails"}, Result::MemoryError},
      {"full-range YUV", {"--pixel-format", std::to_string(kPixelFormatYuv420PlanarFullRange)}, Result::Unsupported},
  };
  for (const Case& c : cases) {
    std::vector<std::string> options = {"--selectors", "0,39,37,27,47,9,1"};
    options.insert(options.end(), c.options.begin(), c.options.end());
    const auto v = Host(options, Fixture("clip.corv"));
    EXPECT_EQ(Get(v, "GetSourceVideo_47[0].result"), std::to_string(Code(c.code))) << c.name;
    EXPECT_EQ(Get(v, "GetSourceVideo_47[0].frame"), "0") << c.name;
    EXPECT_EQ(Get(v, "GetSourceVideo_47[0].leaked"), "0") << c.name;
    EXPECT_EQ(Get(v, "Shutdown_1.result"), "0") << c.name;
  }
}

// A frame the host's cache holds costs no frame of the importer's.
TEST_F(ImporterSdk, CacheHitMakesNoFrame) {
  for (const char* format : {"0", "1634887522"}) {
    const auto v = Host({"--selectors", "0,39,37,27,47,9,1", "--frames", "3,4", "--cache-hit", "--pixel-format", format},
                        Fixture("clip.corv"));
    for (const char* frame : {"3", "4"}) {
      const std::string k = std::string("GetSourceVideo_47[") + frame + "].";
      EXPECT_EQ(Get(v, k + "result"), "0") << format;
      EXPECT_EQ(Get(v, k + "frame"), "1") << format;
      EXPECT_EQ(Get(v, k + "leaked"), "0") << format;
    }
    EXPECT_EQ(Get(v, "Host.frames_created"), "0") << format;
  }
}

// Every suite the importer acquired is given back by the end of the
// session, the YUV planes' suite among them.
TEST_F(ImporterSdk, EverySuiteAcquiredIsReleased) {
  const auto v = Host({"--selectors", "0,39,37,27,47,9,1", "--frames", "0,1"}, Fixture("clip.corv"));
  EXPECT_EQ(Get(v, "GetSourceVideo_47[1].result"), "0");
  EXPECT_NE(Get(v, "Shutdown_1.acquired[Premiere PPix 2 Suite]"), "0");
  EXPECT_EQ(Get(v, "Shutdown_1.suites_held"), "0");
  EXPECT_EQ(Get(v, "Shutdown_1.held"), "");
}

// A host that honours keepLoaded 0 frees the plug-in after shutdown and
// loads it again: the second session works as the first.
TEST_F(ImporterSdk, SecondLoadCycleWorks) {
  std::string output;
  const auto v = Host({"--selectors", "0,39,37,27,47,9,1", "--reload"}, Fixture("clip.corv"), &output);
  EXPECT_EQ(Get(v, "Reload.loaded"), "1");
  EXPECT_EQ(Get(v, "Init_0.keep_loaded"), "0");
  // The later lines, of the second session, win.
  for (const char* key : {"Init_0.result", "OpenFile_39.result", "GetInfo_37.result", "GetSourceVideo_47[0].result",
                          "CloseFile_9.result", "Shutdown_1.result"})
    EXPECT_EQ(Get(v, key), "0") << key;
  EXPECT_EQ(Get(v, "GetInfo_37.width"), std::to_string(kWidth));
  EXPECT_EQ(output.find("already exists in database"), std::string::npos);
}

// A file that cannot be read is refused at open with the bad-file code,
// never opened as an empty clip.
TEST_F(ImporterSdk, UnreadableFilesAreRefusedAtOpen) {
  const std::string missing = Path("missing.corv"), empty = Path("empty.corv");
  std::ofstream(empty).close();
  for (const std::string& file : {missing, Fixture("text.corv"), empty}) {
    const auto v = Host({"--selectors", "0,39,1"}, file);
    EXPECT_EQ(Get(v, "OpenFile_39.result"), std::to_string(Code(Result::FileRefused))) << file;
  }
}

// A clip whose file is deleted after a quiet answers its frames and its
// audio with an error code of the interface, never its last frame or
// untouched buffers as success.
TEST_F(ImporterSdk, DeletedFileFramesAndAudioAnswerAnError) {
  const std::string clip = Path("gone.corv");
  for (const char* format : {"0", "1634887522"}) {
    fs::copy_file(Fixture("clip.corv"), clip, fs::copy_options::overwrite_existing);
    // Frame 5, quiet, the file deleted, frame 5 and audio again.
    const auto v = Host({"--selectors", "0,39,37,27,47,8,1000,47,25,9,1", "--frames", "5", "--pixel-format", format,
                         "--audio", "0,1000", Path("gone.f32le")},
                        clip);
    EXPECT_EQ(Get(v, "DeleteClip.removed"), "1");
    EXPECT_TRUE(IsFailureCode(Get(v, "GetSourceVideo_47[5].result"))) << format << ": "
                                                                      << Get(v, "GetSourceVideo_47[5].result");
    EXPECT_EQ(Get(v, "GetSourceVideo_47[5].frame"), "0") << format;
    EXPECT_EQ(Get(v, "GetSourceVideo_47[5].leaked"), "0") << format;
    EXPECT_TRUE(IsFailureCode(Get(v, "ImportAudio_25[0].result"))) << format << ": "
                                                                   << Get(v, "ImportAudio_25[0].result");
  }
}

// A frame the importer made and cannot deliver goes back through the pixel
// suite's dispose, never through the creator suite's ClonePPix: the frame of
// a deleted clip, asked in YUV and in BGRA.
TEST_F(ImporterSdk, FramesGoBackThroughThePixelSuitesDispose) {
  const std::string clip = Path("gone.corv");
  for (const char* format : {"0", "1634887522"}) {
    fs::copy_file(Fixture("clip.corv"), clip, fs::copy_options::overwrite_existing);
    const auto v = Host({"--selectors", "0,39,37,27,47,8,1000,47,9,1", "--frames", "5", "--pixel-format", format}, clip);
    ASSERT_EQ(Get(v, "DeleteClip.removed"), "1") << format;
    EXPECT_NE(Get(v, "GetSourceVideo_47[5].result"), "0") << format;
    EXPECT_EQ(Get(v, "GetSourceVideo_47[5].clone_calls"), "0") << format;
    EXPECT_EQ(Get(v, "Host.clone_calls"), "0") << format;
    // The first frame was handed over, the second made and given back.
    EXPECT_EQ(Get(v, "Host.frames_created"), "2") << format;
    EXPECT_EQ(Get(v, "Host.frames_disposed"), "1") << format;
  }
}

// ---- damaged files

// The luma planes of every frame of a Y4M file.
std::vector<cv::Mat> Y4mFrames(const std::string& path, int w, int h) {
  const std::vector<uint8_t> bytes = ReadBytes(path);
  const std::string text(bytes.begin(), bytes.end());
  std::vector<cv::Mat> frames;
  const std::size_t frameBytes = std::size_t(w) * h * 3 / 2;
  for (std::size_t at = text.find("FRAME\n"); at != std::string::npos && at + 6 + frameBytes <= bytes.size();
       at = text.find("FRAME\n", at + 6 + frameBytes))
    frames.push_back(cv::Mat(h, w, CV_8UC1, const_cast<uint8_t*>(bytes.data() + at + 6)).clone());
  return frames;
}

// Every frame and audio answer of a damaged file is the clip's own data at
// that position (the undamaged clip's frame or samples) or an error code of
// the interface, whatever the order asked.
TEST_F(ImporterSdk, DamagedFilesAnswerTheirOwnDataOrACode) {
  const std::vector<float> want = Decoded(Fixture("travel.corv"), Path("reference.f32le"));
  const std::string blocks = "0,48000;48000,48000;96000,48144";
  for (const char* order : {"0,44,45,89", "89,45,44,0", "45,89"}) {
    // The undamaged clip's frames: every one delivered, each its own picture.
    const auto good = Host({"--selectors", "0,39,37,27,47,9,1", "--frames", order, "--yuv", Path("good.y4m")},
                           Fixture("travel.corv"));
    const std::vector<cv::Mat> truth = Y4mFrames(Path("good.y4m"), kWidth, kHeight);
    std::vector<int64_t> frames;
    for (std::size_t from = 0; from < std::strlen(order);) {
      std::size_t end = std::string(order).find(',', from);
      if (end == std::string::npos) end = std::strlen(order);
      frames.push_back(std::stoll(std::string(order).substr(from, end - from)));
      from = end + 1;
    }
    ASSERT_EQ(truth.size(), frames.size()) << order;
    for (std::size_t i = 1; i < truth.size(); ++i)
      ASSERT_GT(cv::norm(truth[i], truth[i - 1], cv::NORM_L1) / truth[i].total(), 0.5) << "frames of their own";
    for (const char* kind : {"far-stco", "zero-stts"}) {
      const std::string label = std::string(kind) + " in the order " + order;
      const std::string clip = Fixture(std::string(kind) + ".corv");
      const auto v = Host({"--selectors", "0,39,37,27,47,25,9,1", "--frames", order, "--yuv", Path("damaged.y4m"),
                           "--audio", blocks, Path("damaged.f32le")},
                          clip);
      if (Get(v, "OpenFile_39.result") != "0") {
        EXPECT_TRUE(Get(v, "OpenFile_39.result") == "2" || Get(v, "OpenFile_39.result") == "29") << label;
        continue;
      }
      const std::vector<cv::Mat> got = Y4mFrames(Path("damaged.y4m"), kWidth, kHeight);
      std::size_t delivered = 0;
      for (std::size_t i = 0; i < frames.size(); ++i) {
        const std::string result = Get(v, "GetSourceVideo_47[" + std::to_string(frames[i]) + "].result");
        if (result != "0") {
          EXPECT_TRUE(IsFailureCode(result)) << label << ", frame " << frames[i] << ": " << result;
          continue;
        }
        ASSERT_LT(delivered, got.size()) << label;
        const double error = cv::norm(got[delivered++], truth[i], cv::NORM_INF);
        EXPECT_LE(error, 2.0) << label << ", frame " << frames[i] << " is not its own picture";
      }
      // Audio blocks: the decoded samples, or a code.
      const std::vector<float> samples = Floats(Path("damaged.f32le"));
      std::size_t at = 0;
      int block = 0;
      for (const auto& [start, count] : std::vector<std::pair<int64_t, int64_t>>{{0, 48000}, {48000, 48000}, {96000, 48144}}) {
        const std::string result = Get(v, "ImportAudio_25[" + std::to_string(block++) + "].result");
        if (result != "0") {
          EXPECT_TRUE(IsFailureCode(result)) << label << ", audio from " << start << ": " << result;
          continue;
        }
        std::size_t wrong = 0;
        for (int64_t k = 0; k < count * 2 && at < samples.size(); ++k, ++at)
          if (samples[at] != want[static_cast<std::size_t>(start * 2 + k)]) ++wrong;
        EXPECT_EQ(wrong, 0u) << label << ", audio from " << start;
      }
    }
  }
}

// A file without a usable time base (its media time scale 0) is refused at
// open, never opened as a clip of duration 0.
TEST_F(ImporterSdk, FileWithoutATimeBaseIsRefusedAtOpen) {
  const auto v = Host({"--selectors", "0,39,1"}, Fixture("zero-mdhd.corv"));
  const std::string result = Get(v, "OpenFile_39.result");
  EXPECT_TRUE(result == std::to_string(Code(Result::BadHeader)) || result == std::to_string(Code(Result::FileRefused)))
      << result;
}

// A clip whose sample-size table lists 45 of the 90 samples its time table
// holds (FFmpeg's index then places samples of the second half that are not
// there) is refused at open, as every export refuses it, never listed with
// frames it cannot draw.
TEST_F(ImporterSdk, AClipWhoseSampleTablesDisagreeIsRefusedAtOpen) {
  const auto v = Host({"--selectors", "0,39,1"}, Fixture("stsz-count-45.corv"));
  const std::string result = Get(v, "OpenFile_39.result");
  EXPECT_TRUE(result == std::to_string(Code(Result::BadHeader)) || result == std::to_string(Code(Result::FileRefused)))
      << result;
}

// ---- settings

// A choice made in the settings dialog is kept in the clip's preferences
// block: after shutdown, unload and a new load with the same block, and in a
// new process given the block back, the clip renders with it (the next
// dialog is shown it too).
TEST_F(ImporterSdk, SettingsSurviveAReloadAndANewProcess) {
  const fs::path install = dir_ / "install";
  importer_test::MakeStandInDialog(install, kPluginDir);
  std::ofstream(install / "response-1.json")
      << R"({"Response": {"enable_stabilization": 0, "enable_directional": 0, "enable_dynamic_stitching": 0,
           "enable_image_fusion": 0, "enable_drone_flag": 0, "projection_layout": 64, "accessory": 1,
           "dewarp_type": 0}})";
  const std::string prefs = Path("clip.prefs");
  // Frame 10 with the defaults, the dialog, frame 10 again; then a second
  // load cycle with the block: frame 10, a dialog that is cancelled, frame 10.
  const auto first = Host({"--selectors", "0,39,37,27,47,38,47,9,1", "--frames", "10", "--yuv", Path("first.y4m"),
                           "--reload", "--prefs", prefs},
                          Fixture("clip.corv"));
  EXPECT_EQ(Get(first, "Reload.loaded"), "1");
  EXPECT_EQ(Get(first, "GetPrefs_38.counter"), "2") << "the counter at offset 24 goes on";
  // A new process with the block the project kept.
  const auto second = Host({"--selectors", "0,39,37,27,47,9,1", "--frames", "10", "--yuv", Path("second.y4m"),
                            "--prefs", prefs},
                           Fixture("clip.corv"));
  std::vector<cv::Mat> f = Y4mFrames(Path("first.y4m"), kWidth, kHeight);
  const std::vector<cv::Mat> g = Y4mFrames(Path("second.y4m"), kWidth, kHeight);
  ASSERT_EQ(f.size(), 4u);
  ASSERT_EQ(g.size(), 1u);
  f.push_back(g[0]);
  const double changed = cv::norm(f[1], f[0], cv::NORM_L1) / f[0].total();
  std::cout << "the choice changes the frame by " << changed << " levels on average\n";
  ASSERT_GT(changed, 1.0) << "the choice shows in the picture";
  // A context built with the choice and one that took it at a frame draw
  // the same view within a fraction of a level (0.74 on average here);
  // the defaults are 15 levels away.
  const auto off = [&](int k) { return cv::norm(f[k], f[1], cv::NORM_L1) / f[k].total(); };
  EXPECT_LT(off(2), changed / 10) << "after the reload";
  EXPECT_LT(off(3), changed / 10) << "after a cancelled dialog";
  EXPECT_LT(off(4), changed / 10) << "in a new process";
  EXPECT_LE(cv::norm(f[3], f[2], cv::NORM_INF), 2.0) << "a cancelled dialog changes nothing";
  std::ifstream seen(install / "seen-2.json");
  const std::string text((std::istreambuf_iterator<char>(seen)), std::istreambuf_iterator<char>());
  EXPECT_NE(text.find("\"accessory\": 1"), std::string::npos) << text;
}

// ---- the stabilised picture

// The plug-in's stabilised frame is the program's export's frame at that
// time with the same settings (both stabilised, both through the render
// engine, each vertex turned by the gyro at the moment its part of the frame
// was read out): the best yaw between the two is no turn at all and the
// frames agree above 30 dB away from the poles (a frame turned as one by the
// gyro at its own time is 29 dB from the export's on a turning rig). On a Heron2 rig turning at 60 degrees a second (a
// column is 0.56 degrees, 9 ms of the turn), a stabiliser that reads the gyro
// 34 ms elsewhere turns the picture by 4 columns (17 dB as it stands); on a
// Kestrel S rig standing still (camera type 4, whose stabiliser integrates
// the gyro and levels the path against gravity), a path levelled off by
// 0.9 degrees gives 20 dB.
//
// The turn between the two, to a fiftieth of a column: the yaw that best
// carries the export's picture onto the plug-in's (each row turned by a phase
// ramp of its spectrum, the longitude wrapping), within 0.1 degree at the
// turning clip's start, middle and end.
using yaw_measure::BestYawDegrees;

TEST_F(ImporterSdk, StabilisedFrameIsTheExportsFrameAtThatTime) {
  struct Case {
    const char* clip;
    std::vector<int> frames;
  };
  // The turning clip's start, middle and its frames before the last (where
  // the store's forward pass ends and its backward pass begins), each
  // against one export of the clip.
  const Case cases[] = {{"turning.corv", {2, 15, 25, 26, 27, 28, 29}}, {"kestrel_s.corv", {5}}};
  for (const Case& c : cases) {
    const std::string exported = Path("exported.mp4");
    fs::remove(exported);
    const knife::ProcessResult r = knife::RunProcess({COR_EXPORT, "--road", "gl", Fixture(c.clip), exported});
    ASSERT_TRUE(r.Succeeded()) << r.output;
    std::string list;
    for (int k : c.frames) list += (list.empty() ? "" : ",") + std::to_string(k);
    const std::string png = Path("plugin.png");
    const auto v = Host({"--selectors", "0,39,37,27,47,9,1", "--frames", list, "--bgra", png, "--pixel-format",
                         std::to_string(kPixelFormatBgra)},
                        Fixture(c.clip));
    // The export's frames as ffmpeg decodes them, numbered from 0.
    const std::string decoded = Path("exported-%d.png");
    ASSERT_TRUE(knife::RunProcess({"ffmpeg", "-v", "error", "-y", "-nostdin", "-i", exported, "-start_number", "0",
                                   decoded})
                    .Succeeded());
    for (int frame : c.frames) {
      const std::string k = std::to_string(frame);
      ASSERT_EQ(Get(v, "GetSourceVideo_47[" + k + "].result"), "0") << c.clip << " at frame " << frame;
      const cv::Mat ours =
          cv::imread(c.frames.size() > 1 ? Path("plugin-" + k + ".png") : png, cv::IMREAD_COLOR);
      const cv::Mat theirs = cv::imread(Path("exported-" + k + ".png"), cv::IMREAD_COLOR);
      ASSERT_FALSE(ours.empty()) << c.clip << " at frame " << frame;
      ASSERT_EQ(ours.size(), theirs.size()) << c.clip << " at frame " << frame;
      cv::Mat mask(ours.size(), CV_8UC1, cv::Scalar(255));
      mask(cv::Range(0, mask.rows * 15 / 180), cv::Range::all()).setTo(0);
      mask(cv::Range(mask.rows - mask.rows * 15 / 180, mask.rows), cv::Range::all()).setTo(0);
      int best = 0;
      double bestPsnr = 0.0;
      for (int shift = -12; shift <= 12; ++shift) {
        const double psnr = cormedia_test::MaskedPsnr(
            ours, cormedia_test::ShiftedColumns(theirs, (shift + ours.cols) % ours.cols), mask);
        if (psnr > bestPsnr) bestPsnr = psnr, best = shift;
      }
      const double asIs = cormedia_test::MaskedPsnr(ours, theirs, mask);
      const double yaw = BestYawDegrees(ours, theirs);
      std::cout << c.clip << ", the plug-in against the export at frame " << frame << ": " << asIs
                << " dB as they stand, best " << bestPsnr << " dB turned by " << best << " columns; " << yaw
                << " degrees of yaw apart\n";
      EXPECT_LE(std::abs(best), 1) << c.clip << " at frame " << frame << ": the plug-in's picture is the export's turned by "
                                   << best << " columns";
      EXPECT_LE(std::abs(yaw), 0.1) << c.clip << " at frame " << frame;
      EXPECT_GT(asIs, 30.0) << c.clip << " at frame " << frame;
    }
  }
}

// ---- requested formats

// The whole list of requested formats is read, in order of preference, and
// no list means the importer's own format.
TEST_F(ImporterSdk, RequestedFormatsAreReadAsAList) {
  struct Case {
    const char* clip;
    std::vector<std::string> options;
    int32_t served;
  };
  const std::string fullRange = std::to_string(kPixelFormatYuv420PlanarFullRange);
  const std::string bgra = std::to_string(kPixelFormatBgra), yuv = std::to_string(kPixelFormatYuv420Planar);
  const Case cases[] = {
      {"clip.corv", {"--pixel-format", fullRange + "," + bgra}, kPixelFormatBgra},
      {"clip.corv", {"--pixel-format", fullRange + "," + yuv + "," + bgra}, kPixelFormatYuv420Planar},
      {"clip.corv", {"--no-formats"}, kPixelFormatYuv420Planar},
      {"photo.corp", {"--no-formats"}, kPixelFormatBgra},
  };
  for (const Case& c : cases) {
    std::vector<std::string> options = {"--selectors", "0,39,37,27,47,9,1"};
    options.insert(options.end(), c.options.begin(), c.options.end());
    const auto v = Host(options, Fixture(c.clip));
    const std::string label = std::string(c.clip) + " " + c.options.back();
    EXPECT_EQ(Get(v, "GetSourceVideo_47[0].result"), "0") << label;
    EXPECT_EQ(Get(v, "GetSourceVideo_47[0].pixel_format"), std::to_string(c.served)) << label;
    EXPECT_EQ(Get(v, "GetSourceVideo_47[0].size"), std::to_string(kWidth) + "x" + std::to_string(kHeight)) << label;
  }
}

// ---- smaller points of the interface

// A refused open leaves no private record behind: the host sends no close
// for a file it could not open.
TEST_F(ImporterSdk, RefusedOpenDisposesThePrivateRecord) {
  std::ofstream(Path("empty.corv")).close();
  for (const std::string& file : {Path("missing.corv"), Path("empty.corv"), Fixture("text.corv"), Fixture("plain.mp4")}) {
    const auto v = Host({"--selectors", "0,39,1"}, file);
    EXPECT_EQ(Get(v, "OpenFile_39.result"), std::to_string(Code(Result::FileRefused))) << file;
    EXPECT_EQ(Get(v, "OpenFile_39.private_data"), "0") << file;
    EXPECT_EQ(Get(v, "Host.handles_live"), "0") << file;
  }
}

// Each file format has a file type of its own; the extensions of one format
// come in one list, each ended by a null. Video without alpha says so.
TEST_F(ImporterSdk, FormatsOnceEachAndNoAlpha) {
  const auto v = Host({"--selectors", "0,14,1"}, Fixture("clip.corv"));
  std::map<std::string, std::string> extensions;
  int formats = 0;
  for (; Get(v, "GetIndFormat_14[" + std::to_string(formats) + "].result") == "0"; ++formats) {
    const std::string k = "GetIndFormat_14[" + std::to_string(formats) + "].";
    EXPECT_EQ(extensions.count(Get(v, k + "file_type")), 0u) << "file type " << Get(v, k + "file_type") << " twice";
    extensions[Get(v, k + "file_type")] = Get(v, k + "extensions");
  }
  EXPECT_EQ(formats, 2);
  EXPECT_EQ(extensions[std::to_string(kFileTypeVideo)], "corv,mp4");
  EXPECT_EQ(extensions[std::to_string(kFileTypePhoto)], "corp");
  for (const char* clip : {"clip.corv", "photo.corp"}) {
    const auto info = Host({"--selectors", "0,39,37,9,1"}, Fixture(clip));
    EXPECT_EQ(Get(info, "GetInfo_37.alpha_type"), "5") << clip << ": alphaNone";
  }
}

// The analysis selectors describe the file as it is: its codec and size, and
// for each coded frame its bytes and whether it is a key frame (as ffprobe
// lists the packets).
TEST_F(ImporterSdk, AnalysisDescribesTheFile) {
  const auto v = Host({"--selectors", "0,39,37,12,13,9,1"}, Fixture("clip.corv"));
  const std::string text = Get(v, "AnalysisText_12.text");
  EXPECT_NE(text.find("H.264"), std::string::npos) << text;
  EXPECT_NE(text.find("640 x 320"), std::string::npos) << text;
  const knife::ProcessResult probe =
      knife::RunProcess({"ffprobe", "-v", "error", "-select_streams", "v:0", "-show_entries", "packet=size,flags", "-of",
                         "csv=p=0", Fixture("clip.corv")});
  ASSERT_TRUE(probe.Succeeded()) << probe.output;
  std::string want;
  std::istringstream lines(probe.output);
  for (std::string line; std::getline(lines, line);) {
    const std::size_t comma = line.find(',');
    if (comma == std::string::npos) continue;
    want += (want.empty() ? "" : ",") + line.substr(0, comma) +
            (line.find('K', comma) != std::string::npos ? "K" : "");
  }
  EXPECT_EQ(Get(v, "DataRateAnalysis_13.entries"), want);
}

// The trim selector's whole-clip copy reports its progress to the host and,
// while the host answers 1 (go on), writes the clip's bytes; the host's 0
// stops it.
TEST_F(ImporterSdk, CopyReportsProgress) {
  const std::string dest = Path("copy.corv");
  const auto v = Host({"--selectors", "0,39,37,44,9,1", "--copy-to", dest}, Fixture("clip.corv"));
  EXPECT_EQ(Get(v, "TrimFile_44.result"), "0");
  EXPECT_NE(Get(v, "TrimFile_44.progress_calls"), "0");
  EXPECT_NE(Get(v, "TrimFile_44.progress_calls"), "<none>");
  const std::string last = Get(v, "TrimFile_44.progress_last");
  const std::size_t slash = last.find('/');
  ASSERT_NE(slash, std::string::npos) << last;
  EXPECT_EQ(last.substr(0, slash), last.substr(slash + 1)) << "the last call reports the copy complete";
  EXPECT_EQ(Get(v, "TrimFile_44.progress_rising"), "1");
  EXPECT_EQ(ReadBytes(dest), ReadBytes(Fixture("clip.corv")));
  EXPECT_EQ(Get(v, "TrimFile_44.progress_calls_after_stop"), "0");
  // A host that asks the copy to stop gets the cancel code and no file.
  ExpectStopped("0,39,37,44,9,1", Fixture("clip.corv"), "TrimFile_44");
}

// A trim that cannot be written answers the SDK's code for its cause and
// leaves nothing at the destination or beside it: a destination without room
// for the clip imDiskFull (21, "disk full trimming file"), a folder that is
// not there imDiskErr (22).
TEST_F(ImporterSdk, ATrimThatCannotBeWrittenAnswersItsCause) {
  const uint64_t clipBytes = fs::file_size(Fixture("clip.corv"));
  llog_testing::SmallDisk disk(Path("small_disk"), "1m");
  if (!disk.mounted) GTEST_SKIP() << "a full disk needs a tmpfs of the test's (root)";
  ASSERT_TRUE(disk.LeaveFree(std::min<uint64_t>(clipBytes / 2, 256 * 1024)));
  struct Case {
    const char* name;
    std::string folder;
    Result want;
  };
  const Case cases[] = {{"a disk without room", disk.path, Result::DiskFull},
                        {"a folder that is not there", Path("no_such_folder"), Result::DiskError}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string dest = c.folder + "/trimmed.corv";
    const auto v = Host({"--selectors", "0,39,37,44,9,1", "--copy-to", dest}, Fixture("clip.corv"));
    EXPECT_EQ(Get(v, "TrimFile_44.result"), std::to_string(Code(c.want)));
    std::error_code ec;
    std::vector<std::string> left;
    for (const auto& entry : fs::directory_iterator(c.folder, ec))
      if (entry.path().filename() != "filler") left.push_back(entry.path().filename().string());
    EXPECT_TRUE(left.empty()) << testing::PrintToString(left);
  }
}

// The save selector's copy tells the host its progress as the trim does (the
// same calls on the same file) and, while the host answers 1, writes the
// file's bytes; a host that answers 0 gets the cancel code and no file,
// nothing left aside.
TEST_F(ImporterSdk, SaveCopyReportsProgressAndCanBeCanceled) {
  const std::string trimmed = Path("trimmed.corv"), saved = Path("saved.corv");
  const auto trim = Host({"--selectors", "0,39,37,44,9,1", "--copy-to", trimmed}, Fixture("long.corv"));
  const auto save = Host({"--selectors", "0,40,1", "--copy-to", saved}, Fixture("long.corv"));
  EXPECT_EQ(Get(save, "SaveFile_40.result"), "0");
  EXPECT_EQ(Get(save, "SaveFile_40.guard_intact"), "1");
  EXPECT_EQ(Get(trim, "TrimFile_44.result"), "0");
  EXPECT_EQ(Get(save, "SaveFile_40.progress_calls"), Get(trim, "TrimFile_44.progress_calls"));
  EXPECT_EQ(Get(save, "SaveFile_40.progress_last"), Get(trim, "TrimFile_44.progress_last"));
  EXPECT_EQ(Get(save, "SaveFile_40.progress_rising"), "1");
  const std::string last = Get(save, "SaveFile_40.progress_last");
  EXPECT_EQ(last, std::to_string(fs::file_size(Fixture("long.corv"))) + "/" +
                      std::to_string(fs::file_size(Fixture("long.corv"))));
  EXPECT_EQ(ReadBytes(saved), ReadBytes(Fixture("long.corv")));
  ExpectStopped("0,40,1", Fixture("long.corv"), "SaveFile_40");
}

// ---- clips shown in turn

// Two clips asked in turn (a transition) keep their decoders: each clip's
// video reader is made once, not at every switch.
TEST_F(ImporterSdk, InterleavedClipsKeepTheirDecoders) {
  const std::string a = Path("a.corv"), b = Path("b.corv");
  fs::copy_file(Fixture("clip.corv"), a);
  fs::copy_file(Fixture("travel.corv"), b);
  const knife::ProcessResult r = knife::RunProcess(
      {CORMEDIA_CLIENT, "--frame", "100", "--yuv", Path("turns.y4m"), kPluginDir + "/libCorMedia.so", a, b, a, b, a, b});
  ASSERT_TRUE(r.Succeeded()) << r.output;
  const std::vector<uint8_t> log = ReadBytes((dir_ / "home" / "corvana" / "corplugin.log").string());
  const std::string text(log.begin(), log.end());
  for (const std::string& clip : {a, b}) {
    const std::string line = "Construct video frame reader for: " + clip + "\n";
    int made = 0;
    for (std::size_t at = text.find(line); at != std::string::npos; at = text.find(line, at + 1)) ++made;
    EXPECT_EQ(made, 1) << clip;
  }
}

// ---- frame times

// A clip's pictures as ffprobe shows them: their presentation times in the
// video stream's time base, in display order.
struct PictureTimes {
  std::vector<int64_t> pts;
  int64_t tbNum = 0, tbDen = 0;
};
PictureTimes ProbePictures(const std::string& clip) {
  const knife::ProcessResult probe = knife::RunProcess({"ffprobe", "-v", "error", "-select_streams", "v:0",
                                                        "-show_entries", "stream=time_base:frame=pts", "-of",
                                                        "default=noprint_wrappers=1", clip});
  EXPECT_TRUE(probe.Succeeded()) << probe.output;
  PictureTimes times;
  std::istringstream lines(probe.output);
  for (std::string line; std::getline(lines, line);) {
    if (line.rfind("pts=", 0) == 0) times.pts.push_back(std::stoll(line.substr(4)));
    if (line.rfind("time_base=", 0) == 0) {
      const std::size_t slash = line.find('/');
      times.tbNum = std::stoll(line.substr(10, slash - 10));
      times.tbDen = std::stoll(line.substr(slash + 1));
    }
  }
  std::sort(times.pts.begin(), times.pts.end());
  return times;
}

// Every frame of a clip whose picture starts 0.5 s and one frame period
// after its sound (16001/30000 s, within a millisecond of 16 frame periods)
// is the picture due at the frame's time: the last picture whose time
// (ffprobe's) is at or before index x 1001/30000 s, the first one before any
// picture's time. Each frame is matched against the frames of the same
// clip without the delay, whose frame k is picture k.
TEST_F(ImporterSdk, EveryFrameOfALatePictureIsThePictureDueAtItsTime) {
  const PictureTimes times = ProbePictures(Fixture("late.corv"));
  ASSERT_EQ(times.pts.size(), 90u);
  ASSERT_GT(times.tbNum, 0);
  const auto info = Host({"--selectors", "0,39,37,1"}, Fixture("late.corv"));
  ASSERT_EQ(Get(info, "GetInfo_37.rate_scale"), "30000");
  ASSERT_EQ(Get(info, "GetInfo_37.rate_sample_size"), "1001");
  const int frames = std::stoi(Get(info, "GetInfo_37.video_duration")) / 1001;
  ASSERT_GE(frames, 90);
  const auto list = [](int n) {
    std::string text;
    for (int i = 0; i < n; ++i) text += (i ? "," : "") + std::to_string(i);
    return text;
  };
  const auto late = Host({"--selectors", "0,39,37,27,47,9,1", "--frames", list(frames), "--yuv", Path("late.y4m")},
                         Fixture("late.corv"));
  const auto plain = Host({"--selectors", "0,39,37,27,47,9,1", "--frames", list(90), "--yuv", Path("plain.y4m")},
                          Fixture("travel.corv"));
  const std::vector<cv::Mat> got = Y4mFrames(Path("late.y4m"), kWidth, kHeight);
  const std::vector<cv::Mat> pictures = Y4mFrames(Path("plain.y4m"), kWidth, kHeight);
  ASSERT_EQ(got.size(), static_cast<std::size_t>(frames));
  ASSERT_EQ(pictures.size(), 90u);
  int wrong = 0;
  for (int i = 0; i < frames; ++i) {
    ASSERT_EQ(Get(late, "GetSourceVideo_47[" + std::to_string(i) + "].result"), "0") << "frame " << i;
    // pts x tb <= i x 1001 / 30000, in integers.
    std::size_t due = 0;
    for (std::size_t k = 0; k < times.pts.size(); ++k)
      if (times.pts[k] * times.tbNum * 30000 <= int64_t{i} * 1001 * times.tbDen) due = k;
    std::size_t nearest = 0;
    double best = -1.0;
    for (std::size_t k = 0; k < pictures.size(); ++k) {
      const double d = cv::norm(got[static_cast<std::size_t>(i)], pictures[k], cv::NORM_L1);
      if (best < 0.0 || d < best) {
        best = d;
        nearest = k;
      }
    }
    const double error = cv::norm(got[static_cast<std::size_t>(i)], pictures[due], cv::NORM_INF);
    if (nearest != due || error > 2.0) {
      ++wrong;
      ADD_FAILURE() << "frame " << i << " is picture " << nearest << ", due is picture " << due << " (largest difference "
                    << error << ")";
    }
  }
  EXPECT_EQ(wrong, 0) << "of " << frames << " frames";
}

// ffmpeg's decode of a clip as grey pictures of w x h, in its order.
std::vector<cv::Mat> GreyPictures(const std::string& clip, const std::string& raw, int w, int h) {
  const knife::ProcessResult decoded = knife::RunProcess(
      {"ffmpeg", "-v", "error", "-nostdin", "-i", clip, "-vsync", "passthrough", "-f", "rawvideo", "-pix_fmt", "gray",
       "-y", raw});
  EXPECT_TRUE(decoded.Succeeded()) << decoded.output;
  const std::vector<uint8_t> gray = ReadBytes(raw);
  std::vector<cv::Mat> out;
  for (std::size_t at = 0; at + std::size_t(w) * h <= gray.size(); at += std::size_t(w) * h)
    out.push_back(cv::Mat(h, w, CV_8UC1, const_cast<uint8_t*>(gray.data()) + at).clone());
  return out;
}

// For each frame asked (in the order asked), the picture of source nearest
// by PSNR to the frame the host wrote of it, from the host's output and its
// frames file; -1 for a frame answered other than 0 (its answer in why).
std::vector<int> NearestPictures(const std::string& output, const std::string& y4m, std::size_t asked, int w, int h,
                                 const std::vector<cv::Mat>& source, std::vector<std::string>* answers) {
  std::istringstream lines(output);
  for (std::string line; std::getline(lines, line);)
    if (line.rfind("GetSourceVideo_47[", 0) == 0 && line.find("].result=") != std::string::npos)
      answers->push_back(line.substr(line.find('=') + 1));
  std::vector<int> nearest(asked, -1);
  if (answers->size() != asked) return nearest;
  const std::vector<cv::Mat> got = Y4mFrames(y4m, w, h);
  for (std::size_t i = 0, written = 0; i < asked; ++i) {
    if ((*answers)[i] != "0" || written >= got.size()) continue;
    const cv::Mat& frame = got[written++];
    double best = -1.0;
    for (std::size_t k = 0; k < source.size(); ++k) {
      const double psnr = cv::PSNR(frame, source[k]);
      if (psnr > best) {
        best = psnr;
        nearest[i] = static_cast<int>(k);
      }
    }
  }
  return nearest;
}

// MPEG-4 Visual with B-frames in open groups of pictures, stream-copied
// from AVI (pts = dts) and as ffmpeg writes it into MP4: every frame asked
// by index, at random positions and each a second time, is the source's
// picture due at k / rate (ffmpeg's decode of the AVI, picture k at k / 30
// s), nearest of all its pictures.
TEST_F(ImporterSdk, MpegFourVisualFramesAtAnyPositionAreTheSourcesPictures) {
  constexpr int kFrames = 60, kW = 320, kH = 160;
  const std::vector<cv::Mat> source = GreyPictures(Fixture("mpeg4.avi"), Path("source.gray"), kW, kH);
  ASSERT_EQ(source.size(), std::size_t{kFrames});
  // Every frame twice, each round in another random order.
  std::vector<int> asked;
  std::mt19937 random(5);
  for (int round = 0; round < 2; ++round) {
    std::vector<int> order(kFrames);
    for (int k = 0; k < kFrames; ++k) order[static_cast<std::size_t>(k)] = k;
    std::shuffle(order.begin(), order.end(), random);
    asked.insert(asked.end(), order.begin(), order.end());
  }
  std::string list;
  for (const int k : asked) list += (list.empty() ? "" : ",") + std::to_string(k);
  for (const char* clip : {"mpeg4_remux.corv", "mpeg4.corv"}) {
    SCOPED_TRACE(clip);
    std::string output;
    Host({"--selectors", "0,39,37,27,47,1", "--frames", list, "--yuv", Path("frames.y4m")}, Fixture(clip), &output);
    // The answers in the order asked; the frames written are those answered 0.
    std::vector<std::string> answers;
    const std::vector<int> nearest =
        NearestPictures(output, Path("frames.y4m"), asked.size(), kW, kH, source, &answers);
    ASSERT_EQ(answers.size(), asked.size());
    int right = 0;
    std::string wrong;
    for (std::size_t i = 0; i < asked.size(); ++i) {
      if (nearest[i] < 0) wrong += " " + std::to_string(asked[i]) + "->answer " + answers[i];
      else if (nearest[i] == asked[i]) ++right;
      else wrong += " " + std::to_string(asked[i]) + "->" + std::to_string(nearest[i]);
    }
    std::cout << clip << ": " << right << " of " << asked.size() << " frames are the picture due\n";
    EXPECT_EQ(right, static_cast<int>(asked.size())) << "frames asked -> picture given:" << wrong;
  }
}

// A clip with B-frames behind an edit list of many entries (3003 edits of
// 1 ms that each show its first picture, 3000 empty edits of 1 ms and the
// clip in 300 edits of 10 ms, or 5 and 3000 edits of no duration, which show
// nothing, before the clip's edit: its 90 frames, as ffprobe reads it):
// every frame asked by index, in a random
// order, is the picture the edits show at index x sample size / rate s,
// the last of the clip's pictures whose time there is at or before it
// (picture i at lead + i / 30 s; the first before), against ffmpeg's decode
// of the clip without the edit list, nearest by PSNR.
TEST_F(ImporterSdk, FramesOfClipsOfManyEditsAreThePicturesTheEditsShow) {
  constexpr int kW = 320, kH = 160;
  const std::vector<cv::Mat> source = GreyPictures(Fixture("bframes.mp4"), Path("bframes.gray"), kW, kH);
  ASSERT_EQ(source.size(), 90u);
  const struct {
    const char* clip;
    int64_t leadMs;  // where the clip's first picture is shown
    int frames;      // the frames announced; 0: at least 170
  } rows[] = {{"many_media.corv", 3003, 0}, {"many_pieces.corv", 3000, 0}, {"zero_5.corv", 0, 90},
              {"zero_3000.corv", 0, 90}};
  for (const auto& row : rows) {
    SCOPED_TRACE(row.clip);
    const auto info = Host({"--selectors", "0,39,37,1"}, Fixture(row.clip));
    const int64_t scale = std::stoll(Get(info, "GetInfo_37.rate_scale"));
    const int64_t size = std::stoll(Get(info, "GetInfo_37.rate_sample_size"));
    ASSERT_GT(scale, 0);
    ASSERT_GT(size, 0);
    const int frames = static_cast<int>(std::stoll(Get(info, "GetInfo_37.video_duration")) / size);
    if (row.frames > 0) {
      ASSERT_EQ(frames, row.frames);
    } else {
      ASSERT_GE(frames, 170);
    }
    std::vector<int> asked(static_cast<std::size_t>(frames));
    for (int k = 0; k < frames; ++k) asked[static_cast<std::size_t>(k)] = k;
    std::mt19937 random(7);
    std::shuffle(asked.begin(), asked.end(), random);
    std::string list;
    for (const int k : asked) list += (list.empty() ? "" : ",") + std::to_string(k);
    std::string output;
    Host({"--selectors", "0,39,37,27,47,1", "--frames", list, "--yuv", Path("many.y4m")}, Fixture(row.clip), &output);
    std::vector<std::string> answers;
    const std::vector<int> nearest =
        NearestPictures(output, Path("many.y4m"), asked.size(), kW, kH, source, &answers);
    ASSERT_EQ(answers.size(), asked.size());
    int right = 0;
    std::string wrong;
    for (std::size_t i = 0; i < asked.size(); ++i) {
      // The last i with lead + i / 30 <= k x size / scale, in integers.
      const int64_t k = asked[i];
      const int64_t due =
          std::clamp<int64_t>((k * size * 30000 - row.leadMs * 30 * scale) / (scale * 1000), 0, 89);
      if (nearest[i] == due) ++right;
      else wrong += " " + std::to_string(k) + "->" + (nearest[i] < 0 ? "answer " + answers[i] : std::to_string(nearest[i])) +
                    "(due " + std::to_string(due) + ")";
    }
    std::cout << row.clip << ": " << right << " of " << asked.size() << " frames are the picture due\n";
    EXPECT_EQ(right, static_cast<int>(asked.size())) << "frames asked -> picture given:" << wrong;
  }
}

// A trim of part of a clip, which the trim check says cannot be done,
// answers imCantTrim (no disk failed) and leaves no file.
TEST_F(ImporterSdk, ATrimOfPartOfAClipAnswersCantTrim) {
  const std::string dest = Path("part.corv");
  const auto v = Host({"--selectors", "0,39,37,43,44,9,1", "--copy-to", dest, "--trim-frames", "30"},
                      Fixture("clip.corv"));
  EXPECT_EQ(Get(v, "CheckTrim_43.result"), std::to_string(Code(Result::CantTrim)));
  EXPECT_EQ(Get(v, "TrimFile_44.result"), std::to_string(Code(Result::CantTrim)));
  EXPECT_EQ(Get(v, "TrimFile_44.progress_calls"), "0");
  EXPECT_FALSE(fs::exists(dest));
}

// Without a display the library makes no off-screen OpenGL context: the
// plug-in's log says at open that the clip's frames cannot be drawn, and
// each frame answers imDecompressionError (the frame could not be made),
// neither a read failure nor a missing file.
TEST_F(ImporterSdk, WithoutADisplayFramesAnswerThatTheyCannotBeMade) {
  const fs::path log = dir_ / "home" / "corvana" / "corplugin.log";
  const auto noDisplay = [&](const std::vector<std::string>& options) {
    std::vector<std::string> argv = {"/usr/bin/env", "-u", "DISPLAY", "-u", "WAYLAND_DISPLAY", IMPORTER_HOST};
    argv.insert(argv.end(), options.begin(), options.end());
    argv.push_back(IMPORTER_PLUGIN);
    argv.push_back(Fixture("clip.corv"));
    const knife::ProcessResult r = knife::RunProcess(argv);
    EXPECT_TRUE(r.started && r.signal == 0) << r.output;
    return importer_host::ReadScriptOutput(r.output);
  };
  const auto opened = noDisplay({"--selectors", "0,39,37,9,1"});
  EXPECT_EQ(Get(opened, "OpenFile_39.result"), "0");
  const std::vector<uint8_t> bytes = ReadBytes(log.string());
  const std::string text(bytes.begin(), bytes.end());
  EXPECT_NE(text.find("the frames of " + Fixture("clip.corv") + " cannot be drawn"), std::string::npos) << text;
  for (const int32_t format : {kPixelFormatYuv420Planar, kPixelFormatBgra}) {
    const auto v = noDisplay({"--selectors", "0,39,37,27,47,9,1", "--frames", "0,5", "--pixel-format",
                              std::to_string(format)});
    for (const char* key : {"GetSourceVideo_47[0].result", "GetSourceVideo_47[5].result"})
      EXPECT_EQ(Get(v, key), std::to_string(Code(Result::DecompressionError))) << key << " in format " << format;
    EXPECT_EQ(Get(v, "GetSourceVideo_47[0].leaked"), "0");
  }
}

// Sound asked for a file the host cannot write (in a folder that does not
// exist) ends the host with 1, the file and the cause on standard error, as
// its help says of an output not written.
TEST_F(ImporterSdk, AudioToAFileThatCannotBeWrittenEndsTheHostWithOne) {
  const std::string out = Path("no folder") + "/samples.f32le";
  const knife::ProcessResult run =
      knife::RunProcess({"/bin/sh", "-c", "exec \"$0\" \"$@\" 2>&1", IMPORTER_HOST, "--selectors", "0,39,37,25,1",
                         "--audio", "0,1024", out, IMPORTER_PLUGIN, Fixture("clip.corv")});
  ASSERT_TRUE(run.started);
  const auto v = importer_host::ReadScriptOutput(run.output);
  EXPECT_EQ(Get(v, "ImportAudio_25[0].result"), "0");
  EXPECT_EQ(run.exitCode, 1) << run.output;
  EXPECT_NE(run.output.find(out + ": cannot write: "), std::string::npos) << run.output;
  EXPECT_FALSE(fs::exists(out));
}

// ---- photos that cannot be read

// A photo the decoder cannot read whole (cut to half its bytes, as a copy
// from a card that stopped half way; its coded data damaged in the middle of
// its scan, every marker kept) and files named as photos that are none (a
// camera video, a MOV) are refused at open with the bad-file code, as the
// video side refuses what it cannot read, the damage logged with the file's
// name; the whole photo opens.
TEST_F(ImporterSdk, PhotosThatCannotBeReadWholeAreRefusedAtOpen) {
  const std::string cut = Path("cut.corp"), damaged = Path("damaged.corp"), video = Path("video.corp"),
                    mov = Path("mov.corp");
  fs::copy_file(Fixture("photo.corp"), cut);
  fs::resize_file(cut, fs::file_size(cut) / 2);
  {
    // 64 bytes of the scan's middle (after the start-of-scan header, before
    // the end marker) overwritten with bytes below 0x80, which make no marker.
    std::vector<uint8_t> bytes = ReadBytes(Fixture("photo.corp"));
    const uint8_t sos[] = {0xFF, 0xDA}, eoi[] = {0xFF, 0xD9};
    const auto scan = std::search(bytes.begin(), bytes.end(), std::begin(sos), std::end(sos));
    ASSERT_NE(scan, bytes.end());
    const auto data = scan + 2 + (scan[2] << 8 | scan[3]);
    const auto end = std::search(data, bytes.end(), std::begin(eoi), std::end(eoi));
    ASSERT_GT(end - data, 1000);
    const auto middle = data + (end - data) / 2;
    for (int i = 0; i < 64; ++i) middle[i] = static_cast<uint8_t>((0x5A + i * 37) & 0x7F);
    std::ofstream(damaged, std::ios::binary)
        .write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
  }
  fs::copy_file(Fixture("clip.corv"), video);
  RunOk({"ffmpeg", "-v", "error", "-y", "-nostdin", "-f", "lavfi", "-i", "testsrc2=size=320x240:rate=25:duration=1",
         "-c:v", "libx264", "-pix_fmt", "yuv420p", "-f", "mov", mov});
  struct Case {
    const char* what;
    std::string file;
    int32_t code;
  };
  const Case cases[] = {{"the whole photo", Fixture("photo.corp"), Code(Result::Ok)},
                        {"the photo cut in half", cut, Code(Result::FileRefused)},
                        {"the photo damaged in its coded data", damaged, Code(Result::FileRefused)},
                        {"a camera video named .corp", video, Code(Result::FileRefused)},
                        {"a MOV named .corp", mov, Code(Result::FileRefused)}};
  for (const Case& c : cases) {
    const auto v = Host({"--selectors", "0,39,37,9,1"}, c.file);
    EXPECT_EQ(Get(v, "OpenFile_39.result"), std::to_string(c.code)) << c.what;
  }
  const std::vector<uint8_t> log = ReadBytes((dir_ / "home" / "corvana" / "corplugin.log").string());
  const std::string text(log.begin(), log.end());
  EXPECT_NE(text.find(damaged + ": the JPEG's coded data is damaged (Corrupt JPEG data"), std::string::npos) << text;
}

// Hostile copies of the camera photo (progressive and arithmetic-coded
// re-codings, cut and damaged copies, a 12-bit frame header, a kilobyte
// progressive JPEG claiming 30000 x 30000 pixels) are refused at open with
// the bad-file code, each within a few hundred MB of the host's memory; the
// whole progressive re-coding opens and gives its frame.
TEST_F(ImporterSdk, HostilePhotosAreRefusedAtOpenWithinAMemoryBound) {
  const fs::path folder = dir_ / "hostile";
  fs::create_directories(folder);
  std::string error;
  const auto photos = jpeg_whole_testing::MakeHostilePhotos(Fixture("photo.corp"), folder.string(), error);
  ASSERT_FALSE(photos.empty()) << error;
  for (const auto& photo : photos) {
    SCOPED_TRACE(photo.name);
    // Photos reach the plug-in by their camera's name.
    const std::string clip = (folder / (photo.name + ".corp")).string();
    fs::copy_file(folder / photo.name, clip, fs::copy_options::overwrite_existing);
    long peakKib = 0;
    const auto v = Host({"--selectors", "0,39,37,47,9,1"}, clip, nullptr, &peakKib);
    const bool whole = photo.verdict == rir::JpegVerdict::kWhole;
    EXPECT_EQ(Get(v, "OpenFile_39.result"), std::to_string(whole ? Code(Result::Ok) : Code(Result::FileRefused)));
    if (whole) {
      EXPECT_EQ(Get(v, "GetSourceVideo_47[0].result"), "0");
    }
    EXPECT_LT(peakKib, 400L * 1024) << "peak " << peakKib / 1024 << " MiB";
  }
}

// The importer cannot trim a camera file: the trim check says so.
TEST_F(ImporterSdk, TrimCheckAnswersCantTrim) {
  const auto v = Host({"--selectors", "0,39,37,43,9,1"}, Fixture("clip.corv"));
  EXPECT_EQ(Get(v, "CheckTrim_43.result"), std::to_string(Code(Result::CantTrim)));
  EXPECT_EQ(Get(v, "CheckTrim_43.result"), "20");
}

}  // namespace
