// Media textures over frames that the loaders filled from ffmpeg-made
// pictures: the engine textures alias the frames' GL names with the plane
// formats of each colour format, the given form, format comparison, and the
// groups and frame texture data built from sample groups.
#include <gtest/gtest.h>

#include "Base/MediaTexture.h"
#include "Base/MediaTextureGroup.h"
#include "Gfx/GLFunctions.h"
#include "Media/TextureLoader/TextureLoader.h"
#include "Source/tests/log_lines.h"
#include "av_toolbox/media_sample.h"
#include "gl_program_fixture.h"
#include "texture_kit.h"

namespace orxrender_test {
namespace {

using namespace orxrender;
using PF = Oryol::PixelFormat;
using namespace Oryol::_priv::gl;

// Both sizes are even, so the half-size chroma planes are exactly 49 x 27. 98 is no multiple of 4,
// GL's default row alignment, so tightly packed one-byte rows would not fit that default.
constexpr int kW = 98;
constexpr int kH = 54;

// One row of the format table: the ffmpeg pixel format to generate, the colour format the loaded
// frame must report, the engine formats of the main plane and of the further planes, and the
// expected format name.
struct FormatCase {
  const char* pixFmt;
  int colorFormat;
  PF::Code first;
  std::vector<PF::Code> further;
  const char* name;
};

// The number of further planes decides the name in each row: none gives RGB, one gives NV12, two
// give YUV. The 10-bit rows expect 16-bit plane formats but the same names as their 8-bit
// counterparts.
std::vector<FormatCase> formatCases() {
  return {
      {"rgb24", RGB8, PF::RGB8, {}, "RGB"},
      {"rgba", RGBA8, PF::RGBA8, {}, "RGB"},
      {"rgb48le", RGB16, PF::RGB16, {}, "RGB"},
      {"rgba64le", RGBA16, PF::RGBA16, {}, "RGB"},
      {"nv12", NV12_VIDEO, PF::R8, {PF::RG8}, "NV12"},
      {"p010le", P010_VIDEO, PF::R16, {PF::RG16}, "NV12"},
      {"yuv420p", YUV420P_VIDEO, PF::R8, {PF::R8, PF::R8}, "YUV"},
      {"yuvj420p", YUV420P_FULL, PF::R8, {PF::R8, PF::R8}, "YUV"},
      {"yuvj422p", YUV422P_FULL, PF::R8, {PF::R8, PF::R8}, "YUV"},
      {"yuvj444p", YUV444P_FULL, PF::R8, {PF::R8, PF::R8}, "YUV"},
      {"yuv420p10le", YUV420P10_VIDEO, PF::R16, {PF::R16, PF::R16}, "YUV"},
      {"yuv422p10le", YUV422P10, PF::R16, {PF::R16, PF::R16}, "YUV"},
      {"yuv444p10le", YUV444P10, PF::R16, {PF::R16, PF::R16}, "YUV"},
  };
}

// Turns generated pictures into loaded frames and wraps them. gtest builds a new fixture object
// for each test, so loaders are shared within a test but not between tests.
class MediaTextureTest : public GLProgramTest {
 protected:
  // A frame of the loaders filled with testsrc2 frame `index`.
  std::shared_ptr<TextureFrame> loadedFrame(const char* pixFmt, int index = 0, int w = kW, int h = kH) {
    // Created on first use, so a test that loads no frame makes no loaders.
    if (loaders_.empty()) loaders_ = MemoryLoaders(ctx);
    return LoadedFrame(loaders_, SampleOf(TestsrcFrame(pixFmt, w, h, 64, index)));
  }
  // The invalid id selects the form that creates engine textures over the frame's planes and owns
  // them through a label.
  std::shared_ptr<MediaTexture> wrap(const std::shared_ptr<TextureFrame>& frame) {
    return std::make_shared<MediaTexture>(gfx, frame->GetWidth(), frame->GetHeight(), frame, Oryol::Id::InvalidId());
  }

