// Damaged and hostile camera files through the program's tools: the
// thumbnail service, the render-engine roads (cor_export, cor_render, the
// app's export job) and the transcoder, and a kill -9 of an export halfway.
// Every run is held to 60 s; a tool that waits for ever or ends on a signal
// fails the case.
//
// The files are made here: corv_sample's camera files (their lens offset set
// with --meta), damaged by damage_media.py beside this file.
#include "hostile_support.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QProcessEnvironment>
#include <QString>
#include <QStringList>
#include <gtest/gtest.h>
#include <unistd.h>

#include <cmath>
#include <csignal>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <vector>
#include "llog_testing/wait_limit.h"

namespace {

using namespace hostile;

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
    EXPECT_TRUE(asidesOf(a).empty());
    const ToolRun job = run({COR_FOOTAGE, "export", file, b});
    ASSERT_TRUE(job.ended && !job.crashed) << job.all();
    EXPECT_EQ(job.status, 1) << job.all();
    EXPECT_NE(job.err.find("no video frame was written"), std::string::npos) << job.err;
    EXPECT_FALSE(exists(b));
  }
}

// A logo that exists but cannot be drawn (a JPEG cut to half its bytes; one
// whose frame header claims 30000 x 30000) refuses the export naming the
// logo's file, and no video is written without it.
TEST(HostileMedia, ALogoThatCannotBeDrawnRefusesTheExport) {
  const std::string whole = scratch("logo.jpg");
  ASSERT_EQ(run({"ffmpeg", "-v", "error", "-y", "-nostdin", "-f", "lavfi", "-i", "testsrc2=s=320x240", "-frames:v",
                 "1", whole})
                .status,
            0);
  std::ifstream in(whole, std::ios::binary);
  const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  std::string huge = bytes;
  const size_t sof = huge.find("\xFF\xC0");
  ASSERT_NE(sof, std::string::npos);
  for (size_t at : {sof + 5, sof + 7}) huge[at] = char(30000 >> 8), huge[at + 1] = char(30000 & 0xFF);
  const struct {
    const char* name;
    std::string bytes;
  } logos[] = {{"cut.jpg", bytes.substr(0, bytes.size() / 2)}, {"huge.jpg", huge}};
  const std::string file = goodFile();
  ASSERT_FALSE(file.empty());
  for (const auto& logo : logos) {
    SCOPED_TRACE(logo.name);
    const std::string path = scratch(logo.name), out = scratch(std::string(logo.name) + ".mp4");
    std::ofstream(path, std::ios::binary) << logo.bytes;
    const ToolRun job = run({COR_FOOTAGE, "export", file, out, "--logo", path});
    ASSERT_TRUE(job.ended && !job.crashed) << job.all();
    EXPECT_EQ(job.status, 1) << job.all();
    EXPECT_NE(job.err.find("logo"), std::string::npos) << job.err;
    EXPECT_NE(job.err.find(path), std::string::npos) << job.err;
    EXPECT_FALSE(exists(out));
    EXPECT_TRUE(asidesOf(out).empty());
  }
}

// ---- a kill -9 halfway ----

