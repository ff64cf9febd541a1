// Damaged and hostile camera files through the program's tools: the
// thumbnail service, the render-engine roads (cor_export, cor_render, the
// app's export job) and the transcoder, and a kill -9 of an export halfway.
// Every run is held to 60 s; a tool that waits for ever or ends on a signal
// fails the case.
//
// The files are made here: corv_sample's camera files (their lens offset set
// with --meta), damaged by damage_media.py beside this file.
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QProcessEnvironment>
#include <QString>
#include <QStringList>
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <string>
#include <vector>

namespace {

// A tool's run: its status, whether it ended by itself within the limit,
// and everything it wrote.
struct ToolRun {
  bool ended = false;    // within the limit
  bool crashed = false;  // ended by a signal
  int status = -1;
  std::string out, err;
  std::string all() const { return out + err; }
};

ToolRun run(const std::vector<std::string>& argv, int limitMs = 60000) {
  QProcess p;
  QStringList args;
  for (size_t i = 1; i < argv.size(); ++i) args << QString::fromStdString(argv[i]);
  p.start(QString::fromStdString(argv[0]), args);
  ToolRun r;
  if (!p.waitForStarted(10000)) return r;
  r.ended = p.waitForFinished(limitMs);
  if (!r.ended) {
    p.kill();
    p.waitForFinished(10000);
  }
  r.crashed = p.exitStatus() == QProcess::CrashExit;
  r.status = p.exitCode();
  r.out = p.readAllStandardOutput().toStdString();
  r.err = p.readAllStandardError().toStdString();
  return r;
}

std::string folder() {
  static const std::string dir = [] {
    QDir().mkpath(HOSTILE_FIXTURES);
    return std::string(HOSTILE_FIXTURES);
  }();
  return dir;
}

std::string hex(const std::string& text) {
  std::string out;
  char b[3];
  for (unsigned char c : text) {
    std::snprintf(b, sizeof b, "%02x", c);
    out += b;
  }
  return out;
}

// A file of the fixture folder, made into a side name by `make` and renamed
// when it is missing (test processes of one run share it).
template <typename Make>
std::string fixture(const std::string& name, Make make) {
  const std::string path = folder() + "/" + name;
  if (QFileInfo::exists(QString::fromStdString(path))) return path;
  const std::string side = folder() + "/tmp" + std::to_string(getpid()) + "-" + name;
  if (!make(side) || std::rename(side.c_str(), path.c_str()) != 0) {
    std::remove(side.c_str());
    return {};
  }
  return path;
}

// Two lenses of type 16 back to back in corv_sample's 640 x 320 frames
// (per lens: radius, centre x, centre y, three angles; then the image size
// and the lens code), with one field replaced: the first lens's radius, the
// image width or the lens code.
std::string sampleOffset(const std::string& radius = "160.000", const std::string& width = "640",
                         const std::string& type = "528") {
  return "2_" + radius + "_160.000_160.000_0.000_0.000_0.000_160.000_480.000_160.000_0.000_0.000_180.000_" + width +
         "_320_" + type;
}

// A one-second corv_sample camera file with the given lens offset.
std::string cameraFile(const std::string& name, const std::string& offset) {
  return fixture(name + ".corv", [&](const std::string& out) {
    std::vector<std::string> argv{CORV_SAMPLE, "video", out, "--seconds", "1"};
    if (offset.empty()) {
      argv.push_back("--no-offset");
    } else {
      argv.push_back("--meta");
      argv.push_back("offset=" + hex(offset));
    }
    const ToolRun r = run(argv);
    return r.ended && !r.crashed && r.status == 0;
  });
}

std::string goodFile() { return cameraFile("good", sampleOffset()); }

// The good camera file damaged one way (damage_media.py's KIND).
std::string damagedFile(const std::string& kind) {
  const std::string good = goodFile();
  if (good.empty()) return {};
  return fixture(kind + ".corv", [&](const std::string& out) {
    const ToolRun r = run({"/usr/bin/python3", DAMAGE_MEDIA, kind, good, out});
    return r.ended && !r.crashed && r.status == 0;
  });
}

std::string scratch(const std::string& name) {
  const QString dir = QString::fromStdString(::testing::TempDir()) + "/hostile_" + QString::number(getpid());
  QDir().mkpath(dir);
  return (dir + "/" + QString::fromStdString(name)).toStdString();
}

bool exists(const std::string& path) { return QFileInfo::exists(QString::fromStdString(path)); }

// ---- thumbnails ----

struct ThumbCase {
  const char* name;
  bool damagedMedia;  // true: damage_media.py's kind; false: a lens offset
  std::string source;
  bool picture;  // whether the file itself gives a picture
};

// A damaged file before a good one in one service: the damaged one ends at
// once (a failure, or a picture drawn as the frame is), the good one is drawn,
// nothing waits out the limit and nothing aborts.
TEST(HostileThumbnails, EveryRequestEndsAndOneBadFileStallsNothing) {
  const std::vector<ThumbCase> cases = {
      {"zero avcC", true, "zero-avcc", false},
      // The first half of its media data is whole: the frame asked for
      // lies in it, and is drawn although the read fails further on.
      {"cut mdat", true, "cut-mdat", true},
      {"huge stsz", true, "huge-stsz", false},
      {"no trailer", true, "no-trailer", true},
      {"short trailer", true, "short-trailer", true},
      {"lens type 255", false, sampleOffset("160.000", "640", "255"), true},
      {"radius inf", false, sampleOffset("inf"), true},
      {"radius nan", false, sampleOffset("nan"), true},
      {"radius 0", false, sampleOffset("0.000"), true},
  };
  const std::string good = goodFile();
  ASSERT_FALSE(good.empty());
  int n = 0;
  for (const ThumbCase& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string bad = c.damagedMedia ? damagedFile(c.source) : cameraFile("thumb" + std::to_string(n), c.source);
    ++n;
    ASSERT_FALSE(bad.empty());
    const std::string a = scratch("bad" + std::to_string(n) + ".png"), b = scratch("good" + std::to_string(n) + ".png");
    const ToolRun r = run({COR_FOOTAGE, "thumb", bad, a, good, b}, 60000);
    ASSERT_TRUE(r.ended) << "still waiting after 60 s";
    ASSERT_FALSE(r.crashed) << r.all();
    EXPECT_EQ(r.all().find("Check failed"), std::string::npos) << r.all();
    EXPECT_TRUE(exists(b)) << r.all();
    EXPECT_EQ(exists(a), c.picture) << r.all();
    EXPECT_EQ(r.status, c.picture ? 0 : 1) << r.all();
    if (!c.picture) { EXPECT_NE(r.err.find("no thumbnail of " + bad), std::string::npos) << r.err; }
    // An offset without lenses is said, as an E line.
    if (!c.damagedMedia) { EXPECT_NE(r.all().find("gives no lenses"), std::string::npos) << r.all(); }
  }
}

// ---- offsets on the render-engine roads ----

// Whether ffprobe finds the spherical tags of a 360-degree video.
bool tagged360(const std::string& file) {
  const ToolRun r = run({"ffprobe", "-v", "error", "-show_streams", file});
  return r.out.find("Spherical Mapping") != std::string::npos;
}

// What cor_transcode refuses, every road refuses: cor_export and cor_render
// end with status 1 and no file; the app's export job draws the frames as
// they are, says so, and tags no 360-degree video. A good offset passes
// every road (the control).
TEST(HostileOffsets, EveryRoadDecidesByTheTranscodersCheck) {
  struct Case {
    const char* name;
    std::string offset;
    bool usable;
  };
  const std::vector<Case> cases = {
      {"good", sampleOffset(), true},
      {"radius 0", sampleOffset("0.000"), false},
      {"width 0", sampleOffset("160.000", "0"), false},
      {"lens type 255", sampleOffset("160.000", "640", "255"), false},
  };
  int n = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string file = cameraFile("offset" + std::to_string(n++), c.offset);
    ASSERT_FALSE(file.empty());
    const std::string stem = scratch("road" + std::to_string(n));

    const ToolRun transcode = run({COR_TRANSCODE, file, stem + "-transcode.mp4"});
    ASSERT_TRUE(transcode.ended && !transcode.crashed) << transcode.all();
    EXPECT_EQ(transcode.status, c.usable ? 0 : 1) << transcode.all();

    const ToolRun exported = run({COR_EXPORT, file, stem + "-export.mp4"});
    ASSERT_TRUE(exported.ended && !exported.crashed) << exported.all();
    EXPECT_EQ(exported.status, c.usable ? 0 : 1) << exported.all();
    EXPECT_EQ(exists(stem + "-export.mp4"), c.usable);

    const ToolRun rendered = run({COR_RENDER, file, stem + "-render.png"});
    ASSERT_TRUE(rendered.ended && !rendered.crashed) << rendered.all();
    EXPECT_EQ(rendered.status, c.usable ? 0 : 1) << rendered.all();
    EXPECT_EQ(exists(stem + "-render.png"), c.usable);
    if (!c.usable) { EXPECT_NE(rendered.err.find("cannot be drawn"), std::string::npos) << rendered.err; }

    const std::string app = stem + "-app.mp4";
    const ToolRun job = run({COR_FOOTAGE, "export", file, app});
    ASSERT_TRUE(job.ended && !job.crashed) << job.all();
    EXPECT_EQ(job.status, 0) << job.all();
    ASSERT_TRUE(exists(app));
    EXPECT_EQ(tagged360(app), c.usable);
    EXPECT_NE(job.out.find(c.usable ? "\"stitched\":true" : "\"stitched\":false"), std::string::npos) << job.out;
    EXPECT_EQ(job.err.find("Exported as a plain picture") != std::string::npos, !c.usable) << job.err;
  }
}

