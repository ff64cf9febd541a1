// Camera files whose index or trailer is damaged, through every export road:
// cor_export (both drawing roads) and the app's export job refuse a video
// index that cor_transcode refuses, with its message and no file; the app's
// export of a camera file without a readable trailer says that the frames
// go out as a plain picture and tags no 360-degree video; cor_export to a
// destination that fills up during the encode always ends with the error.
#include "hostile_support.h"
#include "llog_testing/small_disk.h"

#include <string>
#include <vector>

namespace {

using namespace hostile;

TEST(DamagedVideoIndex, EveryExportRoadRefusesWhatTheTranscoderRefuses) {
  struct Case {
    const char* kind;     // damage_media.py's
    const char* message;  // what every road says
  } cases[] = {
      {"far-stco", "the input ended after "},
      {"zero-stts", "does not advance in time"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.kind);
    const std::string file = damagedFile(c.kind);
    ASSERT_FALSE(file.empty());
    const std::string stem = scratch(c.kind);

    const ToolRun transcode = run({COR_TRANSCODE, file, stem + "-transcode.mp4"});
    ASSERT_TRUE(transcode.ended && !transcode.crashed) << transcode.all();
    EXPECT_EQ(transcode.status, 1) << transcode.all();
    EXPECT_NE(transcode.err.find(c.message), std::string::npos) << transcode.err;

    for (const char* road : {"cpu", "gl"}) {
      SCOPED_TRACE(road);
      const std::string out = stem + "-export-" + road + ".mp4";
      const ToolRun exported = run({COR_EXPORT, "--road", road, file, out});
      ASSERT_TRUE(exported.ended && !exported.crashed) << exported.all();
      EXPECT_EQ(exported.status, 1) << exported.all();
      EXPECT_NE(exported.err.find(c.message), std::string::npos) << exported.err;
      EXPECT_FALSE(exists(out));
      EXPECT_TRUE(asidesOf(out).empty());
    }

    const std::string app = stem + "-app.mp4";
    const ToolRun job = run({COR_FOOTAGE, "export", file, app});
    ASSERT_TRUE(job.ended && !job.crashed) << job.all();
    EXPECT_EQ(job.status, 1) << job.all();
    EXPECT_NE(job.err.find(c.message), std::string::npos) << job.err;
    EXPECT_FALSE(exists(app));
  }
}

TEST(DamagedTrailer, TheAppsExportIsAPlainPictureAndSaysSo) {
  struct Case {
    const char* what;
    std::string file;
    bool stitched;
  } cases[] = {
      {"good", goodFile(), true},
      {"bad magic", damagedFile("bad-magic"), false},
      {"no trailer", damagedFile("no-trailer"), false},
  };
  int n = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ASSERT_FALSE(c.file.empty());
    const std::string out = scratch("trailer" + std::to_string(n++) + ".mp4");
    const ToolRun job = run({COR_FOOTAGE, "export", c.file, out});
    ASSERT_TRUE(job.ended && !job.crashed) << job.all();
    EXPECT_EQ(job.status, 0) << job.all();
    ASSERT_TRUE(exists(out));
    EXPECT_EQ(tagged360(out), c.stitched);
    EXPECT_NE(job.out.find(c.stitched ? "\"stitched\":true" : "\"stitched\":false"), std::string::npos) << job.out;
    EXPECT_EQ(job.err.find("Exported as a plain picture, not stitched") != std::string::npos, !c.stitched)
        << job.err;
  }
}

}  // namespace

namespace {

using llog_testing::SmallDisk;

// A destination that fills up during the encode, at several points of the
// file and again and again: every run ends by itself within the limit with
// the write error, and leaves neither the file nor its unfinished twin.
TEST(DestinationFull, EveryRunEndsWithTheWriteError) {
  const std::string camera = longFile();
  ASSERT_FALSE(camera.empty());
  // The whole export takes about 1.2 MB.
  const char* sizes[] = {"16k", "64k", "256k", "512k", "768k", "1000k", "64k", "512k"};
  int n = 0;
  for (const char* size : sizes) {
    SCOPED_TRACE(std::string("run ") + std::to_string(n) + ", " + size);
    SmallDisk disk(scratch("full" + std::to_string(n++)), size);
    if (!disk.mounted) GTEST_SKIP() << "no tmpfs can be mounted here (the test needs root)";
    const std::string out = disk.path + "/out.mp4";
    const ToolRun r = run({COR_EXPORT, camera, out});
    ASSERT_TRUE(r.ended) << "still running after 60 s:\n" << r.all();
    ASSERT_FALSE(r.crashed) << r.all();
    EXPECT_EQ(r.status, 1) << r.all();
    EXPECT_NE(r.err.find("No space left on device"), std::string::npos) << r.err;
    EXPECT_FALSE(exists(out));
    EXPECT_TRUE(asidesOf(out).empty());
  }
}

}  // namespace
