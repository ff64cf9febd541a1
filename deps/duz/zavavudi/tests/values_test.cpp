/*
 * Pins down the small value types that the rest of the library passes around: the type-checked
 * holder and the key enums that index maps of it, error objects, media samples and groups of
 * samples. Each test builds its own values and checks exact results, down to the printed text, so
 * a change of wording in a log or description fails here too. The tests share no objects and can
 * run in any order.
 */
#include <gtest/gtest.h>

#include <map>
#include <sstream>

#include "av_toolbox/any.h"
#include "av_toolbox/error.h"
#include "av_toolbox/frame_util.h"
#include "av_toolbox/media_sample.h"
#include "av_toolbox/setting_keys.h"

extern "C" {
#include <libavutil/error.h>
#include <libavutil/rational.h>
}

namespace {

TEST(Any, CastsOnlyToTheHeldType) {
  cor::any empty;
  EXPECT_EQ(empty.type(), typeid(void));
  // A refused cast logs to stderr before it throws, so the text is captured. Each capture must be
  // ended by its matching get call before the next one starts, even where the text is then
  // dropped.
  testing::internal::CaptureStderr();
  EXPECT_THROW(cor::any_cast<int>(empty), std::bad_cast);
  const std::string log = testing::internal::GetCapturedStderr();
  EXPECT_NE(log.find("any.h"), std::string::npos) << log;
  // The requested type comes first and the held one second; an empty holder reports void.
  EXPECT_NE(log.find("any_cast badcast. name: int, void"), std::string::npos) << log;

  cor::any i = 5;
  EXPECT_EQ(cor::any_cast<int>(i), 5);
  testing::internal::CaptureStderr();
  EXPECT_THROW(cor::any_cast<bool>(i), std::bad_cast);
  testing::internal::GetCapturedStderr();

  // The map takes any type under any key, here an int where a rational is read. The mismatch shows
  // only at the cast.
  std::map<cor::InputSettingKey, cor::any> settings{{cor::InputSettingKey::kTimebase, 3}};
  testing::internal::CaptureStderr();
  EXPECT_THROW(cor::any_cast<AVRational>(settings[cor::InputSettingKey::kTimebase]),
               std::bad_cast);
  testing::internal::GetCapturedStderr();
}

TEST(Any, CopiesCloneValuesAndExtradata) {
  std::map<cor::OutputSettingKey, cor::any> a{{cor::OutputSettingKey::kDecodeThreads, 4},
                                              {cor::OutputSettingKey::kName, std::string("dec")}};
  auto b = a;
  b[cor::OutputSettingKey::kDecodeThreads] = 8;
  EXPECT_EQ(cor::any_cast<int>(a[cor::OutputSettingKey::kDecodeThreads]), 4);
  EXPECT_EQ(cor::any_cast<std::string>(b[cor::OutputSettingKey::kName]), "dec");

  const uint8_t bytes[] = {1, 2, 3};
  // The source holder is gone when the block ends, so the bytes read below must be kept alive by
  // the copy alone.
  cor::any x;
  {
    cor::any first = cor::Extradata(bytes, 3);
    x = first;
  }
  const auto copy = cor::any_cast<cor::Extradata>(x);
  ASSERT_EQ(copy.size, 3);
  EXPECT_EQ(copy.data[2], 3);
}

TEST(SettingKeys, NamesAndOrder) {
  auto text = [](auto key) {
    std::ostringstream os;
    os << key;
    return os.str();
  };
  EXPECT_EQ(text(cor::OutputSettingKey::kPreferOfficialHwAccel), "kPreferOfficialHwAccel");
  // Having an enumerator is not enough to have a printed name: this key prints as unknown, just
  // like the bare number 25.
  EXPECT_EQ(text(cor::OutputSettingKey::kPacketTimebase), "Unknown OutputSettingKey");
  EXPECT_EQ(text(static_cast<cor::OutputSettingKey>(25)), "Unknown OutputSettingKey");
  EXPECT_EQ(text(cor::InputSettingKey::kMetadata), "kMetadata");
  for (int v : {1, 7, 8, 20, 25, 28, 34, 35, 99})
    EXPECT_EQ(text(static_cast<cor::InputSettingKey>(v)), "Unknown InputSettingKey") << v;
  // The two enums number their keys independently: 9 is a frame count limit in one and a width in
  // the other.
  EXPECT_EQ(static_cast<int>(cor::OutputSettingKey::kMaxOutputFrameCount), 9);
  EXPECT_EQ(static_cast<int>(cor::InputSettingKey::kVideoWidth), 9);

  // Listed in reverse on purpose: the map sorts by the key's number, so the frame rate comes out
  // first.
  std::map<cor::InputSettingKey, cor::any> m{{cor::InputSettingKey::kMetadata, 1},
                                             {cor::InputSettingKey::kVideoFramerate, 2}};
  EXPECT_EQ(m.begin()->first, cor::InputSettingKey::kVideoFramerate);
}

TEST(Error, MakersAndText) {
  auto e = cor::MakeError(-1, "com.corvana.duz.MediaAsset");
  std::ostringstream os;
  os << *e;
  EXPECT_EQ(os.str(), "domain:com.corvana.duz.MediaAsset, code:-1, desc:");
  auto av = cor::MakeAVError(AVERROR_EOF, "read packet");
  EXPECT_EQ(av->code, AVERROR_EOF);
  EXPECT_STREQ(av->domain, "com.corvana.avmedia");
  // FFmpeg's text for the code comes first, then the caller's context in parentheses; an empty
  // context leaves the parentheses out.
  EXPECT_EQ(av->desc, "End of file(read packet)");
  EXPECT_EQ(cor::MakeAVError(AVERROR_EOF, "")->desc, "End of file");
  EXPECT_EQ(cor::MakeError(3, "d", "text")->desc, "text");
}

TEST(MediaSample, MetadataDefaultsAndSetFrame) {
  auto f = cor::NewVideoFrame(8, 8, AV_PIX_FMT_NV12, 32);
  auto s1 = cor::NewMediaSampleWithFrame(nullptr);
  auto s2 = cor::NewMediaSampleWithFrame(nullptr);
  EXPECT_NE(s1->GetMeta(), s2->GetMeta());
  EXPECT_EQ(s1->GetMeta()->clipIndex, -1);
  EXPECT_EQ(s1->GetMeta()->srcTime, -1.0);
  EXPECT_EQ(s1->GetMeta()->sampleTime, -1.0);
  s1->SetFrame(f);  // no frame yet: any frame is accepted
  EXPECT_EQ(s1->GetFrame(), f);
  s1->SetFrame(f);  // the same frame: nothing changes
  EXPECT_EQ(s1->GetFrame(), f);
  // Both calls must return the same object, so the marker can be recognised by comparing pointers.
  EXPECT_EQ(cor::DiscontinuityMediaSample(), cor::DiscontinuityMediaSample());
  EXPECT_FALSE(cor::DiscontinuityMediaSample()->GetFrame());
}

TEST(MediaSampleDeathTest, SetFrameWithOtherData4Stops) {
  auto a = cor::NewVideoFrame(8, 8, AV_PIX_FMT_NV12, 32);
  auto b = cor::NewVideoFrame(8, 8, AV_PIX_FMT_NV12, 32);
  uint8_t marker = 0;
  // NV12 keeps its planes in the first two entries, so this one is free to differ. The address
  // only serves as a distinct pointer.
  b->data[4] = &marker;
  auto s = cor::NewMediaSampleWithFrame(a);
  // The statement runs in a child process, and the expected message is a regular expression, hence
  // the escaped brackets.
  EXPECT_DEATH(s->SetFrame(b), "CHECK_EQ\\(frame_->data\\[4\\], frame->data\\[4\\]\\) failed");
}

TEST(VideoSampleGroup, DebugString) {
  auto f = cor::NewVideoFrame(8, 8, AV_PIX_FMT_NV12, 32);
  auto s = cor::NewMediaSampleWithFrame(f);
  s->GetMeta()->sampleTime = 40;
  s->GetMeta()->clipIndex = 2;
  s->GetMeta()->srcTime = 1040;
  cor::VideoSampleGroup g({s}, {});
  EXPECT_EQ(g.index, -1);
  EXPECT_EQ(g.DebugString(),
            "sample time: 40.000000, clip: 2, src: 1040.000000, format: nv12, part count: 1");
  // With a second list the text gains a part prefixed with cs. Both parts print a count of 2, the
  // size of the first list, though the second holds one sample.
  cor::VideoSampleGroup cs({s, s}, {s});
  EXPECT_EQ(cs.DebugString(),
            "sample time: 40.000000, clip: 2, src: 1040.000000, format: nv12, part count: 2, "
            "cs sample time: 40.000000, clip: 2, src: 1040.000000, format: nv12, part count: 2");
}

}  // namespace