QByteArray readAll(const std::string& path) {
  QFile f(QString::fromStdString(path));
  return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// Starts the tool, reads its progress (either channel) until `marker`
// showed twice (the second progress line: frames are being written), then
// sends it `sig` (SIGKILL: kill -9) and waits for its end. False when that
// never came within 60 s, or when a kill -9 did not end it.
bool killHalfway(const std::vector<std::string>& argv, const std::string& marker, int sig = SIGKILL) {
  QProcess p;
  QStringList args;
  for (size_t i = 1; i < argv.size(); ++i) args << QString::fromStdString(argv[i]);
  p.setProcessChannelMode(QProcess::MergedChannels);
  p.start(QString::fromStdString(argv[0]), args);
  if (!p.waitForStarted(llog_testing::WaitLimitMs(10000))) return false;
  std::string seen;
  bool found = false;
  while (!found && p.state() == QProcess::Running && p.waitForReadyRead(llog_testing::WaitLimitMs(60000))) {
    seen += p.readAllStandardOutput().toStdString();
    const size_t first = seen.find(marker);
    found = first != std::string::npos && seen.find(marker, first + marker.size()) != std::string::npos;
  }
  ::kill(static_cast<pid_t>(p.processId()), sig);
  p.waitForFinished(llog_testing::WaitLimitMs(30000));
  return found && (sig != SIGKILL || p.exitStatus() == QProcess::CrashExit);
}

// A kill -9 halfway leaves the older file as it was and the unfinished one
// aside; the next run to that output, even one that fails at once, removes
// that stale aside file.
TEST(HostileKill, AKilledRunKeepsTheOlderFileAndTheNextRunClearsItsAside) {
  const std::string camera = longFile();
  const std::string plain = damagedFile("no-trailer");
  ASSERT_FALSE(camera.empty() || plain.empty());
  const struct {
    const char* tool;
    std::vector<std::string> args;  // before the output
    std::string marker;             // in each progress line
    std::string output;
    std::vector<std::string> failing;  // a run to the same output that fails at once
  } cases[] = {
      {COR_EXPORT, {camera}, "%  ", "killed-export.mp4", {COR_EXPORT, "--offset", "2_not_an_offset", camera}},
      {COR_TRANSCODE, {camera}, "progress: ", "killed-transcode.mp4", {COR_TRANSCODE, plain}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.tool);
    const std::string out = scratch(c.output);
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
    EXPECT_EQ(asidesOf(out).size(), 1u);
    std::vector<std::string> again = c.failing;
    again.push_back(out);
    const ToolRun r = run(again);
    ASSERT_TRUE(r.ended && !r.crashed) << r.all();
    EXPECT_NE(r.status, 0) << r.all();
    EXPECT_EQ(readAll(out), older);
    EXPECT_TRUE(asidesOf(out).empty());
  }
}

// An interrupt (Ctrl-C) or a termination (a session's end) halfway leaves
// the older file as it was and nothing beside it: the export tools remove
// the file they were writing aside before they end.
TEST(HostileKill, AnInterruptedRunLeavesNothingBesideItsOutput) {
  const std::string camera = longFile();
  ASSERT_FALSE(camera.empty());
  const struct {
    std::vector<std::string> argv;  // before the output
    std::string marker;
    int sig;
  } cases[] = {
      {{COR_EXPORT, camera}, "%  ", SIGTERM},
      {{COR_EXPORT, camera}, "%  ", SIGINT},
      {{COR_FOOTAGE, "export", camera}, "progress ", SIGTERM},
      {{COR_FOOTAGE, "export", camera}, "progress ", SIGINT},
  };
  int n = 0;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.argv[0] + " given signal " + std::to_string(c.sig));
    const std::string out = scratch("interrupted" + std::to_string(++n) + ".mp4");
    const QByteArray older = "the older file, kept until a new one is complete";
    {
      QFile f(QString::fromStdString(out));
      ASSERT_TRUE(f.open(QIODevice::WriteOnly));
      f.write(older);
    }
    std::vector<std::string> argv = c.argv;
    if (argv[0] == COR_FOOTAGE) {
      argv.push_back(out);
      argv.push_back("--no-stabilize");
    } else {
      argv.insert(argv.begin() + 1, "--no-stabilize");
      argv.push_back(out);
    }
    ASSERT_TRUE(killHalfway(argv, c.marker, c.sig));
    EXPECT_EQ(readAll(out), older);
    EXPECT_TRUE(asidesOf(out).empty()) << asidesOf(out).front();
  }
}

// ---- two runs to one output ----

// Starts the commands side by side and waits for them all (each held to
// 120 s).
std::vector<ToolRun> runTogether(const std::vector<std::vector<std::string>>& commands) {
  std::vector<std::unique_ptr<QProcess>> processes;
  for (const auto& argv : commands) {
    processes.push_back(std::make_unique<QProcess>());
    start(*processes.back(), argv);
  }
  std::vector<ToolRun> runs;
  for (const auto& p : processes) runs.push_back(finish(*p, 120000));
  return runs;
}