// ---- media ----

// A sample-size table that names no readable sample: no frame reaches the
// encoder, and an export without a frame is a failure that leaves no file.
TEST(HostileMedia, AnExportWithoutAFrameFails) {
  for (const char* kind : {"huge-stsz", "zero-stsz"}) {
    SCOPED_TRACE(kind);
    const std::string file = damagedFile(kind);
    ASSERT_FALSE(file.empty());
    const std::string a = scratch(std::string(kind) + "-export.mp4"), b = scratch(std::string(kind) + "-app.mp4");
    const ToolRun exported = run({COR_EXPORT, file, a});
    ASSERT_TRUE(exported.ended && !exported.crashed) << exported.all();
    EXPECT_EQ(exported.status, 1) << exported.all();
    EXPECT_NE(exported.err.find("no video frame was written"), std::string::npos) << exported.err;
    EXPECT_FALSE(exists(a));
    EXPECT_FALSE(exists(a + ".writing"));
    const ToolRun job = run({COR_FOOTAGE, "export", file, b});
    ASSERT_TRUE(job.ended && !job.crashed) << job.all();
    EXPECT_EQ(job.status, 1) << job.all();
    EXPECT_NE(job.err.find("no video frame was written"), std::string::npos) << job.err;
    EXPECT_FALSE(exists(b));
  }
}