  std::vector<std::shared_ptr<TextureLoader>> loaders_;
};

// Checks that an engine texture is a view of a GL texture and not a copy: its native handle must
// be the very GL name the frame holds. The ASSERT on the id leaves this helper only; the calling
// test carries on.
void expectAlias(Oryol::Gfx* gfx, Oryol::Id id, const STex& native, int w, int h, PF::Code format) {
  ASSERT_TRUE(id.IsValid());
  const Oryol::TextureSetup setup = gfx->QueryTextureSetup(id);
  EXPECT_TRUE(setup.ShouldSetupFromNativeTexture());
  EXPECT_EQ(setup.NativeHandle[0], static_cast<int64_t>(native.GetId()));
  EXPECT_EQ(setup.Type, native.GetType());
  EXPECT_EQ(setup.ColorFormat, format);
  EXPECT_EQ(setup.TextureUsage, Oryol::Usage::Dynamic);
  EXPECT_EQ(setup.NumMipMaps, 1);
  EXPECT_EQ(setup.Width, w);
  EXPECT_EQ(setup.Height, h);
}

TEST_F(MediaTextureTest, WrapsFramePlanesWithTheFormatTable) {
  for (const FormatCase& c : formatCases()) {
    SCOPED_TRACE(c.pixFmt);
    const auto frame = loadedFrame(c.pixFmt);
    ASSERT_TRUE(frame);
    ASSERT_EQ(frame->GetColorFormat(), c.colorFormat);
    // Must come before wrap, because the constructor copies the rotation; the 90 degrees are
    // expected back from the media texture below.
    frame->SetRotation(90.0f);
    const auto mt = wrap(frame);
    EXPECT_TRUE(mt->OwnsResources());
    EXPECT_EQ(mt->GetFormatName(), c.name);
    EXPECT_EQ(mt->GetRotation(), 90.0f);
    EXPECT_EQ(mt->GetFlipVertical(), frame->GetVerticalFlip());
    EXPECT_TRUE(mt->IsCreatorThread());
    // Wrapping also tells the frame which thread consumes it, here the test's own.
    EXPECT_EQ(frame->GetConsumerThread(), std::this_thread::get_id());
    EXPECT_EQ(mt->GetTransformMatrix(), frame->GetColorMatrix());
    EXPECT_EQ(mt->GetChromaOffset(), frame->GetChromaOffset());
    // Holds for frames whose GetAsync() is not 1, so NotifyConsumed would do nothing for them.
    EXPECT_FALSE(mt->NeedsConsumeNotification());
    expectAlias(gfx, mt->GetTexture(), *frame->GetTextures()[0], kW, kH, c.first);
    ASSERT_EQ(mt->GetSubPlaneTextureCount(), static_cast<int>(c.further.size()));
    for (size_t i = 0; i < c.further.size(); i++) {
      // Chroma planes are described at half size whatever the subsampling:
      // sampling uses normalised coordinates.
      expectAlias(gfx, mt->GetSubPlaneTexture(static_cast<int>(i)), *frame->GetTextures()[i + 1], kW / 2, kH / 2,
                  c.further[i]);
    }
    // One step below and one step past the valid range: both give an invalid id instead of
    // stopping the program, unlike the index checks of the groups.
    EXPECT_FALSE(mt->GetSubPlaneTexture(-1).IsValid());
    EXPECT_FALSE(mt->GetSubPlaneTexture(mt->GetSubPlaneTextureCount()).IsValid());
  }
}

// Goes past the engine and reads the pixels through the GL name it reports, which shows that the
// wrapped texture holds the uploaded picture and not merely matching metadata.
TEST_F(MediaTextureTest, EngineTextureReadsBackTheUpload) {
  const auto frame = loadedFrame("rgba");
  ASSERT_TRUE(frame);
  const auto mt = wrap(frame);
  const Oryol::TextureSetup setup = gfx->QueryTextureSetup(mt->GetTexture());
  const auto name = static_cast<GLuint>(setup.NativeHandle[0]);
  // Read the engine texture's GL name through a framebuffer.
  GLuint fbo = 0;
  glGenFramebuffers(1, &fbo);
  glBindFramebuffer(GL_FRAMEBUFFER, fbo);
  glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, name, 0);
  ASSERT_EQ(glCheckFramebufferStatus(GL_FRAMEBUFFER), static_cast<GLenum>(GL_FRAMEBUFFER_COMPLETE));
  std::vector<uint8_t> pixels(static_cast<size_t>(kW) * kH * 4);
  // The comparison needs rows without padding. At this width an RGBA row is 98 * 4 = 392 bytes, a
  // multiple of 8, so the setting matters once the size or format changes.
  glPixelStorei(GL_PACK_ALIGNMENT, 1);
  glReadPixels(0, 0, kW, kH, GL_RGBA, GL_UNSIGNED_BYTE, pixels.data());
  glBindFramebuffer(GL_FRAMEBUFFER, 0);
  glDeleteFramebuffers(1, &fbo);
  // The raw GL calls above changed bindings without the engine's knowledge. Its cached state has
  // to be dropped before it draws again, or it could skip a bind it believes is still in force.
  gfx->ResetStateCache();
  // Generated with the same arguments as the loaded frame, index 0 included, so the bytes must be
  // equal exactly.
  const auto source = TestsrcFrame("rgba", kW, kH, 64, 0);
  EXPECT_EQ(pixels, PackedPlane(source.get(), 0, kW * 4, kH));
}

// Gives a media texture both a frame with external textures and a ready texture. The frame on its
// own would answer with the external type and "OES"; type 0, the identity matrix and "RGB" show
// that the ready texture takes precedence.
TEST_F(MediaTextureTest, ExternalTextureIsOes) {
  std::vector<std::unique_ptr<STex>> t;
  t.push_back(std::make_unique<STex>(0, Oryol::TextureType::TextureExternal, 0));
  t.push_back(std::make_unique<STex>(0, Oryol::TextureType::TextureExternal, 0));
  const auto frame = std::make_shared<TextureFrame>(std::move(t), 8, 8, NV12_VIDEO, 2, 0, false, false);
  // A ready texture with the frame: the frame queries answer as without one.
  const Oryol::Id given = MakeTexture(cv::Mat(8, 8, CV_8UC4, cv::Scalar(1, 2, 3, 4)));
  MediaTexture referring(gfx, 8, 8, frame, given);
  EXPECT_EQ(referring.GetTexture(), given);
  EXPECT_EQ(referring.GetNativeTextureType(), 0);
  // The constructor with a frame takes no label for a ready texture, so whoever made the texture
  // still has to destroy it.
  EXPECT_FALSE(referring.OwnsResources());
  EXPECT_EQ(referring.GetTransformMatrix(), glm::mat4(1.0f));
  EXPECT_EQ(referring.GetFormatName(), "RGB");
}

TEST_F(MediaTextureTest, GivenFormIsIdentityAndDestroysItsLabel) {
  // Push and pop enclose the creation so that the texture belongs to a label of its own. That
  // label is what the media texture takes over and later destroys.
  gfx->PushResourceLabel();
  const Oryol::Id tex = MakeTexture(cv::Mat(4, 4, CV_8UC4, cv::Scalar(9, 8, 7, 6)));
  const Oryol::ResourceLabel label = gfx->PopResourceLabel();
  {
    // The inner scope ends the media texture's life before the frame is committed; the texture
    // must be valid up to that point.
    MediaTexture mt(gfx, 4, 4, tex, label);
    EXPECT_EQ(mt.GetTexture(), tex);
    EXPECT_EQ(mt.GetTransformMatrix(), glm::mat4(1.0f));
    EXPECT_EQ(mt.GetChromaOffset(), 0.0f);
    EXPECT_EQ(mt.GetNativeTextureType(), 0);
    EXPECT_EQ(mt.GetRotation(), 0.0f);
    EXPECT_FALSE(mt.GetFlipVertical());
    EXPECT_FALSE(mt.GetFrame());
    // False even though this thread made it, since the given form records no thread.
    EXPECT_FALSE(mt.IsCreatorThread());
    EXPECT_TRUE(mt.OwnsResources());
    EXPECT_TRUE(mt.IsColorConverterCompatible(nullptr));
    EXPECT_EQ(gfx->QueryResourceInfo(tex).State, Oryol::ResourceState::Valid);
  }
  gfx->CommitFrame();  // destroyed resources go at the frame's end
  EXPECT_NE(gfx->QueryResourceInfo(tex).State, Oryol::ResourceState::Valid);
}

TEST_F(MediaTextureTest, SameFormatTable) {
  const auto nv12a = wrap(loadedFrame("nv12", 0));
  // Frame 3 of the test source instead of frame 0: other pixels in the same format, which must not
  // affect the comparison.
  const auto nv12b = wrap(loadedFrame("nv12", 3));
  const auto nv12Full = wrap(loadedFrame("nv12", 0));  // same as a
  const auto yuv = wrap(loadedFrame("yuv420p"));
  const auto yuvFull = wrap(loadedFrame("yuvj420p"));
  const auto rgb = wrap(loadedFrame("rgba"));
  const auto p010 = wrap(loadedFrame("p010le"));
  // The rows hold raw pointers, so the shared pointers above have to stay in scope until the loop
  // is done.
  struct Case {
    const char* name;
    const MediaTexture* a;
    const MediaTexture* b;
    bool same;
  };
  // The rows follow the checks in IsSameMediaTextureFormat: pointer equality first, which makes
  // two nulls equal, then a single null, the plane count and the colour matrix. yuv420p and
  // yuvj420p have the same planes and differ by the matrix.
  const std::vector<Case> cases{
      {"same pointer", nv12a.get(), nv12a.get(), true},
      {"null", nv12a.get(), nullptr, false},
      {"both null", nullptr, nullptr, true},
      {"two frames of one format", nv12a.get(), nv12b.get(), true},
      {"another sample, same format", nv12a.get(), nv12Full.get(), true},
      {"plane count differs", nv12a.get(), yuv.get(), false},
      {"matrix differs (video and full range)", yuv.get(), yuvFull.get(), false},
      {"RGB against YUV", rgb.get(), yuv.get(), false},
      // High-aligned 10-bit planes are sampled as normalised values like
      // 8-bit ones: same program, same uniforms.
      {"8 and 10 bits of one layout", nv12a.get(), p010.get(), true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(IsSameMediaTextureFormat(c.a, c.b), c.same);
  }
}

// Groups: no GL needed, media textures in given form over ready textures.
class MediaTextureGroupTest : public GLProgramTest {
 protected:
  // Texture i reports the size 10 + i by 20 + i although its pixels are 2 x 2, so a size read
  // through a group tells which texture it came from.
  std::vector<std::shared_ptr<MediaTexture>> textures(int n) {
    std::vector<std::shared_ptr<MediaTexture>> v;
    for (int i = 0; i < n; i++) {
      // A label per texture, because each media texture destroys the whole label it is given. With
      // a shared one, the first to go would take the others' textures along.
      gfx->PushResourceLabel();
      const Oryol::Id t = MakeTexture(cv::Mat(2, 2, CV_8UC4, cv::Scalar(i, 0, 0, 255)));
      v.push_back(std::make_shared<MediaTexture>(gfx, 10 + i, 20 + i, t, gfx->PopResourceLabel()));
    }
    return v;
  }
};

// The time is written through the pointer GetMeta returns, which is the same metadata
// GetSampleTime reads.
std::shared_ptr<cor::MediaSample> timedSample(double src) {
  auto s = SampleOf(TestsrcFrame("rgba", 8, 8));
  s->GetMeta()->srcTime = src;
  return s;
}

// Times rise by one from `first`: three samples from 100 get 100, 101 and 102.
std::vector<std::shared_ptr<cor::MediaSample>> timedSamples(int n, double first) {
  std::vector<std::shared_ptr<cor::MediaSample>> v;
  for (int i = 0; i < n; i++) v.push_back(timedSample(first + i));
  return v;
}

// Builds groups from different numbers of primary and cut-scene samples and checks which texture,
// sample and sub-image number end up in each entry.
TEST_F(MediaTextureGroupTest, PartsOfSampleGroups) {
  struct Case {
    int primary, cutScene;
    std::vector<std::vector<int>> subImages;  // per frame texture data
    int errorLines;
  };
  // In {2, 1} the primary pair is numbered 1 and 2 and the lone cut-scene sample 0. In {3, 0} the
  // three samples are refused with one error line, yet one frame texture data without entries
  // remains, hence the empty inner list.
  const std::vector<Case> cases{
      {1, 0, {{0}}, 0},
      {2, 0, {{1, 2}}, 0},
      {2, 1, {{1, 2}, {0}}, 0},
      {1, 2, {{0}, {1, 2}}, 0},
      {3, 0, {{}}, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.primary << " + " << c.cutScene);
    // Primary times start at 100 and cut-scene times at 500, so an expected 100 cannot come from
    // the wrong half.
    auto sg = std::make_shared<cor::VideoSampleGroup>(timedSamples(c.primary, 100.0), timedSamples(c.cutScene, 500.0));
    const auto tex = textures(c.primary + c.cutScene);
    LogLines log;
    MediaTextureGroup group(sg, tex);
    const auto errors = Only(log.Take(), 'E');
    EXPECT_EQ(static_cast<int>(errors.size()), c.errorLines);
    if (c.errorLines && !errors.empty()) { EXPECT_EQ(errors[0], "E more than 2 sub image of a virutal texture is not support yet: 3"); }
    ASSERT_EQ(group.GetFrameTextureCount(), c.subImages.size());
    // Not reset between the two pictures, because the texture list is flat: with two primary
    // samples and one cut-scene sample, the cut-scene entry must hold tex[2].
    size_t next = 0;
    for (size_t f = 0; f < c.subImages.size(); f++) {
      const auto& data = group.GetFrameTexture(static_cast<int>(f));
      ASSERT_EQ(data->GetTextureDataCount(), c.subImages[f].size());
      for (size_t i = 0; i < c.subImages[f].size(); i++) {
        const TextureData* d = data->GetTextureData(static_cast<int>(i));
        EXPECT_EQ(d->subImage, c.subImages[f][i]);
        EXPECT_EQ(d->mediaTexture, tex[next]);
        EXPECT_EQ(d->sample, f == 0 ? sg->samples[i] : sg->csSamples[i]);
        next++;
      }
    }
    EXPECT_EQ(group.GetSampleTime(), 100.0);
    // The sample time above comes from the sample group and so holds even after a refusal. The
    // checks here need texture entries, which the refused case lacks.
    if (c.errorLines == 0) {
      EXPECT_EQ(group.GetMediaTextures(), tex);
      EXPECT_EQ(group.GetFrameTexture(0)->GetSampleTime(), 100.0);
      EXPECT_EQ(group.GetFrameTexture(0)->GetWidth(), 10);
      EXPECT_EQ(group.GetFrameTexture(0)->GetHeight(), 20);
    }
  }
}

// Two textures would cover the two primary samples, but the group needs 2 + 1 = 3 and refuses the
// list as a whole: it logs one line and keeps neither picture. This ends in an error line, not in
// a stopped program.
TEST_F(MediaTextureGroupTest, ShortTextureListIsRefused) {
  auto sg = std::make_shared<cor::VideoSampleGroup>(timedSamples(2, 0.0), timedSamples(1, 9.0));
  const auto tex = textures(2);
  LogLines log;
  MediaTextureGroup group(sg, tex);
  const auto errors = Only(log.Take(), 'E');
  ASSERT_EQ(errors.size(), 1u);
  EXPECT_EQ(errors[0], "E media texture list too short: 2 textures for 3 samples");
  EXPECT_EQ(group.GetFrameTextureCount(), 0u);
  EXPECT_TRUE(group.GetMediaTextures().empty());
}

// Covers reordering the parts of a picture and the side data attached to it, looked up by usage
// number.
TEST_F(MediaTextureGroupTest, SubPartsAndSideData) {
  auto sg = std::make_shared<cor::VideoSampleGroup>(timedSamples(2, 0.0),
                                                    std::vector<std::shared_ptr<cor::MediaSample>>{});
  const auto tex = textures(2);
  MediaTextureGroup group(sg, tex);
  const auto source = group.GetFrameTexture(0);
  source->AddSideData(std::make_shared<FrameSideData>(3));
  source->AddSideData(std::make_shared<FrameSideData>(5));
  source->AddSideData(std::make_shared<FrameSideData>(7));
  // The indices name entries of the source in the new order.
  const auto swapped = FrameTextureData::MakeWithSubParts(source, {1, 0});
  ASSERT_EQ(swapped->GetTextureDataCount(), 2u);
  EXPECT_EQ(swapped->GetTextureData(0)->mediaTexture, tex[1]);
  EXPECT_EQ(swapped->GetTextureData(1)->mediaTexture, tex[0]);
  // The sub-image number travels with its entry and is not renumbered: the entry now first was
  // second in the source and keeps its 2.
  EXPECT_EQ(swapped->GetTextureData(0)->subImage, 2);
  EXPECT_TRUE(swapped->HasSideData(5));
  // An index may occur twice; the same media texture is then listed twice.
  const auto repeated = FrameTextureData::MakeWithSubParts(source, {0, 0});
  EXPECT_EQ(repeated->GetMediaTextures(), (std::vector<std::shared_ptr<MediaTexture>>{tex[0], tex[0]}));
  // Takes usages 3 and 7 away from the source after the copy was made. Usage 5 stays, and the copy
  // must still have 3.
  source->RemoveSideData({3, 7});
  EXPECT_FALSE(source->HasSideData(3));
  EXPECT_EQ(source->GetSideData(5)->GetUsage(), 5);
  EXPECT_TRUE(swapped->HasSideData(3));  // the copy keeps its own list
  source->ClearSideData();
  EXPECT_FALSE(source->GetSideData(5));
}

using MediaTextureGroupDeathTest = MediaTextureGroupTest;

// gtest runs suites whose names end in DeathTest before the others. Each statement below must end
// its process with a matching message, which is why the texts in the CHECK calls count as
// behaviour here.
TEST_F(MediaTextureGroupDeathTest, CallerErrorsStop) {
  // In this style the child process starts the test program anew and runs this test up to the
  // statement, instead of continuing from a bare fork. The set-up above each statement therefore
  // runs again in the child and must be repeatable.
  testing::FLAGS_gtest_death_test_style = "threadsafe";
  auto sg = std::make_shared<cor::VideoSampleGroup>(timedSamples(2, 0.0),
                                                    std::vector<std::shared_ptr<cor::MediaSample>>{});
  const auto tex = textures(2);
  MediaTextureGroup group(sg, tex);
  const auto data = group.GetFrameTexture(0);
  EXPECT_DEATH(group.GetFrameTexture(1), "bad index: 1");
  // The negative index has to be caught before the conversion to size_t, and the message shows it
  // as the signed value.
  EXPECT_DEATH(group.GetFrameTexture(-1), "bad index: -1");
  EXPECT_DEATH(data->GetTextureData(2), "bad index: 2");
  // The source has two entries, so 2 is the first index out of range.
  EXPECT_DEATH(FrameTextureData::MakeWithSubParts(data, {2}), "index < count");
  // The constructor has already set the textures, so this second call stops even though the list
  // is the right one.
  EXPECT_DEATH(group.SetTextures(tex), "frameTextures_.empty");
  // Added in the parent as well as in the child, so the second object with usage 4 is the
  // duplicate that stops.
  data->AddSideData(std::make_shared<FrameSideData>(4));
  EXPECT_DEATH(data->AddSideData(std::make_shared<FrameSideData>(4)), "sidedata with usage: 4");
  // The null sample group is caught in the constructor, before a later call could read samples
  // through it.
  EXPECT_DEATH(MediaTextureGroup(nullptr), "sampleGroup != nullptr");
}

}  // namespace
}  // namespace orxrender_test