// The export roads that write a video: the app's export job, cor_export and
// cor_transcode (each given the input and the output after these words).
const struct ExportTool {
  const char* name;
  std::vector<std::string> words;
} kExportTools[] = {
    {"cor_footage export", {COR_FOOTAGE, "export"}},
    {"cor_export", {COR_EXPORT}},
    {"cor_transcode", {COR_TRANSCODE}},
};

// The video's length in seconds (ffprobe), or -1.
double videoSeconds(const std::string& file) {
  const ToolRun r = run({"ffprobe", "-v", "error", "-select_streams", "v:0", "-show_entries", "format=duration",
                         "-of", "default=nw=1:nk=1", file});
  try {
    return r.status == 0 ? std::stod(r.out) : -1.0;
  } catch (const std::exception&) {
    return -1.0;
  }
}

// Two runs of one tool to one output at the same time, from a one-second and
// a two-second camera file: each writes its own file beside the output, both
// succeed, and the output is a whole video of one of them (the one renamed
// last), with nothing left beside it. The app's export job stands for the
// window's export (a second window on the same folder is such a second
// process); in one process the same writer serves the window's queue.
TEST(HostileNames, TwoRunsToOneOutputBothEndWithTheirOwnFile) {
  const std::string one = goodFile();
  const std::string two = fixture("two-seconds.corv", [](const std::string& out) {
    const ToolRun r = run({CORV_SAMPLE, "video", out, "--seconds", "2", "--meta", "offset=" + hex(sampleOffset())});
    return r.ended && !r.crashed && r.status == 0;
  });
  ASSERT_FALSE(one.empty() || two.empty());
  for (const ExportTool& c : kExportTools) {
    SCOPED_TRACE(c.name);
    const std::string out = scratch(std::string("same-") + std::to_string(&c - kExportTools) + ".mp4");
    std::vector<std::vector<std::string>> commands;
    for (const std::string& in : {one, two}) {
      commands.push_back(c.words);
      commands.back().push_back(in);
      commands.back().push_back(out);
    }
    const std::vector<ToolRun> runs = runTogether(commands);
    for (const ToolRun& r : runs) {
      ASSERT_TRUE(r.ended && !r.crashed) << r.all();
      EXPECT_EQ(r.status, 0) << r.all();
    }
    ASSERT_TRUE(exists(out));
    const double seconds = videoSeconds(out);
    EXPECT_TRUE(std::abs(seconds - 1.0) < 0.25 || std::abs(seconds - 2.0) < 0.25) << seconds;
    const ToolRun decoded = run({"ffmpeg", "-v", "error", "-i", out, "-f", "null", "-"});
    EXPECT_EQ(decoded.status, 0) << decoded.all();
    EXPECT_EQ(decoded.err, "");
    EXPECT_TRUE(asidesOf(out).empty());
  }
}

// An output name of 247 bytes (a legal name): the file beside it takes a
// shortened name, the output keeps its own, on every road.
TEST(HostileNames, ALongOutputNameWorksOnEveryRoad) {
  const std::string camera = goodFile();
  ASSERT_FALSE(camera.empty());
  for (const ExportTool& c : kExportTools) {
    SCOPED_TRACE(c.name);
    const std::string name = std::to_string(&c - kExportTools) + std::string(242, 'n') + ".mp4";
    ASSERT_EQ(name.size(), 247u);
    const std::string out = scratch(name);
    std::vector<std::string> argv = c.words;
    argv.push_back(camera);
    argv.push_back(out);
    const ToolRun r = run(argv);
    ASSERT_TRUE(r.ended && !r.crashed) << r.all();
    EXPECT_EQ(r.status, 0) << r.all();
    EXPECT_TRUE(exists(out));
    EXPECT_GT(videoSeconds(out), 0.5);
    EXPECT_TRUE(asidesOf(out).empty());
  }
}

