// The FCPXML document of video clips, checked by xmllint against camera
// files of our own sample writer (one made by the sample writer whole, one
// an ffmpeg H.264 clip at 30000/1001 with the writer's trailer appended) and
// against ffprobe's and Python's readings of the same files and paths.
#include <QDir>
#include <QFile>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <tinyxml2.h>

#include <Source/Asset.h>
#include <Source/VideoAsset.h>
#include <cctype>
#include <cstdint>
#include <map>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "atelier_testing/test_support.h"
#include "sample_writer.h"
#include "utilities/fcpxml_generator.h"
#include "utilities/path_resolver.h"

namespace atelier {
namespace {

using atelier::testing::expectXml;
using atelier::testing::runPython;
using atelier::testing::runTool;
using atelier::testing::XPathCase;

// ffprobe's key=value lines of the file's first video and audio streams and
// its container ("video.color_space", "audio.channels", "format.duration").
std::map<std::string, std::string> Probe(const std::string& path) {
  // Streams print before the container, and a codec_type line opens a stream, so kind names the
  // section that the following keys belong to. nw=1 leaves out the section wrappers, which is why
  // the parser has to keep that state itself.
  bool ok = false;
  const std::string out = runTool({"ffprobe", "-v", "error", "-show_entries",
                                   "stream=codec_type,color_space,channels,sample_rate:format=duration", "-of",
                                   "default=nw=1", path},
                                  ok);
  EXPECT_TRUE(ok) << path;
  std::map<std::string, std::string> values;
  std::string kind = "format";
  std::istringstream lines(out);
  for (std::string line; std::getline(lines, line);) {
    // Splits at the first '=', so a value may hold further ones; "color_space=bt709" in a video
    // stream becomes "video.color_space" with the value "bt709".
    const size_t eq = line.find('=');
    if (eq == std::string::npos) continue;
    const std::string key = line.substr(0, eq), value = line.substr(eq + 1);
    if (key == "codec_type") {
      kind = value;
      continue;
    }
    // The query asks for duration from the container alone, so this key marks the end of the
    // streams. Without the switch it would be filed under the last stream's type.
    if (key == "duration") kind = "format";
    // The first value seen stays, so a second stream of the same type does not overwrite the first
    // one's.
    if (!values.count(kind + "." + key)) values[kind + "." + key] = value;
  }
  return values;
}

// Python's percent-encoding of a local path as a file URL.
std::string FileUrl(const QString& path) {
  bool ok = false;
  // quote() leaves '/' alone and encodes the rest as UTF-8 bytes: a space gives %20 and the letter
  // in the second clip's name %C3%BC. White space in the path is encoded too, so the trimming
  // below can only remove print's newline.
  std::string url = runPython("import sys, urllib.parse; print('file://' + urllib.parse.quote(sys.argv[1]))",
                                    {path.toStdString()}, ok);
  EXPECT_TRUE(ok);
  while (!url.empty() && std::isspace(static_cast<unsigned char>(url.back()))) url.pop_back();
  return url;
}

// Gives -1 for text without a slash or without the closing 's', whole seconds such as "0s"
// included; no real duration comes near that, so the comparison fails. An empty text stops at the
// slash test, before back() is called.
double Seconds(const std::string& text) {  // "num/dens"
  const size_t slash = text.find('/');
  if (slash == std::string::npos || text.back() != 's') return -1;
  // For "1001/1000s" the slash is at 4 and the size is 10, so the second part is the 4 characters
  // from 5, "1000", and the result 1.001.
  return std::stod(text.substr(0, slash)) / std::stod(text.substr(slash + 1, text.size() - slash - 2));
}

// The exit state is dropped; a failed query has to show up in the caller's comparison of the text.
std::string XPathText(const std::string& file, const std::string& xpath) {
  bool ok = false;
  return runTool({"xmllint", "--xpath", xpath, file}, ok);
}

// Both clips are made once and shared, as encoding them for each test would be slow. The tests
// read them but do not change them, and write their own output into the same folder under
// different names.
class FcpxmlFiles : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    dir_ = new QTemporaryDir();
    ASSERT_TRUE(dir_->isValid());
    // A camera video with audio, a stitching offset and no Steadix data.
    plain_ = dir_->filePath("VID_20240505_101010_00_001.corv");
    corv_sample::SampleOptions o;
    // The r2 format is later expected to be 320 x 160 for this lens size.
    o.lens_size = 160;
    o.seconds = 1;
    std::string error;
    ASSERT_EQ(corv_sample::MakeVideo(plain_.toStdString(), o, error), 0) << error;
    // An NTSC-rate BT.709 clip without audio whose camera did the
    // stabilisation and states a display size of another aspect, under a
    // name with a space and a non-ASCII letter.
    steadix_ = dir_->filePath(QString::fromUtf8("my clip \xC3\xBC.corv"));
    bool ok = false;
    // 30 frames at 30000/1001 last 30 * 1001 / 30000 = 1.001 s, the exact duration checked later.
    // The container is named with -f because ffmpeg cannot tell it from the .corv suffix, and the
    // colour options give ffprobe a bt709 tag to report.
    runTool({"ffmpeg", "-v", "error", "-y", "-f", "lavfi", "-i", "testsrc2=size=320x160:rate=30000/1001",
             "-frames:v", "30", "-c:v", "libx264", "-pix_fmt", "yuv420p", "-color_primaries", "bt709", "-color_trc",
             "bt709", "-colorspace", "bt709", "-f", "mp4", steadix_.toStdString()},
            ok);
    ASSERT_TRUE(ok);
    corv_sample::SampleOptions t;
    t.lens_size = 160;
    t.extra_metadata["is_steadix_online"] = std::string(1, '\1');
    // Stored as the 8 raw bytes of two int32 values. The length must be passed along: 320 has zero
    // bytes in it, and a string built from the pointer alone would end at the first.
    const int32_t display[2] = {320, 240};
    t.extra_metadata["resolution_size"] = std::string(reinterpret_cast<const char*>(display), sizeof display);
    // Has to follow the ffmpeg run, which writes the file from its start and would discard a
    // trailer already there.
    ASSERT_EQ(corv_sample::AppendTrailer(steadix_.toStdString(), t, true, error), 0) << error;
  }
  static void TearDownTestSuite() {
    // Deleting the QTemporaryDir also removes the folder with the clips and the documents written
    // there.
    delete dir_;
    dir_ = nullptr;
  }
  static std::shared_ptr<orxrender::Asset> Asset(const QString& path) {
    auto asset = std::make_shared<orxrender::VideoAsset>(path.toStdString(), orxrender::kNoNetworkId);
    // EXPECT rather than ASSERT, since a fatal assertion cannot be used in a function that returns
    // a value; the caller gets the asset even if parsing failed.
    EXPECT_TRUE(asset->Parse(66077)) << path.toStdString();
    return asset;
  }

