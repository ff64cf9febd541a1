// Hostile movie boxes through the export roads: edit lists that stretch a
// two-second clip over days, time scales of 2^31 or more, a composition
// offset of -2^31, a movie box that claims more than the file holds, and an
// edit list that shows the clip a hundred times. Each tool runs as a child
// whose peak memory is read from /proc while it runs (and from its resource
// usage when it ends), held to a ceiling and a time limit: a tool past
// either is killed and fails its row.
//
// The files are made here: ffmpeg's clip (and corv_sample's camera file for
// cor_export), their boxes rewritten by edit_list.py and damage_media.py
// beside this file.
#include "hostile_support.h"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>

#include <chrono>
#include <cstdint>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

extern char** environ;

namespace {

using namespace hostile;

// A child's run with its peak resident memory.
struct Measured {
  bool ended = false;     // by itself, within the time limit and the ceiling
  bool overCeiling = false;
  int status = -1;        // its exit status; -1 when a signal ended it
  long peakMiB = 0;
  std::string out, err;
};

long HighWaterMiB(pid_t pid) {
  std::ifstream status("/proc/" + std::to_string(pid) + "/status");
  std::string line;
  while (std::getline(status, line))
    if (line.rfind("VmHWM:", 0) == 0) return std::stol(line.substr(6)) / 1024;
  return 0;
}

std::string ReadFile(const std::string& path) {
  std::ifstream f(path);
  std::stringstream s;
  s << f.rdbuf();
  return s.str();
}

Measured RunMeasured(const std::vector<std::string>& argv, long ceilingMiB, int limitMs) {
  static int runs = 0;
  const std::string stem = scratch("run" + std::to_string(++runs));
  posix_spawn_file_actions_t files;
  posix_spawn_file_actions_init(&files);
  posix_spawn_file_actions_addopen(&files, 1, (stem + ".out").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  posix_spawn_file_actions_addopen(&files, 2, (stem + ".err").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  std::vector<char*> args;
  for (const std::string& a : argv) args.push_back(const_cast<char*>(a.c_str()));
  args.push_back(nullptr);
  Measured m;
  pid_t pid = -1;
  const int spawned = posix_spawnp(&pid, args[0], &files, nullptr, args.data(), environ);
  posix_spawn_file_actions_destroy(&files);
  if (spawned != 0) return m;
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(llog_testing::WaitLimitMs(limitMs));
  bool killed = false;
  int wstatus = 0;
  struct rusage usage {};
  while (true) {
    const pid_t done = wait4(pid, &wstatus, WNOHANG, &usage);
    if (done == pid) break;
    m.peakMiB = std::max(m.peakMiB, HighWaterMiB(pid));
    if (!killed && (m.peakMiB > ceilingMiB || std::chrono::steady_clock::now() > deadline)) {
      m.overCeiling = m.peakMiB > ceilingMiB;
      ::kill(pid, SIGKILL);
      killed = true;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  m.peakMiB = std::max(m.peakMiB, static_cast<long>(usage.ru_maxrss / 1024));
  m.ended = !killed;
  if (WIFEXITED(wstatus)) m.status = WEXITSTATUS(wstatus);
  m.out = ReadFile(stem + ".out");
  m.err = ReadFile(stem + ".err");
  return m;
}

// ffprobe's count of a stream's frames (v or a); -1 when it has none.
long Frames(const std::string& file, const char* stream) {
  const ToolRun r = run({"ffprobe", "-v", "error", "-count_frames", "-select_streams", stream, "-show_entries",
                         "stream=nb_read_frames", "-of", "csv=p=0", file});
  return r.out.empty() ? -1 : std::atol(r.out.c_str());
}

bool Tool(const std::vector<std::string>& argv) {
  const ToolRun r = run(argv);
  return r.ended && !r.crashed && r.status == 0;
}

// Two seconds of 640 x 360 H.264 with B-frames and AAC sound, as ffmpeg
// writes it (its movie box last).
std::string PlainClip() {
  return fixture("plain.mp4", [](const std::string& out) {
    return Tool({"ffmpeg", "-v", "error", "-y", "-nostdin", "-f", "lavfi", "-i", "testsrc2=s=640x360:r=30", "-f",
                 "lavfi", "-i", "sine=f=440:r=48000", "-t", "2", "-c:v", "libx264", "-g", "30", "-pix_fmt",
                 "yuv420p", "-c:a", "aac", "-shortest", "-f", "mp4", out});
  });
}

// A two-second camera file with sound.
std::string CameraClip() {
  return fixture("sound.corv", [](const std::string& out) {
    return Tool({CORV_SAMPLE, "video", out, "--seconds", "2", "--audio", "sine=f=440:r=48000", "--meta",
                 "offset=" + hex(sampleOffset())});
  });
}

// The camera file encoded again with B-frames (its sound copied), its
// camera trailer (what follows its boxes) put back after ffmpeg's boxes:
// a camera file whose video track holds composition offsets.
std::string TopBoxesEnd(const std::string& bytes) {
  size_t at = 0;
  while (at + 8 <= bytes.size()) {
    const auto* p = reinterpret_cast<const unsigned char*>(bytes.data() + at);
    const uint64_t size = (uint64_t(p[0]) << 24) | (uint64_t(p[1]) << 16) | (uint64_t(p[2]) << 8) | p[3];
    if (size < 8 || size > bytes.size() - at) break;
    at += size;
  }
  return bytes.substr(at);
}

// A file ffmpeg makes of a clip (args: its options between the input and
// the output, "IN" standing for the clip), with a camera file's trailer put
// back after ffmpeg's boxes.
std::string Remade(const std::string& name, const std::string& source, const std::vector<std::string>& args) {
  return fixture(name, [&](const std::string& out) {
    if (source.empty()) return false;
    std::vector<std::string> argv{"ffmpeg", "-v", "error", "-y", "-nostdin"};
    for (const std::string& a : args) argv.push_back(a == "IN" ? source : a);
    argv.insert(argv.end(), {"-f", "mp4", out + ".mp4"});
    if (!Tool(argv)) return false;
    std::ifstream src(source, std::ios::binary), made(out + ".mp4", std::ios::binary);
    std::stringstream c, e;
    c << src.rdbuf();
    e << made.rdbuf();
    std::remove((out + ".mp4").c_str());
    std::ofstream o(out, std::ios::binary);
    o << e.str() << TopBoxesEnd(c.str());
    return static_cast<bool>(o);
  });
}

// The camera file encoded again with B-frames (its sound copied): a camera
// file whose video track holds composition offsets.
std::string ReorderedCameraClip() {
  return Remade("reordered.corv", CameraClip(),
                {"-i", "IN", "-map", "0", "-c:v", "libx264", "-bf", "2", "-g", "30", "-pix_fmt", "yuv420p", "-c:a", "copy"});
}

// A clip whose picture starts 10 hours late (ffmpeg -itsoffset: an empty
// edit of 36 000 s before the picture), its sound on time.
std::string DelayedClip(const std::string& source) {
  const std::string ext = source.substr(source.rfind('.'));
  return Remade("delayed" + ext, source,
                {"-itsoffset", "36000", "-i", "IN", "-i", "IN", "-map", "0:v", "-map", "1:a", "-c", "copy"});
}

// The clip rewritten: an edit list by edit_list.py, then a damage by
// damage_media.py (either may be empty).
std::string Rewritten(const std::string& source, const std::string& edits, const std::string& damage) {
  const std::string ext = source.substr(source.rfind('.'));
  const std::string base = source.substr(source.rfind('/') + 1, source.rfind('.') - source.rfind('/') - 1);
  std::string name = base + "-" + edits + "-" + damage;
  for (char& c : name)
    if (c == ':') c = '_';
  return fixture(name + ext, [&](const std::string& out) {
    std::string at = source;
    if (!edits.empty()) {
      if (!Tool({"/usr/bin/python3", COR_EDIT_LIST, at, out + ".edits", edits})) return false;
      at = out + ".edits";
    }
    const bool ok = damage.empty() ? Tool({"cp", at, out}) : Tool({"/usr/bin/python3", DAMAGE_MEDIA, damage, at, out});
    std::remove((out + ".edits").c_str());
    return ok;
  });
}

// What a row's export must give: refused naming the cause; refused or
// exported with its sound; refused or every frame the clip holds before
// its damage (the undamaged clip's frames, as ffprobe reads them).
enum class Outcome { kRefused, kRefusedOrWithSound, kRefusedOrEveryFrame };

struct Road {
  const char* name;
  bool camera;  // cor_export reads a camera file; cor_footage a plain clip
  std::vector<std::string> argv;
};

const std::vector<Road>& Roads() {
  static const std::vector<Road> roads = {
      {"cor_footage export", false, {COR_FOOTAGE, "export", "IN", "OUT", "--no-stabilize"}},
      {"cor_export, the render engine", true, {COR_EXPORT, "--road", "gl", "--no-stabilize", "IN", "OUT"}},
      {"cor_export, the blend plan", true, {COR_EXPORT, "--road", "cpu", "--no-stabilize", "IN", "OUT"}},
  };
  return roads;
}

// Exports end within a flat memory (the ceiling) and a minute, each as its
// row says: an edit list that runs days past a two-second media (an edit of
// 0xFFFFFFFF ms, or a movie time scale of 1) is refused naming the edit
// list; a sound track whose time scale is 0xFFFFFFFF is refused naming the
// time scale or exported with its sound; composition offsets of -2^31 (which
// FFmpeg drops as invalid, its first frames then falling before the edit
// list) and a size table that lists half the clip's samples export every
// frame the clip holds or are refused, never a part of it as a success.
TEST(HostileMovieBoxes, ExportsEndWithinAFlatMemoryAndNeverDropASoundInSilence) {
  constexpr long kCeilingMiB = 1200;
  const struct Row {
    const char* name;
    const char* edits;
    const char* damage;
    Outcome outcome;
    const char* cause;  // in the refusal
    bool reordered;     // the camera file with B-frames (composition offsets) on cor_export's roads
  } rows[] = {
      {"an edit of 0xFFFFFFFF ms", "stretch:0xFFFFFFFF", "", Outcome::kRefused, "edit list", false},
      {"a movie time scale of 1", "split:1000", "movie-scale-1", Outcome::kRefused, "edit list", false},
      {"a sound time scale of 0xFFFFFFFF", "", "sound-scale-max", Outcome::kRefusedOrWithSound,
       "time scale 4294967295", false},
      {"a composition offset of -2^31 with two edits", "split:1000", "ctts-min", Outcome::kRefusedOrEveryFrame,
       "composition offsets", true},
      {"every composition offset -2^31", "", "ctts-min-all", Outcome::kRefusedOrEveryFrame, "composition offsets",
       true},
      {"a size table of 30 of its 60 samples", "", "stsz-count-30", Outcome::kRefusedOrEveryFrame,
       "size table lists 30 samples", false},
      {"a movie time scale of 0", "split:1000", "movie-scale-0", Outcome::kRefused, "edit list", false},
      {"a picture delayed 10 hours", "delay", "", Outcome::kRefused, "edit list", false},
  };
  const std::string plain = PlainClip(), camera = CameraClip(), reordered = ReorderedCameraClip();
  ASSERT_FALSE(plain.empty());
  ASSERT_FALSE(camera.empty());
  ASSERT_FALSE(reordered.empty());
  int n = 0;
  for (const Row& row : rows) {
    for (const Road& road : Roads()) {
      SCOPED_TRACE(std::string(row.name) + " through " + road.name);
      const std::string source = road.camera ? (row.reordered ? reordered : camera) : plain;
      const std::string in = std::string(row.edits) == "delay" ? DelayedClip(source)
                                                                : Rewritten(source, row.edits, row.damage);
      ASSERT_FALSE(in.empty());
      const std::string out = scratch("export" + std::to_string(++n) + ".mp4");
      std::vector<std::string> argv = road.argv;
      for (std::string& a : argv) a = a == "IN" ? in : a == "OUT" ? out : a;
      const Measured m = RunMeasured(argv, kCeilingMiB, 60000);
      std::cout << row.name << " through " << road.name << ": status " << m.status << ", peak " << m.peakMiB
                << " MiB\n";
      if (m.overCeiling || !m.ended) {
        ADD_FAILURE() << (m.overCeiling ? "past the ceiling, at " : "still running after a minute, at ") << m.peakMiB
                      << " MiB";
        continue;
      }
      if (m.status != 0) {
        EXPECT_EQ(m.status, 1) << m.err;
        EXPECT_FALSE(exists(out));
        if (*row.cause) {
          EXPECT_NE(m.err.find(row.cause), std::string::npos) << m.err;
        }
        EXPECT_NE(m.err.find(in), std::string::npos) << "the refusal names the file: " << m.err;
        continue;
      }
      EXPECT_NE(row.outcome, Outcome::kRefused) << "exported " << out;
      EXPECT_TRUE(exists(out));
      if (row.outcome == Outcome::kRefusedOrWithSound) {
        EXPECT_GT(Frames(out, "a"), 0) << "exported without its sound";
      }
      if (row.outcome == Outcome::kRefusedOrEveryFrame) {
        EXPECT_GE(Frames(out, "v"), Frames(source, "v")) << "fewer frames than " << in << " holds";
      }
    }
  }
}

// An edit list that shows the whole clip a hundred times exports the
// hundred showings (a 2 s clip, 200 s and 6000 frames, judged by ffprobe)
// with the clip's sound, within a flat memory.
TEST(HostileMovieBoxes, AClipShownAHundredTimesExportsEveryShowing) {
  const std::string in = Rewritten(PlainClip(), "repeat:100", "");
  ASSERT_FALSE(in.empty());
  ASSERT_EQ(Frames(in, "v"), 6000) << "ffprobe's reading of " << in;
  const std::string out = scratch("hundred.mp4");
  const Measured m = RunMeasured({COR_FOOTAGE, "export", in, out, "--no-stabilize"}, 1200, 300000);
  std::cout << "the clip shown 100 times: status " << m.status << ", peak " << m.peakMiB << " MiB\n";
  ASSERT_TRUE(m.ended) << "still running or past the ceiling, at " << m.peakMiB << " MiB";
  ASSERT_EQ(m.status, 0) << m.err;
  EXPECT_EQ(Frames(out, "v"), 6000);
  EXPECT_GT(Frames(out, "a"), 0);
}

// An edit list of 30 000 entries that holds the clip's first picture for
// 30 s before the clip (edits of 1 ms that each show it) exports its 32 s
// within the memory of a plain clip's export: the held picture is drawn as
// the writer takes it (604 MiB when every slot of the hold was drawn at
// once, 1321 MiB at 100 000 entries).
TEST(HostileMovieBoxes, AFrameHeldByManyEditsExportsWithinAFlatMemory) {
  const std::string in = Rewritten(PlainClip(), "many:30000:media", "");
  ASSERT_FALSE(in.empty());
  const std::string out = scratch("held.mp4");
  const Measured m = RunMeasured({COR_FOOTAGE, "export", in, out, "--no-stabilize"}, 1200, 180000);
  std::cout << "a picture held by 30 000 edits: status " << m.status << ", peak " << m.peakMiB << " MiB\n";
  ASSERT_TRUE(m.ended) << "still running or past the ceiling, at " << m.peakMiB << " MiB";
  ASSERT_EQ(m.status, 0) << m.err;
  EXPECT_LE(m.peakMiB, 450);
  EXPECT_NEAR(Frames(out, "v"), 960, 1) << "32 s at 30 frames a second";
}

// What every export refuses, the import refuses, naming the file and the
// cause: an edit that runs days past its media, a movie time scale of 1,
// a sound time scale of 0xFFFFFFFF or 0x80000000, a picture delayed
// 10 hours, a size table that lists half the samples.
TEST(HostileMovieBoxes, TheImportRefusesWhatEveryExportRefuses) {
  const std::string plain = PlainClip();
  ASSERT_FALSE(plain.empty());
  const struct {
    std::string in;
    const char* cause;
  } rows[] = {
      {Rewritten(plain, "stretch:0xFFFFFFFF", ""), "edit list"},
      {Rewritten(plain, "split:1000", "movie-scale-1"), "edit list"},
      {Rewritten(plain, "", "sound-scale-max"), "time scale 4294967295"},
      {Rewritten(plain, "", "sound-scale-2^31"), "time scale 2147483648"},
      {DelayedClip(plain), "edit list"},
      {Rewritten(plain, "", "stsz-count-30"), "size table lists 30 samples"},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.in);
    ASSERT_FALSE(row.in.empty());
    const Measured m = RunMeasured({COR_FOOTAGE, "import", row.in}, 1200, 60000);
    ASSERT_TRUE(m.ended);
    EXPECT_EQ(m.status, 1) << m.out << m.err;
    EXPECT_NE(m.err.find(row.in), std::string::npos) << m.err;
    EXPECT_NE(m.err.find(row.cause), std::string::npos) << m.err;
  }
}

// A movie box whose header claims 500 MiB in a file of a few hundred
// kilobytes is read as far as the file goes: the import takes the clip
// within a small memory (it took 618 MiB when the box was sized by its
// header).
TEST(HostileMovieBoxes, AMovieBoxIsReadWithinTheFile) {
  const std::string in = Rewritten(PlainClip(), "", "huge-moov");
  ASSERT_FALSE(in.empty());
  const Measured m = RunMeasured({COR_FOOTAGE, "import", in}, 1200, 60000);
  std::cout << "a movie box claiming 500 MiB: status " << m.status << ", peak " << m.peakMiB << " MiB\n";
  ASSERT_TRUE(m.ended);
  EXPECT_EQ(m.status, 0) << m.err;
  EXPECT_LT(m.peakMiB, 300);
}

}  // namespace