// A camera file with a line break in its name is a video on the window's
// roads as on every other: its facts, its thumbnail and its export.
TEST(HostileNames, ALineBreakInTheNameIsNoObstacle) {
  const std::string good = goodFile();
  ASSERT_FALSE(good.empty());
  const std::string camera = scratch("line\nbreak.corv");
  ASSERT_TRUE(QFile::copy(QString::fromStdString(good), QString::fromStdString(camera)));
  const ToolRun meta = run({COR_FOOTAGE, "meta", camera});
  ASSERT_TRUE(meta.ended && !meta.crashed) << meta.all();
  EXPECT_EQ(meta.status, 0) << meta.all();
  EXPECT_NE(meta.out.find("\"video\":true"), std::string::npos) << meta.out;
  const std::string picture = scratch("line\nbreak.png");
  const ToolRun thumb = run({COR_FOOTAGE, "thumb", camera, picture});
  ASSERT_TRUE(thumb.ended && !thumb.crashed) << thumb.all();
  EXPECT_EQ(thumb.status, 0) << thumb.all();
  EXPECT_TRUE(exists(picture));
  const std::string video = scratch("line\nbreak.mp4");
  const ToolRun job = run({COR_FOOTAGE, "export", camera, video});
  ASSERT_TRUE(job.ended && !job.crashed) << job.all();
  EXPECT_EQ(job.status, 0) << job.all();
  EXPECT_NE(job.out.find("\"stitched\":true"), std::string::npos) << job.out;
  EXPECT_TRUE(tagged360(video));
}

// A thumbnail written over an older picture replaces it by a rename (a
// second name of the older file still reads the older bytes) and leaves
// nothing beside it.
TEST(HostileNames, AThumbnailReplacesTheOlderFileByARename) {
  const std::string good = goodFile();
  ASSERT_FALSE(good.empty());
  const std::string picture = scratch("replaced.png"), older = scratch("older.png");
  {
    QFile f(QString::fromStdString(picture));
    ASSERT_TRUE(f.open(QIODevice::WriteOnly) && f.write("an older picture") > 0);
  }
  ASSERT_TRUE(::link(picture.c_str(), older.c_str()) == 0);
  const ToolRun thumb = run({COR_FOOTAGE, "thumb", good, picture});
  ASSERT_TRUE(thumb.ended && !thumb.crashed) << thumb.all();
  EXPECT_EQ(thumb.status, 0) << thumb.all();
  QFile kept(QString::fromStdString(older));
  ASSERT_TRUE(kept.open(QIODevice::ReadOnly));
  EXPECT_EQ(kept.readAll(), QByteArray("an older picture"));
  QFile now(QString::fromStdString(picture));
  ASSERT_TRUE(now.open(QIODevice::ReadOnly));
  EXPECT_TRUE(now.read(8).startsWith("\x89PNG"));
  EXPECT_TRUE(knife::AsidesOf(picture).empty());
}

// ---- files left behind ----

// cor_export's log and its cut-scene cache go with its run, a failing one
// included (the log's last lines then go to standard error with the
// reason): the temporary folder holds nothing of it afterwards.
TEST(HostileLeftovers, CorExportLeavesNothingInTheTemporaryFolder) {
  const std::string camera = goodFile();
  ASSERT_FALSE(camera.empty());
  const QString tmp = QString::fromStdString(scratch("export-tmp"));
  QDir().mkpath(tmp);
  for (const bool fails : {true, false}) {
    SCOPED_TRACE(fails ? "failing" : "finishing");
    QProcess p;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("TMPDIR", tmp);
    // A session's runtime folder, as a desktop gives one (Qt makes one in
    // the temporary folder where there is none).
    const QString runtime = QString::fromStdString(scratch("export-runtime"));
    QDir().mkpath(runtime);
    QFile::setPermissions(runtime, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    env.insert("XDG_RUNTIME_DIR", runtime);
    p.setProcessEnvironment(env);
    QStringList args;
    if (fails) args << "--offset" << "2_not_an_offset";
    args << QString::fromStdString(camera) << QString::fromStdString(scratch("left.mp4"));
    p.start(COR_EXPORT, args);
    const ToolRun r = finish(p, 60000);
    ASSERT_TRUE(r.ended && !r.crashed) << r.all();
    EXPECT_EQ(r.status, fails ? 1 : 0) << r.all();
    EXPECT_EQ(QDir(tmp).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden), QStringList());
  }
}