  static QTemporaryDir* dir_;
  static QString plain_;
  static QString steadix_;
};

QTemporaryDir* FcpxmlFiles::dir_ = nullptr;
QString FcpxmlFiles::plain_;
QString FcpxmlFiles::steadix_;

TEST_F(FcpxmlFiles, TwoClipsLaterFilesFirst) {
  const auto plain = Asset(plain_);
  const auto steadix = Asset(steadix_);
  ASSERT_TRUE(plain->IsSteadixOnline() == false && steadix->IsSteadixOnline());
  EXPECT_FALSE(FcpxmlGenerator::shouldAddCompositeSequence(*plain));
  // A true answer does not put a media element into the document below: its six resources are
  // three formats, two assets and the effect.
  EXPECT_TRUE(FcpxmlGenerator::shouldAddCompositeSequence(*steadix));

  const QString out = dir_->filePath("clips.fcpxml");
  // The order of this list decides the ids: plain comes first and takes r2 and r3, steadix takes
  // r4 to r6.
  ASSERT_TRUE(FcpxmlGenerator::generate({plain, steadix}, out));
  // The declaration and the DOCTYPE are out of XPath's reach, so they are checked as text. The
  // size check protects the indexing that follows.
  const QList<QByteArray> lines = atelier::testing::readFile(out).split('\n');
  ASSERT_GE(lines.size(), 3);
  EXPECT_TRUE(lines[0].startsWith("<?xml version=\"1.0\" encoding=\"UTF-8\"?>")) << lines[0].toStdString();
  EXPECT_EQ(lines[1].trimmed(), "<!DOCTYPE fcpxml>");

  const auto plainProbe = Probe(plain_.toStdString());
  const auto steadixProbe = Probe(steadix_.toStdString());
  ASSERT_EQ(steadixProbe.at("video.color_space"), "bt709");
  // The sample writer picks this clip's colours, so the expectation follows ffprobe; anything but
  // bt709, an unknown space included, is expected as Rec. 601.
  const std::string plainColour =
      plainProbe.at("video.color_space") == "bt709" ? "1-1-1 (Rec. 709)" : "6-1-6 (Rec. 601 (NTSC))";
  // The asset URL adds .mp4 to the full name, giving "..._001.corv.mp4", while the gyro path below
  // replaces the suffix, giving "..._001.mp4.gyro". The filter's filePath parameter is the bare
  // .corv path, not encoded.
  const std::string plainUrl = FileUrl(plain_ + ".mp4");
  const std::string steadixUrl = FileUrl(steadix_ + ".mp4");
  const std::string effectUrl =
      FileUrl(QStandardPaths::standardLocations(QStandardPaths::MoviesLocation).first() +
              "/Motion Templates.localized/Effects.localized/Corvana/Corvana Stabilizer/Corvana Stabilizer.moef");
  const std::string gyro = (util::PathResolver::getFCPXCachePath() + "VID_20240505_101010_00_001.mp4.gyro").toStdString();
  const std::string plainPath = plain_.toStdString();
  // at() throws if ffprobe found no audio stream, so the test cannot go on to compare against an
  // empty text.
  const std::string channels = plainProbe.at("audio.channels");
  const std::string rate = plainProbe.at("audio.sample_rate");

  // The first file: format r2, asset r3; the second: format r4, asset r5 and
  // its display-size format r6. Each later file's elements in front, the
  // effect last.
  const std::vector<XPathCase> cases = {
      {"string(/fcpxml/@version)", "1.8"},
      {"count(/fcpxml/*)", "2"},
      {"name(/fcpxml/*[2])", "event"},
      {"string(/fcpxml/event/@name)", "Corvana Footage"},
      {"count(/fcpxml/resources/*)", "6"},
      {"string(/fcpxml/resources/*[1]/@id)", "r4"},
      {"string(/fcpxml/resources/*[2]/@id)", "r5"},
      {"string(/fcpxml/resources/*[3]/@id)", "r6"},
      {"string(/fcpxml/resources/*[4]/@id)", "r2"},
      {"string(/fcpxml/resources/*[5]/@id)", "r3"},
      {"name(/fcpxml/resources/*[6])", "effect"},
      {"string(/fcpxml/resources/*[6]/@id)", "r1"},
      {"string(/fcpxml/resources/effect/@name)", "Corvana Stabilizer"},
      {"string(/fcpxml/resources/effect/@src)", effectUrl.c_str()},
      {"string(/fcpxml/resources/effect/@uid)", effectUrl.c_str()},
      // Formats.
      {"string(//format[@id='r2']/@frameDuration)", "1/30s"},
      {"string(//format[@id='r2']/@width)", "320"},
      {"string(//format[@id='r2']/@height)", "160"},
      {"string(//format[@id='r2']/@colorSpace)", plainColour.c_str()},
      {"string(//format[@id='r2']/@projection)", "equirectangular"},
      {"string(//format[@id='r2']/@stereoscopic)", "mono"},
      {"string(//format[@id='r4']/@frameDuration)", "1001/30000s"},
      {"string(//format[@id='r4']/@colorSpace)", "1-1-1 (Rec. 709)"},
      {"string(//format[@id='r6']/@frameDuration)", "1001/30000s"},
      {"string(//format[@id='r6']/@width)", "320"},
      {"string(//format[@id='r6']/@height)", "240"},
      // Assets.
      {"name(//*[@id='r3'])", "asset"},
      {"string(//asset[@id='r3']/@name)", "VID_20240505_101010_00_001"},
      {"string(//asset[@id='r3']/@src)", plainUrl.c_str()},
      {"string(//asset[@id='r3']/@start)", "0s"},
      {"string(//asset[@id='r3']/@format)", "r2"},
      {"string(//asset[@id='r3']/@hasVideo)", "1"},
      {"string(//asset[@id='r3']/@hasAudio)", "1"},
      {"string(//asset[@id='r3']/@audioSources)", "1"},
      {"string(//asset[@id='r3']/@audioChannels)", channels.c_str()},
      {"string(//asset[@id='r3']/@audioRate)", rate.c_str()},
      {"string(//asset[@id='r5']/@name)", "my clip \xC3\xBC"},
      {"string(//asset[@id='r5']/@src)", steadixUrl.c_str()},
      {"string(//asset[@id='r5']/@format)", "r4"},
      {"count(//asset[@id='r5']/@hasAudio)", "0"},
      {"string-length(//asset[@id='r3']/@uid)", "32"},
      {"string-length(translate(//asset[@id='r5']/@uid, '0123456789ABCDEF', ''))", "0"},
      // Clips: the second file's first; its format is the display-size one.
      {"count(/fcpxml/event/asset-clip)", "2"},
      {"string(/fcpxml/event/asset-clip[1]/@ref)", "r5"},
      {"string(/fcpxml/event/asset-clip[1]/@format)", "r6"},
      {"string(/fcpxml/event/asset-clip[2]/@ref)", "r3"},
      {"string(/fcpxml/event/asset-clip[2]/@format)", "r2"},
      {"string(/fcpxml/event/asset-clip[2]/@name)", "VID_20240505_101010_00_001"},
      {"string(/fcpxml/event/asset-clip[2]/@audioRole)", "dialogue"},
      {"string(/fcpxml/event/asset-clip[2]/@tcFormat)", "NDF"},
      // The stabiliser only for the file without Steadix data.
      {"count(//filter-video)", "1"},
      {"count(/fcpxml/event/asset-clip[2]/filter-video)", "1"},
      {"string(//filter-video/@ref)", "r1"},
      {"string(//filter-video/@name)", "Corvana Stabilizer"},
      {"string(//filter-video/param[1]/@name)", "filePath"},
      {"string(//filter-video/param[1]/@key)", "9999/10003/10007/3/10010/1"},
      {"string(//filter-video/param[1]/@value)", plainPath.c_str()},
      {"string(//filter-video/param[2]/@name)", "gyroFilePath"},
      {"string(//filter-video/param[2]/@key)", "9999/10003/10007/3/10010/4"},
      {"string(//filter-video/param[2]/@value)", gyro.c_str()},
  };
  // translate() with an empty third argument deletes the listed characters, so a remaining length
  // of 0 means nothing but upper-case hex digits. hasAudio is counted because string() gives the
  // same empty text for a missing attribute as for an empty one.
  expectXml(out, cases);

  // Durations as av_d2q texts that match ffprobe's reading of each file;
  // a clip's duration is its asset's.
  const std::string file = out.toStdString();
  for (const auto& [id, probe] : {std::pair{"r3", &plainProbe}, std::pair{"r5", &steadixProbe}}) {
    const std::string duration = XPathText(file, std::string("string(//asset[@id='") + id + "']/@duration)");
    // 2 ms leaves room for rounding in both texts yet is far below one frame, about 33 ms.
    EXPECT_NEAR(Seconds(duration), std::stod(probe->at("format.duration")), 0.002) << id << " " << duration;
    EXPECT_EQ(XPathText(file, std::string("string(//asset-clip[@ref='") + id + "']/@duration)"), duration);
  }
  EXPECT_EQ(XPathText(file, "string(//asset[@id='r5']/@duration)"), "1001/1000s");
}

