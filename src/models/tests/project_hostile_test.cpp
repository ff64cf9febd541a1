// Hostile project files, made here: deep nesting, many key frames, a file
// group of many members, documents beyond the size bound, entities. The
// program runs under a 60 s limit (each case far less): a reader that
// recurses per level, or loads in quadratic time, does not pass; nor does
// one whose memory grows to many times the file's size.
#include <QBuffer>
#include <QByteArray>
#include <QDir>
#include <QDomDocument>
#include <QElapsedTimer>
#include <QFile>
#include <QXmlStreamReader>
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <random>
#include <string>
#include <vector>

#include "models/project_settings.h"
#include "models/source_file_group.h"
#include "models/timeline/key_frame_track.h"
#include "models/timeline_settings.h"
#include "llog_testing/small_disk.h"
#include "llog_testing/wait_limit.h"

namespace atelier {
namespace {

int load(ProjectSettings& project, const QByteArray& xml) {
  QByteArray bytes = xml;
  QBuffer buffer(&bytes);
  buffer.open(QIODevice::ReadOnly);
  return project.deserialize(&buffer);
}

QByteArray nested(const char* tag, int depth) {
  QByteArray open, close;
  open.reserve(depth * (int(qstrlen(tag)) + 2));
  for (int i = 0; i < depth; ++i) open += QByteArray("<") + tag + ">";
  for (int i = 0; i < depth; ++i) close += QByteArray("</") + tag + ">";
  return open + close;
}

QByteArray keyFrames(int count) {
  QByteArray keys, links;
  keys.reserve(count * 96);
  for (int i = 0; i < count; ++i) {
    const QByteArray id = "k" + QByteArray::number(i);
    keys += "<keyframe id='" + id + "' time='" + QByteArray::number(1000 + 10 * qint64(i)) +
            "' tilt='0' pan='0' roll='0' fov='1.2' distance='0.5'/>";
    if (i > 0) links += "<transition easing_func='4' connection='k" + QByteArray::number(i - 1) + "-" + id + "'/>";
  }
  return "<timeline duration_ms='5'><trim/><recording><keyframes>" + keys + "</keyframes><transitions>" + links +
         "</transitions></recording></timeline>";
}

QByteArray project(const QByteArray& body) {
  return "<?xml version='1.0' encoding='UTF-8'?><project version='1.0.1'>" + body + "</project>";
}

// Nested 100 000 deep, at the top and inside the key frames: refused
// without a stack overflow; a project just within the bound still loads.
TEST(HostileProjectFiles, DeepNestingIsRefused) {
  const struct {
    const char* what;
    QByteArray xml;
    int result;
  } cases[] = {
      {"100 000 deep under the project", project(nested("gadget", 100000)), ProjectSettings::kUnreadable},
      {"100 000 deep in a key frame",
       project("<timeline duration_ms='5'><trim/><recording><keyframes><keyframe id='a' time='5'>" +
               nested("x", 100000) + "</keyframe></keyframes></recording></timeline>"),
       ProjectSettings::kUnreadable},
      {"within the bound", project(nested("gadget", ProjectSettings::kMaxProjectDepth - 1)), ProjectSettings::kReadOk},
  };
  for (const auto& c : cases) {
    ProjectSettings settings;
    EXPECT_EQ(load(settings, c.xml), c.result) << c.what;
  }
}

// 100 000 key frames and their transitions load in linear time, all of them.
TEST(HostileProjectFiles, ManyKeyFramesLoadInLinearTime) {
  constexpr int kCount = 100000;
  ProjectSettings settings;
  ASSERT_EQ(load(settings, project(keyFrames(kCount))), ProjectSettings::kReadOk);
  const KeyFrameTrack& track = settings.timelineSettings()->recording.keyFrameTrack;
  // The reserved key frame at 0 joins them (they start at 1 s).
  ASSERT_EQ(track.keyFrames().size(), size_t(kCount) + 1);
  EXPECT_EQ(track.keyFrames().front()->id, KeyFrameTrack::kReservedId);
  EXPECT_EQ(track.keyFrames().back()->id, "k" + std::to_string(kCount - 1));
  const auto links = track.transitions();
  ASSERT_EQ(links.size(), size_t(kCount));
  EXPECT_EQ(links[1]->func->type(), 4);
  EXPECT_EQ(links.back()->func->type(), 4);
}

// A figure of /proc/self/status in KiB: VmRSS, the resident memory now;
// VmHWM, its peak since the last resetPeak().
qint64 statusKiB(const char* key) {
  QFile status(QStringLiteral("/proc/self/status"));
  if (!status.open(QIODevice::ReadOnly)) return -1;
  for (const QByteArray& line : status.readAll().split('\n'))
    if (line.startsWith(key)) return line.mid(int(qstrlen(key))).trimmed().split(' ').first().toLongLong();
  return -1;
}

// Sets the peak back to the resident size now.
void resetPeak() {
  QFile refs(QStringLiteral("/proc/self/clear_refs"));
  if (refs.open(QIODevice::WriteOnly)) refs.write("5");
}

// 400 000 key frames and their transitions (about 59 MB, within the size
// bound) load and save in seconds, and the peak memory of each beyond what
// the process held before stays within a small multiple of the file's size
// (a tree of the whole document holds some 45 times the file).
TEST(HostileProjectFiles, ManyKeyFramesLoadAndSaveWithinASmallMultipleOfTheFileSize) {
  constexpr int kCount = 400000;
  const QByteArray xml = project(keyFrames(kCount));
  ASSERT_LT(xml.size(), ProjectSettings::kMaxProjectBytes);
  const auto held = [&](const char* what, qint64 before, qint64 ms) {
    const qint64 peak = statusKiB("VmHWM:");
    const double ratio = double(peak - before) * 1024.0 / double(xml.size());
    std::printf("%s %d key frames, %.1f MB: %lld ms, peak %.0f MiB above the %.0f MiB before (%.1f times the file)\n",
                what, kCount, xml.size() / 1e6, static_cast<long long>(ms), (peak - before) / 1024.0, before / 1024.0,
                ratio);
    EXPECT_LT(ms, llog_testing::WaitLimitMs(8000)) << what;
    return ratio;
  };
  double loadRatio = 0, saveRatio = 0;
  {
    resetPeak();
    const qint64 before = statusKiB("VmRSS:");
    ASSERT_GT(before, 0);
    QElapsedTimer timer;
    timer.start();
    ProjectSettings settings;
    ASSERT_EQ(load(settings, xml), ProjectSettings::kReadOk);
    loadRatio = held("loading", before, timer.elapsed());
    const KeyFrameTrack& track = settings.timelineSettings()->recording.keyFrameTrack;
    ASSERT_EQ(track.keyFrames().size(), size_t(kCount) + 1);
    EXPECT_EQ(track.keyFrames().back()->id, "k" + std::to_string(kCount - 1));
    EXPECT_EQ(track.transitions().back()->func->type(), 4);

    resetPeak();
    const qint64 loaded = statusKiB("VmRSS:");
    timer.restart();
    QByteArray saved;
    {
      QBuffer out(&saved);
      ASSERT_TRUE(out.open(QIODevice::WriteOnly));
      ASSERT_TRUE(settings.serialize(&out));
    }
    saveRatio = held("saving", loaded, timer.elapsed());
    // Every key frame and transition but the reserved one's is written.
    QXmlStreamReader reader(saved);
    int keys = 0, links = 0;
    while (!reader.atEnd())
      if (reader.readNext() == QXmlStreamReader::StartElement) {
        keys += reader.name() == QLatin1String("keyframe");
        links += reader.name() == QLatin1String("transition");
      }
    EXPECT_FALSE(reader.hasError()) << reader.errorString().toStdString();
    EXPECT_EQ(keys, kCount);
    EXPECT_EQ(links, kCount - 1);
    // What the program saved it opens again (indented, this document passes
    // the load bound).
    ProjectSettings reopened;
    ASSERT_EQ(load(reopened, saved), ProjectSettings::kReadOk) << saved.size() << " bytes saved";
    EXPECT_EQ(reopened.timelineSettings()->recording.keyFrameTrack.keyFrames().size(), size_t(kCount) + 1);
  }
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
  // The sanitizers' shadow memory and quarantine are no part of the reader's.
  GTEST_SKIP() << "memory is not measured under a sanitizer";
#endif
  EXPECT_LE(loadRatio, 8.0);
  EXPECT_LE(saveRatio, 8.0);
}

// The streamed lists give the track the tree reader gives the same file:
// entries that are no element, several recordings and timelines, lists in
// other places, transitions without a type or of an unknown one.
TEST(HostileProjectFiles, StreamedKeyFramesMatchTheTreeReader) {
  const QByteArray k1 = "<keyframe id='a' time='100' tilt='0.1' pan='0.2' roll='0.3' fov='1.1' distance='0.4'/>";
  const QByteArray k2 = "<keyframe id='b' time='300' pan='1.5'/>";
  const QByteArray k3 = "<keyframe id='c' time='200' fov='x'><nested id='z'/></keyframe>";
  const QByteArray links = "<transitions> <transition easing_func='3' connection='a-c'/><!-- n -->"
                           "<transition connection='c-b'/></transitions>";
  const struct {
    const char* what;
    QByteArray body;
  } cases[] = {
      {"plain", "<timeline><recording><keyframes>" + k1 + k2 + k3 + "</keyframes>" + links + "</recording></timeline>"},
      {"a comment in the key frames",
       "<timeline><recording><keyframes>" + k1 + "<!-- c -->" + k2 + "</keyframes>" + links + "</recording></timeline>"},
      {"text in the key frames",
       "<timeline><recording><keyframes>\n " + k1 + " text " + k2 + "</keyframes>" + links + "</recording></timeline>"},
      {"white space and an instruction",
       "<timeline><recording><keyframes>\n " + k1 + "\n " + k3 + "<?pi x?>" + k2 + "</keyframes>" + links +
           "</recording></timeline>"},
      {"unknown and missing types",
       "<timeline><recording><keyframes>" + k1 + k3 +
           "</keyframes><transitions><transition easing_func='9' connection='default-a'/>"
           "<transition easing_func='2'/><transition easing_func='1' connection='a-c'/></transitions>"
           "</recording></timeline>"},
      {"two recordings", "<timeline><recording><keyframes>" + k1 + "</keyframes></recording><recording><keyframes>" +
                             k2 + k3 + "</keyframes>" + links + "</recording></timeline>"},
      {"two lists", "<timeline><recording><keyframes>" + k1 + "</keyframes><keyframes>" + k2 + k3 + "</keyframes>" +
                        links + "</recording></timeline>"},
      {"two timelines", "<timeline><recording><keyframes>" + k1 + k2 + "</keyframes></recording></timeline>"
                        "<timeline><trim/><keyframes>" + k3 + "</keyframes></timeline>"},
      {"lists in other places", "<timeline><keyframes>" + k1 + "</keyframes><recording><seekline_areas/><x><keyframes>" +
                                    k2 + "</keyframes></x></recording></timeline><keyframes>" + k3 + "</keyframes>"},
  };
  for (const auto& c : cases) {
    const QByteArray xml = project(c.body);
    ProjectSettings streamed;
    ASSERT_EQ(load(streamed, xml), ProjectSettings::kReadOk) << c.what;
    QDomDocument document;
    ASSERT_TRUE(document.setContent(xml)) << c.what;
    TimelineSettings tree;
    for (QDomElement e = document.documentElement().firstChildElement(); !e.isNull(); e = e.nextSiblingElement())
      if (e.tagName() == QLatin1String("timeline")) tree.deserialize(e);
    const KeyFrameTrack& a = streamed.timelineSettings()->recording.keyFrameTrack;
    const KeyFrameTrack& b = tree.recording.keyFrameTrack;
    ASSERT_EQ(a.keyFrames().size(), b.keyFrames().size()) << c.what;
    for (size_t i = 0; i < a.keyFrames().size(); ++i) {
      const KeyFrame &x = *a.keyFrames()[i], &y = *b.keyFrames()[i];
      EXPECT_EQ(x.id, y.id) << c.what;
      EXPECT_EQ(x.time, y.time) << c.what;
      EXPECT_EQ(x.transform.pan.toRadians(), y.transform.pan.toRadians()) << c.what;
      EXPECT_EQ(x.transform.fov.toRadians(), y.transform.fov.toRadians()) << c.what;
      EXPECT_EQ(x.transform.distance, y.transform.distance) << c.what;
    }
    const auto ta = a.transitions(), tb = b.transitions();
    ASSERT_EQ(ta.size(), tb.size()) << c.what;
    for (size_t i = 0; i < ta.size(); ++i) {
      EXPECT_EQ(ta[i]->id, tb[i]->id) << c.what;
      EXPECT_EQ(ta[i]->func->type(), tb[i]->func->type()) << c.what << ", transition " << ta[i]->id;
    }
  }
}

// A file group of 300 000 members (none of them on disk) reads in linear time.
TEST(HostileProjectFiles, AFileGroupOfManyMembersLoads) {
  constexpr int kCount = 300000;
  QByteArray files;
  for (int i = 0; i < kCount; ++i) files += "<file name='VID_" + QByteArray::number(i) + ".corv'/>";
  const QByteArray folder = QDir::tempPath().toUtf8() + "/no-such-folder-of-a-project";
  ProjectSettings settings;
  ASSERT_EQ(load(settings, project("<file_group count='1' type='video' folder='" + folder + "'>" + files +
                                   "<file name='VID_7.corv'/></file_group>")),
            ProjectSettings::kReadOk);
  ASSERT_TRUE(settings.sourceFileGroup());
  EXPECT_EQ(settings.sourceFileGroup()->missingFileNames().size(), kCount);
}

// Beyond the size bound: refused with an E line, before any tree is built.
TEST(HostileProjectFiles, AFileBeyondTheSizeBoundIsRefused) {
  QByteArray padding(int(ProjectSettings::kMaxProjectBytes), ' ');
  ProjectSettings settings;
  EXPECT_EQ(load(settings, project("<bullet_time fov='0.5'/>" + padding)), ProjectSettings::kUnreadable);
  EXPECT_NE(settings.bulletTimeFov(), 0.5);
}

// A save on a disk that fills up within it names the system's reason and
// keeps the older project: a large project, whose write the disk cuts short
// after some bytes (Qt answers the bytes written and sees no error), and a
// small one, whose short write shows at the flush.
TEST(HostileProjectFiles, ASaveOnAFullDiskNamesTheCauseAndKeepsTheOlderProject) {
  llog_testing::SmallDisk disk(QDir::tempPath().toStdString() + "/full-project-disk", "1m");
  if (!disk.mounted) GTEST_SKIP() << "no tmpfs can be mounted here (the test needs root)";
  const QString path = QString::fromStdString(disk.path) + "/clip.corprj";
  const QByteArray older = project("<bullet_time fov='0.5'/>");
  {
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    ASSERT_EQ(file.write(older), older.size());
  }
  ASSERT_TRUE(QDir().mkpath(QString::fromStdString(disk.path) + "/filled"));
  const struct {
    const char* what;
    int keyFrames;
    uint64_t free;
  } cases[] = {{"a large project, cut short within its write", 20000, 256 << 10},
               {"a small project, cut short at its flush", 1, 0}};
  int n = 0;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    ASSERT_TRUE(disk.LeaveFree(c.free, "filled/filler" + std::to_string(n++)));
    ProjectSettings settings;
    ASSERT_EQ(load(settings, project(keyFrames(c.keyFrames))), ProjectSettings::kReadOk);
    QString why;
    EXPECT_FALSE(settings.saveToFile(path, why));
    EXPECT_EQ(why.toStdString(), "No space left on device");
    QFile kept(path);
    ASSERT_TRUE(kept.open(QIODevice::ReadOnly));
    EXPECT_EQ(kept.readAll(), older);
    EXPECT_EQ(QDir(QString::fromStdString(disk.path)).entryList(QDir::Files | QDir::Hidden),
              QStringList{"clip.corprj"});
  }
}

// External entities and entity expansion are refused: the document type is
// never read, nothing outside the file is opened.
TEST(HostileProjectFiles, EntitiesAreRefused) {
  const QString secret = QDir::tempPath() + "/project_entity_secret.txt";
  {
    QFile file(secret);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write("0.25");
  }
  QByteArray laughs = "<!ENTITY l0 'lol'>";
  for (int i = 1; i <= 9; ++i)
    laughs += "<!ENTITY l" + QByteArray::number(i) + " '" +
              QByteArray("&l" + QByteArray::number(i - 1) + ";").repeated(10) + "'>";
  const struct {
    const char* what;
    QByteArray xml;
  } cases[] = {
      {"external entity", "<?xml version='1.0'?><!DOCTYPE project [<!ENTITY x SYSTEM 'file://" + secret.toUtf8() +
                              "'>]><project version='1'><bullet_time fov='&x;'/></project>"},
      {"entity expansion", "<?xml version='1.0'?><!DOCTYPE project [" + laughs +
                               "]><project version='1'><bullet_time fov='0.5'/><gadget>&l9;</gadget></project>"},
  };
  for (const auto& c : cases) {
    ProjectSettings settings;
    EXPECT_EQ(load(settings, c.xml), ProjectSettings::kUnreadable) << c.what;
    EXPECT_NE(settings.bulletTimeFov(), 0.25) << c.what;
    EXPECT_NE(settings.bulletTimeFov(), 0.5) << c.what;
  }
  QFile::remove(secret);
}

}  // namespace
}  // namespace atelier