// ---- a kill -9 halfway ----

QByteArray readAll(const std::string& path) {
  QFile f(QString::fromStdString(path));
  return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// Starts the tool, reads its progress until `marker` showed twice (the
// second progress line: frames are being written), then kills it with
// SIGKILL. False when that never came within 60 s.
bool killHalfway(const std::vector<std::string>& argv, const std::string& marker) {
  QProcess p;
  QStringList args;
  for (size_t i = 1; i < argv.size(); ++i) args << QString::fromStdString(argv[i]);
  p.setProcessChannelMode(QProcess::SeparateChannels);
  p.start(QString::fromStdString(argv[0]), args);
  if (!p.waitForStarted(10000)) return false;
  std::string seen;
  bool found = false;
  while (!found && p.state() == QProcess::Running && p.waitForReadyRead(60000)) {
    seen += p.readAllStandardOutput().toStdString();
    const size_t first = seen.find(marker);
    found = first != std::string::npos && seen.find(marker, first + marker.size()) != std::string::npos;
  }
  p.kill();
  p.waitForFinished(10000);
  return found && p.exitStatus() == QProcess::CrashExit;
}

// A kill -9 halfway leaves the older file as it was and the unfinished one
// aside; the next run to that output, even one that fails at once, removes
// its own stale aside file.
TEST(HostileKill, AKilledRunKeepsTheOlderFileAndTheNextRunClearsItsAside) {
  const std::string camera = fixture("long.corv", [](const std::string& out) {
    const ToolRun r = run({CORV_SAMPLE, "video", out, "--seconds", "8", "--meta", "offset=" + hex(sampleOffset())});
    return r.ended && !r.crashed && r.status == 0;
  });
  const std::string plain = damagedFile("no-trailer");
  ASSERT_FALSE(camera.empty() || plain.empty());
  const struct {
    const char* tool;
    std::vector<std::string> args;  // before the output
    std::string marker;             // in each progress line
    std::string output, aside;      // names in one folder
    std::vector<std::string> failing;  // a run to the same output that fails at once
  } cases[] = {
      {COR_EXPORT, {camera}, "%  ", "killed-export.mp4", "killed-export.mp4.writing",
       {COR_EXPORT, "--offset", "2_not_an_offset", camera}},
      {COR_TRANSCODE, {camera}, "progress: ", "killed-transcode.mp4", ".killed-transcode.mp4.transcoding.mp4.writing",
       {COR_TRANSCODE, plain}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.tool);
    const std::string out = scratch(c.output);
    const std::string aside = scratch(c.aside);
    const QByteArray older = "the older file, kept until a new one is complete";
    {
      QFile f(QString::fromStdString(out));
      ASSERT_TRUE(f.open(QIODevice::WriteOnly));
      f.write(older);
    }
    std::vector<std::string> argv{c.tool};
    argv.insert(argv.end(), c.args.begin(), c.args.end());
    argv.push_back(out);
    ASSERT_TRUE(killHalfway(argv, c.marker));
    EXPECT_EQ(readAll(out), older);
    EXPECT_TRUE(exists(aside)) << aside;
    std::vector<std::string> again = c.failing;
    again.push_back(out);
    const ToolRun r = run(again);
    ASSERT_TRUE(r.ended && !r.crashed) << r.all();
    EXPECT_NE(r.status, 0) << r.all();
    EXPECT_EQ(readAll(out), older);
    EXPECT_FALSE(exists(aside)) << aside;
  }
}

}  // namespace