TEST_F(FcpxmlFiles, NothingToWriteOrNowhereToWriteIt) {
  const auto plain = Asset(plain_);
  const QString out = dir_->filePath("none.fcpxml");
  // No other test uses this file name, so a file found here could only come from this call.
  EXPECT_FALSE(FcpxmlGenerator::generate({}, out));
  EXPECT_FALSE(QFile::exists(out));
  // A clip that parses is passed here, leaving the path as the reason for refusal: first empty,
  // then in a folder that does not exist, which generate is not expected to create.
  EXPECT_FALSE(FcpxmlGenerator::generate({plain}, ""));
  EXPECT_FALSE(FcpxmlGenerator::generate({plain}, dir_->filePath("no/such/folder/x.fcpxml")));
}

TEST_F(FcpxmlFiles, CompositeSequenceElements) {
  const auto plain = Asset(plain_);
  // The tags are put together by hand with ids 2, 3 and 7, without generate. Asset and clip share
  // one format object, so both refer to r2.
  auto format = std::make_shared<FcpxmlFormatTag>(2, *plain);
  auto clip = std::make_shared<FcpxmlAssetClipTag>();
  clip->asset = std::make_shared<FcpxmlAssetTag>(3, *plain, format);
  clip->format = format;
  const FcpxmlMediaTag media(7, clip);
  tinyxml2::XMLDocument doc;
  // media and ref-clip are siblings, and an XML file may have just one top element, hence the
  // wrapper. tinyxml2 nodes belong to the document that created them, so doc is handed to both
  // calls.
  tinyxml2::XMLElement* root = doc.NewElement("root");
  doc.InsertEndChild(root);
  root->InsertEndChild(media.toElement(doc));
  root->InsertEndChild(media.refClipElement(doc));
  const QString out = dir_->filePath("media.xml");
  ASSERT_EQ(doc.SaveFile(out.toStdString().c_str()), tinyxml2::XML_SUCCESS);
  const std::string duration = clip->asset->duration;
  // The id 7 shows up in the name and in the ref. Unlike an asset's uid, the media uid is in
  // lower-case hex. No stabiliser is expected, although generate gives this same file one, because
  // none was added to the clip here.
  expectXml(out, {
                     {"string(/root/media/@id)", "r7"},
                     {"string(/root/media/@name)", "composite_sequence7"},
                     {"string-length(translate(/root/media/@uid, '0123456789abcdef', ''))", "0"},
                     {"string-length(/root/media/@uid)", "32"},
                     {"string(/root/media/sequence/@duration)", duration.c_str()},
                     {"string(/root/media/sequence/@format)", "r2"},
                     {"string(/root/media/sequence/@tcStart)", "0s"},
                     {"string(/root/media/sequence/@tcFormat)", "NDF"},
                     {"string(/root/media/sequence/spine/asset-clip/@ref)", "r3"},
                     {"count(/root/media/sequence/spine/asset-clip/filter-video)", "0"},
                     {"string(/root/ref-clip/@name)", "composite_sequence7"},
                     {"string(/root/ref-clip/@ref)", "r7"},
                     {"string(/root/ref-clip/@duration)", duration.c_str()},
                     {"string(/root/ref-clip/@useAudioSubroles)", "1"},
                 });
}

}  // namespace
}  // namespace atelier
