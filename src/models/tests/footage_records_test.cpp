// Footage records: type names and codes, the preview request through queued
// signals, the project file's file list (checked by Python's XML reader) and
// the HDR merge warnings under concurrent use.
#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QDomDocument>
#include <QFile>
#include <QSignalSpy>
#include <QThread>
#include <gtest/gtest.h>

#include <map>
#include <string>
#include <thread>

#include "atelier_testing/test_support.h"
#include "models/footage_type.h"
#include "models/hdr_merge_errors.h"
#include "models/preview_file_path.h"
#include "models/source_file_group.h"

// Checks the footage records one by one and where they cross threads or pass through XML.
// RequestSender only supplies signals that carry PreviewFilePath by value, so a test can emit them
// on a worker thread and receive them on its own. The file-list tests write a group under a
// project element and find it again by its file_group tag, using real files in a folder under the
// test home where presence on disk matters. The merge-error tests use a local map for the rules
// and the process-wide map for the threads, which is emptied again at the end.
class RequestSender : public QObject {
  Q_OBJECT
 signals:
  void requested(PreviewFilePath request);
  void batch(QVector<PreviewFilePath> requests);
};

namespace atelier {
namespace {

// The names project files store, written out here as the files have them
// (not taken from the code's table): each code writes its name and reads it
// back, and the table names no code that is not here.
TEST(FootageTypeTest, NamesAndCodesRoundTrip) {
  const std::map<int, std::string> stored = {
      {0, "video_normal"},         {1, "video_bullet_time"}, {2, "video_timelapse"},
      {3, "photo_normal"},         {4, "photo_hdr"},         {5, "photo_interval"},
      {6, "video_hdr"},            {7, "photo_burst"},       {8, "video_static_timelapse"},
      {10, "photo_super_night"},   {1000, "photo_raw"},
  };
  for (const auto& [code, name] : stored) {
    EXPECT_EQ(footageTypeToString(code).toStdString(), name) << code;
    EXPECT_EQ(footageTypeFromString(QString::fromStdString(name)), code) << name;
  }
  // The loop above would miss a surplus row in the code's table, so this one walks the table
  // itself. The ASSERT has to come before at(), which throws on a missing key.
  for (const FootageTypeName& entry : kFootageTypeNames) {
    ASSERT_EQ(stored.count(entry.code), 1u) << entry.code;
    EXPECT_EQ(stored.at(entry.code), std::string(entry.name)) << entry.code;
  }
  // Equal sizes rule out a repeated row: a second entry for code 4 would pass the loop above but
  // make 12 rows against the 11 stored.
  EXPECT_EQ(kFootageTypeNames.size(), stored.size());
  // The lookup is exact, so a capital letter or a trailing blank already makes a name unknown.
  // Unknown names give 0, which is also the code of video_normal, so a caller cannot tell the two
  // apart by the result.
  struct Case {
    const char* name;
    int code;
  } names[] = {{"Photo_hdr", 0}, {"photo_hdr", 4}, {"", 0}, {"photo_hdr ", 0}, {"video_pacewarp", 0}, {"photo_raw", 1000}};
  for (const Case& c : names) EXPECT_EQ(footageTypeFromString(QString::fromLatin1(c.name)), c.code) << c.name;
  // These are the neighbours of valid codes: the gap at 9, 11 after 10, 999 and 1001 around 1000,
  // and -1 below the first. Each gives an empty name.
  for (int code : {9, 1001, -1, 11, 999}) EXPECT_TRUE(footageTypeToString(code).isEmpty()) << code;
  EXPECT_EQ(footageTypeToString(10), "photo_super_night");
}

TEST(PreviewFilePathTest, SameRequestIgnoresThePaths) {
  PreviewFilePath a;
  EXPECT_TRUE(a.firstPath().isEmpty());
  EXPECT_EQ(a.type, PreviewKind::kFile);
  a.paths = QStringList{"/f/VID_1_00.corv", "/f/VID_1_10.corv"};
  a.name = "/f/VID_1_00.corv";
  a.startMs = 1000;
  a.endMs = 5000;
  a.clipId = 3;
  a.type = PreviewKind::kFarsightClip;
  EXPECT_EQ(a.firstPath(), "/f/VID_1_00.corv");
  PreviewFilePath b = a;
  // Only the paths differ now, and the two must still compare equal. Code that needs the same file
  // list has to compare paths itself.
  b.paths = QStringList{"/elsewhere.corv"};
  EXPECT_EQ(a, b);
  struct Change {
    const char* what;
    void (*apply)(PreviewFilePath&);
  } changes[] = {
      {"name", [](PreviewFilePath& p) { p.name = "/f/other.corv"; }},
      {"start", [](PreviewFilePath& p) { p.startMs += 1; }},
      {"end", [](PreviewFilePath& p) { p.endMs += 1; }},
      {"clip", [](PreviewFilePath& p) { p.clipId += 1; }},
      {"type", [](PreviewFilePath& p) { p.type = PreviewKind::kPhotoGroup; }},
  };
  // Each change is applied to a fresh copy of a, so exactly one field differs and a field left out
  // of the comparison shows up under its own label.
  for (const Change& c : changes) {
    PreviewFilePath changed = a;
    c.apply(changed);
    EXPECT_NE(a, changed) << c.what;
  }
}

TEST(PreviewFilePathTest, TravelsThroughQueuedSignals) {
  // Queued connections copy their arguments through Qt's metatype system, so the types are
  // registered before anything is emitted; an unregistered type can make Qt drop the call.
  registerPreviewFilePathTypes();
  QThread worker;
  worker.start();
  RequestSender sender;
  // Receiver stays on the test's thread while the emit happens on the worker. That difference
  // makes the automatic connections below queued, so the lambdas run here and can write the locals
  // without a lock.
  sender.moveToThread(&worker);
  QObject receiver;
  PreviewFilePath got;
  QVector<PreviewFilePath> gotBatch;
  Qt::HANDLE receivedOn = nullptr;
  QObject::connect(&sender, &RequestSender::requested, &receiver, [&](PreviewFilePath request) {
    got = request;
    receivedOn = QThread::currentThreadId();
  });
  QObject::connect(&sender, &RequestSender::batch, &receiver, [&](QVector<PreviewFilePath> requests) {
    gotBatch = requests;
  });
  PreviewFilePath request;
  request.paths = QStringList{"/f/a.corp", "/f/b.corp"};
  request.name = "/f/a.corp";
  request.startMs = 10;
  request.endMs = 20;
  request.clipId = 7;
  request.type = PreviewKind::kPhotoGroup;
  QSignalSpy spy(&sender, &RequestSender::requested);
  // Because sender lives on the worker, this call is queued there. The lambda holds its own copy
  // of request, and it emits requested before batch.
  QMetaObject::invokeMethod(&sender, [&sender, request] {
    emit sender.requested(request);
    emit sender.batch(QVector<PreviewFilePath>{request, request});
  });
  // Waits on the receiver's side, running its event loop.
  QElapsedTimer waited;
  waited.start();
  // Both results are awaited, and the limit of 10000 ms turns a lost signal into a failed
  // assertion below instead of a hang.
  while ((gotBatch.size() != 2 || got.name.isEmpty()) && waited.elapsed() < 10000)
    QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 50);
  ASSERT_EQ(gotBatch.size(), 2);
  ASSERT_EQ(spy.count(), 1);
  // A QThread must have finished before it is destroyed, so its event loop is told to quit and
  // then waited for.
  worker.quit();
  worker.wait();
  EXPECT_EQ(receivedOn, QThread::currentThreadId());
  EXPECT_EQ(got, request);
  // Equality ignores the paths, so the line above would pass even if they were lost on the way;
  // they are compared separately.
  EXPECT_EQ(got.paths, request.paths);
  EXPECT_EQ(gotBatch[1].paths, request.paths);
  EXPECT_EQ(spy.at(0).at(0).value<PreviewFilePath>().clipId, 7);
}

// mkpath also succeeds when the folder exists, so every test can call this first. The tests that
// do so share one folder.
QString footageFolder() {
  const QString folder = QDir(testing::testHome()).filePath("footage");
  QDir().mkpath(folder);
  return folder;
}

// QDomNode is a handle to shared data, so what serialize appends to root ends up in doc and in the
// returned bytes.
QByteArray writeGroup(const SourceFileGroup& group) {
  QDomDocument doc;
  QDomNode root = doc.appendChild(doc.createElement("project"));
  group.serialize(doc, root);
  return doc.toByteArray();
}

// False means either malformed XML or a group that deserialize refused. Without a file_group
// element the lookup gives a null node, which deserialize answers with false.
bool readGroup(const QByteArray& bytes, SourceFileGroup& group) {
  QDomDocument doc;
  if (!doc.setContent(bytes)) return false;
  return group.deserialize(doc.documentElement().firstChildElement("file_group"));
}

TEST(SourceFileGroupTest, WrittenElementReadByPython) {
  const QString folder = footageFolder();
  SourceFileGroup group;
  group.folder = folder;
  group.footageType = FootageType::kPhotoHdr;
  // This test creates none of these files, so the count of 3 comes from the list and not from the
  // disk. The ü shows that the encoding survives up to another XML reader.
  group.fileNames = QStringList{"IMG_1_00.corp", "IMG_1_01.corp", "IMG_ü_02.corp"};
  const QString path = QDir(testing::testHome()).filePath("group.corprj");
  ASSERT_TRUE(testing::writeFile(path, writeGroup(group)));
  bool ok = false;
  const std::string out = testing::runPython(
      "import sys, xml.etree.ElementTree as E\n"
      "g = E.parse(sys.argv[1]).getroot().find('file_group')\n"
      "print(g.get('count')); print(g.get('type')); print(g.get('folder'))\n"
      "print('|'.join(f.get('name') for f in g.findall('file')))\n",
      {path.toStdString()}, ok);
  ASSERT_TRUE(ok) << out;
  EXPECT_EQ(out, "3\nphoto_hdr\n" + folder.toStdString() + "\nIMG_1_00.corp|IMG_1_01.corp|IMG_ü_02.corp\n");

  // This type has no stored name, so it is written as an empty type and reads back as 0.
  // Presetting back to 5 proves that reading overwrites the old value.
  group.footageType = FootageType::kVideoPacewarp;
  QDomDocument doc;
  ASSERT_TRUE(doc.setContent(writeGroup(group)));
  EXPECT_EQ(doc.documentElement().firstChildElement("file_group").attribute("type"), "");
  SourceFileGroup back;
  back.footageType = 5;
  ASSERT_TRUE(back.deserialize(doc.documentElement().firstChildElement("file_group")));
  EXPECT_EQ(back.footageType, 0);
  EXPECT_EQ(back.folder, folder);
}

TEST(SourceFileGroupTest, MissingFilesSurviveASaveAndComeBack) {
  const QString folder = footageFolder();
  for (const char* name : {"VID_2_00.corv", "VID_2_10.corv"})
    ASSERT_TRUE(testing::writeFile(QDir(folder).filePath(name), "x"));
  // Only _00 and _10 are on disk. The repeated _00 is listed once, _05 goes to the missing names,
  // and the element called other adds nothing.
  const QString xml = QStringLiteral(
      "<project><file_group count='3' type='video_normal' folder='%1'>"
      "<file name='VID_2_00.corv'/><file name='VID_2_05.corv'/><file name='VID_2_00.corv'/>"
      "<file name='VID_2_10.corv'/><other name='VID_2_10.corv'/></file_group></project>")
                          .arg(folder);
  SourceFileGroup group;
  testing::LogCapture log;
  ASSERT_TRUE(readGroup(xml.toUtf8(), group));
  EXPECT_EQ(group.fileNames, (QStringList{"VID_2_00.corv", "VID_2_10.corv"}));
  EXPECT_EQ(group.missingFileNames(), QStringList{"VID_2_05.corv"});
  EXPECT_EQ(testing::occurrences(log.text(), "file of the project is missing"), 1u);

  // Saved while the file is away: it stays in the file, with the count.
  const QByteArray saved = writeGroup(group);
  QDomDocument doc;
  ASSERT_TRUE(doc.setContent(saved));
  const QDomElement element = doc.documentElement().firstChildElement("file_group");
  EXPECT_EQ(element.attribute("count"), "3");
  // Two present names and one missing name make the three elements, in agreement with the count.
  EXPECT_EQ(element.elementsByTagName("file").count(), 3);

  // Back again: the next read lists it.
  ASSERT_TRUE(testing::writeFile(QDir(folder).filePath("VID_2_05.corv"), "x"));
  SourceFileGroup again;
  ASSERT_TRUE(readGroup(saved, again));
  // Names that were missing are saved after the present ones, so _05 moves from second place to
  // last once it is found again.
  EXPECT_EQ(again.fileNames, (QStringList{"VID_2_00.corv", "VID_2_10.corv", "VID_2_05.corv"}));
  EXPECT_TRUE(again.missingFileNames().isEmpty());
}

TEST(SourceFileGroupTest, EdgeCasesOfReading) {
  SourceFileGroup group;
  EXPECT_FALSE(group.deserialize(QDomNode()));
  QDomDocument doc;
  ASSERT_TRUE(doc.setContent(QStringLiteral("<r><!-- c --><file_group type='photo_raw' folder='/x'/></r>")));
  // The first child is the XML comment. It is accepted but leaves the type at 0, so a true result
  // does not prove that a group was read.
  EXPECT_TRUE(group.deserialize(doc.documentElement().firstChild()));
  EXPECT_EQ(group.footageType, 0);
  EXPECT_TRUE(group.deserialize(doc.documentElement().firstChildElement("file_group")));
  EXPECT_EQ(group.footageType, FootageType::kPhotoRaw);
  EXPECT_EQ(group.folder, "/x");
  EXPECT_TRUE(group.fileNames.isEmpty());
  // The list is not cleared first; a copy holds all three fields.
  group.fileNames = QStringList{"a"};
  SourceFileGroup copy(group);
  EXPECT_EQ(copy.fileNames, QStringList{"a"});
  EXPECT_EQ(copy.folder, "/x");
  EXPECT_EQ(copy.footageType, FootageType::kPhotoRaw);
  QDomNode none;
  // With a null parent there is nothing to append to; the check is simply that the call returns.
  copy.serialize(doc, none);
}

TEST(HdrMergeErrorsTest, FlagsPerUnit) {
  util::HdrMergeErrors map;
  // An empty unit path is ignored and stores no entry.
  util::setHdrMergeError(map, "", true);
  EXPECT_EQ(map.size(), 0);
  util::setHdrMergeError(map, "/f/HDR_1", true);
  util::setHdrMergeError(map, "/f/HDR_2", false);
  EXPECT_TRUE(util::hasHdrMergeError(map, "/f/HDR_1"));
  EXPECT_FALSE(util::hasHdrMergeError(map, "/f/HDR_2"));
  EXPECT_FALSE(util::hasHdrMergeError(map, "/f/HDR_3"));
  EXPECT_FALSE(util::hasHdrMergeError(map, ""));
  // Removal accepts empty and unknown paths. Only the flag of HDR_1 is left, so the size is 1.
  util::removeHdrMergeErrors(map, {"", "/f/HDR_3", "/f/HDR_2"});
  EXPECT_EQ(map.size(), 1);
  util::clearHdrMergeErrors(map);
  EXPECT_FALSE(util::hasHdrMergeError(map, "/f/HDR_1"));
  EXPECT_EQ(&util::hdrMergeErrors(), &util::hdrMergeErrors());
}

TEST(HdrMergeErrorsTest, ConcurrentWritersAndReaders) {
  util::HdrMergeErrors& map = util::hdrMergeErrors();
  std::vector<std::thread> threads;
  for (int t = 0; t < 4; ++t) {
    threads.emplace_back([&map, t] {
      for (int i = 0; i < 2000; ++i) {
        // The thread number is part of the key, so writers never touch each other's entries but do
        // contend for the one map. The modulo gives each thread 50 keys, used again and again.
        const QString key = QStringLiteral("/f/HDR_%1_%2").arg(t).arg(i % 50);
        util::setHdrMergeError(map, key, i % 2 == 0);
        util::hasHdrMergeError(map, key);
        if (i % 7 == 0) util::removeHdrMergeErrors(map, {key});
      }
    });
  }
  // The test's own thread reads the keys of writer 0 while that writer may be setting and removing
  // them.
  for (int i = 0; i < 2000; ++i) util::hasHdrMergeError(map, QStringLiteral("/f/HDR_0_%1").arg(i % 50));
  for (auto& thread : threads) thread.join();
  // Four threads with 50 keys each can leave at most 200 entries; removals may leave fewer.
  EXPECT_LE(map.size(), 200);
  util::clearHdrMergeErrors(map);
  EXPECT_EQ(map.size(), 0);
}

}  // namespace
}  // namespace atelier

#include "footage_records_test.moc"
