// Video and photo assets over http from a loopback server the test starts:
// the same facts as from the file, and a body the server declares too large
// refused before it is kept.
#include <gtest/gtest.h>
#include <httplib.h>

#include <filesystem>
#include <string>
#include <thread>

#include "Source/ImageAsset.h"
#include "Source/VideoAsset.h"
#include "log_lines.h"
#include "media_fixtures.h"
#include "range_server.h"
#include "trailer_fixtures.h"

using namespace orxrender;
using namespace orxrender_test;
namespace fs = std::filesystem;

namespace {

// Everything but the path.
void ExpectSameInfo(AssetInfo a, AssetInfo b) {
  // Both parameters are copies, so clearing the path here leaves the caller's own b.path intact
  // for its later check.
  a.path.reset();
  b.path.reset();
  EXPECT_EQ(a.width, b.width);
  EXPECT_EQ(a.height, b.height);
  EXPECT_EQ(a.frameRate, b.frameRate);
  EXPECT_EQ(a.duration, b.duration);
  EXPECT_EQ(a.videoCodecName, b.videoCodecName);
  EXPECT_EQ(a.bitRate, b.bitRate);
  EXPECT_EQ(a.videoBitRate, b.videoBitRate);
  EXPECT_EQ(a.audioBitRate, b.audioBitRate);
  EXPECT_EQ(a.audioCodecName, b.audioCodecName);
  EXPECT_EQ(a.audioChannels, b.audioChannels);
  EXPECT_EQ(a.audioSampleRate, b.audioSampleRate);
  EXPECT_EQ(a.audioDuration, b.audioDuration);
  EXPECT_EQ(a.offset, b.offset);
  EXPECT_EQ(a.cameraName, b.cameraName);
  EXPECT_EQ(a.lensType, b.lensType);
  EXPECT_EQ(a.lensCount, b.lensCount);
  EXPECT_EQ(a.gyroDataSize, b.gyroDataSize);
  EXPECT_EQ(a.isCameraNativeFile, b.isCameraNativeFile);
  EXPECT_EQ(a.isEquirectangular, b.isEquirectangular);
  EXPECT_EQ(a.isPlaneContent, b.isPlaneContent);
}

// Answers every GET with headers that promise `declared` bytes.
class BoastingServer {
 public:
  explicit BoastingServer(size_t declared) {
    server_.Get("/huge.jpg", [declared](const httplib::Request&, httplib::Response& res) {
      // With a length given, httplib announces it as the Content-Length and keeps asking the
      // provider for more. The body is therefore produced 4096 zero bytes at a time and never held
      // whole, however large the promise.
      res.set_content_provider(declared, "image/jpeg", [](size_t, size_t, httplib::DataSink& sink) {
        static const char kChunk[4096] = {};
        sink.write(kChunk, sizeof(kChunk));
        return true;
      });
    });
    // Binding happens on the constructing thread, so the port is known and Url() is usable once
    // the constructor returns; only the accept loop runs on the other thread.
    port_ = server_.bind_to_any_port("127.0.0.1");
    thread_ = std::thread([this] { server_.listen_after_bind(); });
  }
  // httplib ignores stop() while the server is not yet running. Without the wait, a very short
  // test could stop too early and then hang in join(). The join also has to finish before server_
  // is destroyed, because the thread uses it.
  ~BoastingServer() {
    while (!server_.is_running()) std::this_thread::yield();
    server_.stop();
    thread_.join();
  }
  std::string Url() const { return "http://127.0.0.1:" + std::to_string(port_) + "/huge.jpg"; }

 private:
  httplib::Server server_;
  int port_ = 0;
  std::thread thread_;
};

}  // namespace

TEST(MediaHttp, AVideoOverHttpGivesTheFileFacts) {
  const std::string dir = TempPath("http");
  fs::create_directories(dir);
  const std::string local = dir + "/clip.mp4";
  // The sine input gives the clip an audio stream, so the audio fields have something to compare.
  // The offset travels in the description tag.
  ASSERT_TRUE(Ffmpeg({"-f", "lavfi", "-i", "testsrc2=size=320x240:rate=30", "-f", "lavfi", "-i",
                      "sine=frequency=440:sample_rate=48000", "-t", "1", "-c:v", "libx264", "-c:a", "aac",
                      "-metadata", std::string("description=") + kOffset, local}));
  RangeServer server(ReadBytes(local));
  VideoAsset fromFile(local, kNoNetworkId), overHttp(server.Url("/clip.corv"), kNoNetworkId);
  ASSERT_TRUE(fromFile.Parse(ExtraMetadata | MediaInfo));
  ASSERT_TRUE(overHttp.Parse(ExtraMetadata | MediaInfo));
  AssetInfo a, b;
  ASSERT_TRUE(fromFile.GetAssetInfo(a));
  ASSERT_TRUE(overHttp.GetAssetInfo(b));
  ExpectSameInfo(a, b);
  EXPECT_EQ(*b.path, server.Url("/clip.corv"));
  // Two assets that both missed the offset would still compare equal, so its actual value is
  // checked too.
  EXPECT_EQ(*b.offset, kOffset);
  fs::remove_all(dir);
}

TEST(MediaHttp, APhotoOverHttpGivesTheFileFacts) {
  const std::string dir = TempPath("http_photo");
  fs::create_directories(dir);
  const std::string local = dir + "/photo.jpg";
  ASSERT_TRUE(Ffmpeg({"-f", "lavfi", "-i", "testsrc2=size=320x240", "-frames:v", "1", local}));
  // Orientation 6 means a quarter turn for display, and the camera model tag carries the offset.
  // Each -Mset command is a single argument, spaces included.
  ASSERT_TRUE(RunTool({"exiv2", "-Mset Exif.Image.Orientation Short 6",
                       std::string("-Mset Exif.Image.Model Ascii ") + kOffset, local})
                  .Succeeded());
  RangeServer server(ReadBytes(local));
  ImageAsset fromFile(local, kNoNetworkId), overHttp(server.Url("/clip.corv"), 12345);
  ASSERT_TRUE(fromFile.Parse(ExtraMetadata | Exif));
  // The Exif parse fetches the bytes itself, through LoadFileData.
  ASSERT_TRUE(overHttp.Parse(ExtraMetadata | Exif));
  EXPECT_EQ(overHttp.GetFileData(), ReadBytes(local));
  // Loading again when the bytes are already held must still succeed.
  ASSERT_TRUE(overHttp.LoadFileData());
  AssetInfo a, b;
  ASSERT_TRUE(fromFile.GetAssetInfo(a));
  ASSERT_TRUE(overHttp.GetAssetInfo(b));
  ExpectSameInfo(a, b);
  // The stored picture is 320 by 240; the quarter turn swaps the sides, so the reported width is
  // 240.
  EXPECT_EQ(*b.width, 240);
  fs::remove_all(dir);
}

// The promise of 2^40 bytes is 4096 times the cap of 268435456 (2^28). The refusal has to leave no
// partial data behind, and an Exif parse afterwards fails as well.
TEST(MediaHttp, ADeclaredBodyAboveTheCapIsRefused) {
  BoastingServer server(size_t{1} << 40);  // a terabyte
  ImageAsset asset(server.Url(), kNoNetworkId);
  LogLines log;
  EXPECT_FALSE(asset.LoadFileData());
  EXPECT_TRUE(Contains(log.Take(), "W image http body exceeds 268435456 bytes"));
  EXPECT_TRUE(asset.GetFileData().empty());
  EXPECT_FALSE(asset.Parse(Exif));
}
