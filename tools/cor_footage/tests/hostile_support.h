// Helpers of the hostile-file tests: tools run under a time limit, and the
// camera files they read, made once per run into a shared fixture folder
// (corv_sample's files, damaged by damage_media.py beside this file).
#pragma once

#include <QDir>
#include <QFileInfo>
#include <QProcess>
#include <QString>
#include <QStringList>
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "knifebase/AsideFile.h"
#include "llog_testing/wait_limit.h"
#include "llog_testing/scratch_folder.h"

namespace hostile {

// A tool's run: its status, whether it ended by itself within the limit,
// and everything it wrote.
struct ToolRun {
  bool ended = false;    // within the limit
  bool crashed = false;  // ended by a signal
  int status = -1;
  std::string out, err;
  std::string all() const { return out + err; }
};

inline void start(QProcess& p, const std::vector<std::string>& argv) {
  QStringList args;
  for (size_t i = 1; i < argv.size(); ++i) args << QString::fromStdString(argv[i]);
  p.start(QString::fromStdString(argv[0]), args);
}

// Waits for a started tool (up to the limit, stretched by the load) and
// takes what it wrote; one still running then is killed.
inline ToolRun finish(QProcess& p, int limitMs) {
  ToolRun r;
  if (!p.waitForStarted(llog_testing::WaitLimitMs(10000))) return r;
  r.ended = p.waitForFinished(llog_testing::WaitLimitMs(limitMs));
  if (!r.ended) {
    p.kill();
    p.waitForFinished(llog_testing::WaitLimitMs(10000));
  }
  r.crashed = p.exitStatus() == QProcess::CrashExit;
  r.status = p.exitCode();
  r.out = p.readAllStandardOutput().toStdString();
  r.err = p.readAllStandardError().toStdString();
  return r;
}

inline ToolRun run(const std::vector<std::string>& argv, int limitMs = 60000) {
  QProcess p;
  start(p, argv);
  return finish(p, limitMs);
}

// The tool run with its home (and its settings and data folders) in `home`,
// so that what it writes there is the test's own.
inline ToolRun runInHome(const QString& home, const QStringList& args, int limitMs = 60000) {
  QProcess p;
  QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
  env.insert("HOME", home);
  env.insert("XDG_CONFIG_HOME", home + "/.config");
  env.insert("XDG_DATA_HOME", home + "/.local/share");
  p.setProcessEnvironment(env);
  p.start(COR_FOOTAGE, args);
  return finish(p, limitMs);
}

inline std::string folder() {
  static const std::string dir = [] {
    QDir().mkpath(HOSTILE_FIXTURES);
    return std::string(HOSTILE_FIXTURES);
  }();
  return dir;
}

inline std::string hex(const std::string& text) {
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
inline std::string fixture(const std::string& name, Make make) {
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
inline std::string sampleOffset(const std::string& radius = "160.000", const std::string& width = "640",
                         const std::string& type = "528") {
  return "2_" + radius + "_160.000_160.000_0.000_0.000_0.000_160.000_480.000_160.000_0.000_0.000_180.000_" + width +
         "_320_" + type;
}

// A one-second corv_sample camera file with the given lens offset.
inline std::string cameraFile(const std::string& name, const std::string& offset) {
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

inline std::string goodFile() { return cameraFile("good", sampleOffset()); }

// An eight-second camera file with the good lens offset.
inline std::string longFile() {
  return fixture("long.corv", [](const std::string& out) {
    const ToolRun r = run({CORV_SAMPLE, "video", out, "--seconds", "8", "--meta", "offset=" + hex(sampleOffset())});
    return r.ended && !r.crashed && r.status == 0;
  });
}

// The good camera file damaged one way (damage_media.py's KIND).
inline std::string damagedFile(const std::string& kind) {
  const std::string good = goodFile();
  if (good.empty()) return {};
  return fixture(kind + ".corv", [&](const std::string& out) {
    const ToolRun r = run({"/usr/bin/python3", DAMAGE_MEDIA, kind, good, out});
    return r.ended && !r.crashed && r.status == 0;
  });
}

// A file of this test program's scratch folder, which goes when the
// program ends.
inline std::string scratch(const std::string& name) {
  static const std::string dir = [] {
    static std::string made = llog_testing::ScratchTempDir() + "/hostile_" + std::to_string(getpid());
    QDir().mkpath(QString::fromStdString(made));
    std::atexit([] {
      if (getpid() == std::stoi(made.substr(made.rfind('_') + 1))) QDir(QString::fromStdString(made)).removeRecursively();
    });
    return made;
  }();
  return dir + "/" + name;
}

inline bool exists(const std::string& path) { return QFileInfo::exists(QString::fromStdString(path)); }

// The files beside `output` that its writers write before the rename.
inline std::vector<std::string> asidesOf(const std::string& output) { return knife::AsidesOf(output); }

// Whether ffprobe finds the spherical tags of a 360-degree video.
inline bool tagged360(const std::string& file) {
  const ToolRun r = run({"ffprobe", "-v", "error", "-show_streams", file});
  return r.out.find("Spherical Mapping") != std::string::npos;
}

}  // namespace hostile