// ---- a file that is not there ----

// meta, import, thumb and farsight of a missing file answer 1 with the
// reason naming the file, print no record and make no project.
TEST(HostileMissing, MetaAndImportOfAMissingFileAnswerOneWithTheReason) {
  const std::string missing = scratch("missing.corv");
  const QString home = QString::fromStdString(scratch("missing-home"));
  QDir().mkpath(home);
  const QString out = QString::fromStdString(scratch("missing.png"));
  const std::vector<QStringList> commands = {{"meta"}, {"import"}, {"thumb"}, {"farsight"}};
  for (const QStringList& command : commands) {
    SCOPED_TRACE(command.join(' ').toStdString());
    QStringList args = command;
    args << QString::fromStdString(missing);
    if (command.front() == "thumb") args << out;
    const ToolRun r = runInHome(home, args);
    ASSERT_TRUE(r.ended);
    EXPECT_FALSE(r.crashed);
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(r.err, "cor_footage: " + missing + ": no such file\n");
  }
  // Nothing was made for it among the home's projects.
  QStringList made;
  QDirIterator it(home + "/Documents", QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden,
                  QDirIterator::Subdirectories);
  while (it.hasNext()) made << it.next();
  EXPECT_TRUE(made.filter("/Project/").isEmpty()) << made.join(' ').toStdString();
  EXPECT_FALSE(QFileInfo::exists(out));
}

// ---- metadata texts that claim more than they hold ----

// A video whose container "description" tag reads as a first-generation
// offset text with a lens count its text cannot hold (some counts wrap when
// multiplied by the twelve characters a lens takes): meta ends by itself and
// reads no offset in it (the file is the flat video it is), and an import of
// it with a whole camera clip imports both, each named in its own unit.
TEST(HostileMetadata, ADescriptionClaimingHugeLensCountsIsNoOffset) {
  const std::string good = goodFile();
  ASSERT_FALSE(good.empty());
  const std::string plain = scratch("description_plain.mp4");
  ToolRun made = run({"ffmpeg", "-nostdin", "-v", "error", "-y", "-f", "lavfi", "-i", "testsrc2=size=320x160:rate=30",
                      "-t", "1", "-c:v", "libx264", "-pix_fmt", "yuv420p", plain});
  ASSERT_EQ(made.status, 0) << made.err;
  const QString home = QString::fromStdString(scratch("description-home"));
  QDir().mkpath(home);
  const char* texts[] = {"1537228672809129302_1", "18446744073709551615_1_2_3_4_5_6_640_320",
                         "-1_1_2_3_4_5_6_640_320"};
  int n = 0;
  for (const char* text : texts) {
    SCOPED_TRACE(text);
    const std::string hostile = scratch("description" + std::to_string(n++) + ".mp4");
    made = run({"ffmpeg", "-nostdin", "-v", "error", "-y", "-i", plain, "-c", "copy", "-metadata",
                std::string("description=") + text, hostile});
    ASSERT_EQ(made.status, 0) << made.err;
    const ToolRun meta = run({COR_FOOTAGE, "meta", hostile});
    ASSERT_TRUE(meta.ended);
    ASSERT_FALSE(meta.crashed) << meta.all();
    EXPECT_EQ(meta.status, 0) << meta.all();
    EXPECT_NE(meta.out.find("\"offset\":\"\""), std::string::npos) << meta.out;
    EXPECT_NE(meta.out.find("\"video\":true"), std::string::npos) << meta.out;
    const ToolRun imported = runInHome(home, {"import", QString::fromStdString(hostile), QString::fromStdString(good)});
    ASSERT_TRUE(imported.ended);
    ASSERT_FALSE(imported.crashed) << imported.all();
    EXPECT_EQ(imported.status, 0) << imported.all();
    for (const std::string& file : {hostile, good})
      EXPECT_NE(imported.out.find("\"paths\":[\"" + file + "\"]"), std::string::npos) << imported.out;
  }
}

}  // namespace
