// The program library as data and as compiled programs: every setup's
// names, slots and types; every program (but the external-image ones)
// compiles and links without a log, passes an independent GLSL compiler, and
// the driver's reflection equals its setup.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <map>
#include <set>

#include "gl_program_fixture.h"
#include "program_list.h"
#include "llog_testing/scratch_folder.h"

namespace orxrender_test {
namespace {

using namespace Oryol;
using orxrender::programs::Variant;

// Copies the locator text into a std::string, so the tests compare contents and not pointers.
std::string nameOf(const ShaderSetup& s) { return s.Locator.Location().CStr(); }

// Samplers that a program declares without using them: the second image of
// the one-texture and single-lens programs (with its planes).
bool declaredUnused(const std::string& program, const std::string& sampler) {
  // The substring matches both spellings in the list, 2Textures and 2TextureStitch; these programs
  // read their second image, so none of their samplers is excused.
  if (program.find("2Texture") != std::string::npos) return false;
  // rfind at position 0 is a prefix test, so samplerImageRight_sub0 and samplerImageRight_sub1
  // count as well as the plain name.
  return sampler.rfind("samplerImageRight", 0) == 0;
}

TEST(ProgramTable, SetupFunctionsNameTheirPrograms) {
  // A set drops repeated names, so the total at the end, 13 * 4 + 5 + 5 = 62, holds only if every
  // name is distinct.
  std::set<std::string> names;
  for (const ProgramEntry& e : AllPrograms()) {
    const ShaderSetup s = e.setup();
    EXPECT_EQ(nameOf(s), e.name);
    EXPECT_TRUE(s.Locator.IsShared()) << e.name;
    // insert().second is false when the name is already there, which names the duplicate instead
    // of only upsetting the total.
    EXPECT_TRUE(names.insert(e.name).second) << "twice: " << e.name;
  }
  // 13 families in four forms, five utility programs, five converters (two
  // YUV to RGB, the rectangle NV12 to RGB, the Y and UV planes of RGB to NV12).
  EXPECT_EQ(names.size(), 13u * 4 + 5 + 5);
}

// Attributes, blocks and textures of a few programs as the table lists them.
TEST(ProgramTable, SetupsHoldTheTableEntries) {
  const ShaderSetup s = orxrender::DynamicStitchDoubleFisheyeRenderProgram_YUV::Setup();
  const VertexLayout& l = s.InputLayout();
  // Fatal on a mismatch, because the lines below index both components.
  ASSERT_EQ(l.GetNumComponents(), 2);
  EXPECT_EQ(l.ComponentAt(0).GetAttr(), VertexAttr::Position);
  EXPECT_EQ(int(l.ComponentAt(0).GetFormat()), 3);
  EXPECT_EQ(int(l.ComponentAt(1).GetAttr()), 2);
  EXPECT_EQ(int(l.ComponentAt(1).GetFormat()), 1);
  ASSERT_EQ(s.NumUniformBlocks(), 3);
  EXPECT_STREQ(s.UniformBlockType(0).CStr(), "VSParam");
  // Blocks are arrays of 16-byte vec4 elements, so 144 bytes are 9 elements and the 96 of
  // TexFormatParam are 6.
  EXPECT_EQ(s.UniformBlockByteSize(0), 144);
  EXPECT_EQ(s.UniformBlockBindStage(0), ShaderStage::VertexShader);
  EXPECT_STREQ(s.UniformBlockType(1).CStr(), "TexFormatParam");
  EXPECT_EQ(s.UniformBlockByteSize(1), 96);
  // Bind slots count per stage: this is block 1 of the setup but the first of the fragment shader,
  // so it has slot 0 and FSParam follows with slot 1.
  EXPECT_EQ(s.UniformBlockBindSlot(1), 0);
  EXPECT_STREQ(s.UniformBlockType(2).CStr(), "FSParam");
  EXPECT_EQ(s.UniformBlockBindSlot(2), 1);
  // A block's name differs from its type: the type is the array name used in the GLSL, the name
  // begins with an underscore.
  EXPECT_EQ(s.UniformBlockName(0).CStr()[0], '_');
  // Vertex maps, then the fragment textures with the image's planes right
  // after it and the later textures moved up.
  const std::vector<std::pair<std::string, int>> textures = {
      {"leftFusionMap", 0}, {"rightFusionMap", 1}, {"leftUVLookupMap", 2}, {"colorAdjustMap", 3},
      {"samplerImage", 0}, {"samplerImage_sub0", 1}, {"samplerImage_sub1", 2}, {"leftAlphaLookupMap", 3},
      {"samplerImageRight", 4}, {"samplerImageRight_sub0", 5}, {"samplerImageRight_sub1", 6}};
  // Must stop the test on a mismatch, since the loop indexes the expected list by the setup's
  // count.
  ASSERT_EQ(s.NumTextures(), int(textures.size()));
  for (int i = 0; i < s.NumTextures(); i++) {
    EXPECT_EQ(s.TexName(i).CStr(), textures[size_t(i)].first);
    // Texture slots restart at 0 for the fragment stage, so samplerImage is texture 4 of the setup
    // but has slot 0.
    EXPECT_EQ(s.TexBindSlot(i), textures[size_t(i)].second);
    EXPECT_EQ(s.TexBindStage(i), i < 4 ? ShaderStage::VertexShader : ShaderStage::FragmentShader);
    EXPECT_EQ(int(s.TexType(i)), 0);
  }
  // NV12 gives each image two textures, so the second image starts at index and slot 2; with the
  // three planes of YUV it would start at 3.
  const ShaderSetup nv12 = orxrender::NormalProgram_NV12::Setup();
  ASSERT_EQ(nv12.NumTextures(), 4);
  EXPECT_STREQ(nv12.TexName(1).CStr(), "samplerImage_sub0");
  EXPECT_STREQ(nv12.TexName(2).CStr(), "samplerImageRight");
  EXPECT_EQ(nv12.TexBindSlot(2), 2);
  EXPECT_STREQ(nv12.TexName(3).CStr(), "samplerImageRight_sub0");
}

// Checks block sizes in bytes, in the order the setup adds the blocks. Only programs with an entry
// in the map are compared; a program that has none is skipped silently, so a new one needs its own
// entry to be covered.
TEST(ProgramTable, BlockSizesFollowTheTable) {
  const std::map<std::string, std::vector<int>> sizes = {
      {"DynamicVertexSingleFisheyeRenderProgram", {64, 16, 96}},
      {"DynamicVertexDoubleFisheye2TexturesRenderProgram", {64, 16, 96}},
      {"DynamicStitchDoubleFisheye2TextureStitchProgram", {128, 80, 96}},
      {"DynamicVertexSingleFisheyeStitchProgram", {336, 16, 96}},
      {"DynamicVertexDoubleFisheyeStitchProgram", {384, 16, 96}},
      {"MercatorPlaneProgram", {128, 80, 96}},
      {"EquiPlaneProgram", {128, 64, 96}},
      {"NormalProgram", {128, 96}},
      {"Remap", {64, 16}},
      {"NV12ToRGBProgram", {64, 80}},
      {"YUV420PToRGBProgram", {64, 80}},
      {"ScaleDown", {16}},
      {"StickerFlattenProgram", {128, 16}},
      {"DebugProgram_OES", {16}},
      {"SimipleLine", {16}}};
  for (const ProgramEntry& e : AllPrograms()) {
    // Single programs are listed as Variant::RGB too, which is how DebugProgram_OES gets past this
    // filter in spite of its suffix.
    if (e.variant != Variant::RGB) continue;
    auto it = sizes.find(e.name);
    if (it == sizes.end()) continue;
    const ShaderSetup s = e.setup();
    // The count is checked first and fatally, because the loop uses the setup's count to index the
    // expected sizes.
    ASSERT_EQ(s.NumUniformBlocks(), int(it->second.size())) << e.name;
    for (int i = 0; i < s.NumUniformBlocks(); i++) EXPECT_EQ(s.UniformBlockByteSize(i), it->second[size_t(i)]) << e.name;
  }
}

TEST(ProgramTable, LayoutHashIsTheMemberTextsHash) {
  using orxrender::programs::LayoutHash;
  EXPECT_EQ(LayoutHash(""), 2166136261u);  // FNV-1a offset basis
  EXPECT_EQ(LayoutHash("a"), 0xe40c292cu);  // FNV-1a of "a"
  const ShaderSetup a = orxrender::NormalProgram::Setup();
  const ShaderSetup b = orxrender::NormalProgram::Setup();
  // Two separate Setup calls must give the same hash, so it can depend only on the layout.
  EXPECT_EQ(a.UniformBlockLayoutHash(0), b.UniformBlockLayoutHash(0));
  // The hashed text is type, array name and element count: the 128 bytes of this block make 8 vec4
  // elements.
  EXPECT_EQ(a.UniformBlockLayoutHash(0), LayoutHash("vec4 VSParam[8]"));
  // Same size, other members: another hash.
  const ShaderSetup e = orxrender::EquiPlaneProgram::Setup();  // FSParam[4]: 64 bytes
  const ShaderSetup r = orxrender::Remap::Setup();             // VSParam[4]: 64 bytes
  // Equal sizes are the precondition of the next check: they show that the differing hash comes
  // from the member text and not from the size.
  EXPECT_EQ(e.UniformBlockByteSize(1), r.UniformBlockByteSize(0));
  EXPECT_NE(e.UniformBlockLayoutHash(1), r.UniformBlockLayoutHash(0));
}

// The external-image programs as data: desktop GL (llvmpipe offers the
// external sampler in GLES only) cannot compile them, so they are checked
// here and not compiled.
TEST(ProgramTable, ExternalImageProgramsAsData) {
  int count = 0;
  for (const ProgramEntry& e : AllPrograms()) {
    if (!IsExternalImageProgram(e)) continue;
    count++;
    EXPECT_EQ(e.name.substr(e.name.size() - 4), "_OES");
    const ShaderSetup s = e.setup();
    const std::string fs = s.FragmentShaderSource(ShaderLang::GLSL330).CStr();
    // Here the external-image condition comes directly after the version line, unlike the common
    // head that the other fragment sources share.
    EXPECT_EQ(fs.rfind("#version 330\n#ifdef GL_OES_EGL_image_external_essl3\n", 0), 0u) << e.name;
    // A missing external-image line makes the first find return npos, the largest value, so the
    // comparison fails in that case too.
    EXPECT_LT(fs.find("GL_OES_EGL_image_external :"), fs.find("GL_ARB_shading_language_420pack")) << e.name;
    for (int i = 0; i < s.NumTextures(); i++) {
      const std::string t = s.TexName(i).CStr();
      // Whole names are compared: only the camera images become external samplers, while lookup
      // maps such as leftFusionMap keep type 0.
      const bool image = t == "samplerImage" || t == "samplerImageRight";
      EXPECT_EQ(int(s.TexType(i)), image ? 4 : 0) << e.name << " " << t;
      if (image) { EXPECT_NE(fs.find("uniform samplerExternalOES " + t + ";"), std::string::npos) << e.name; }
    }
  }
  // The 13 families give one _OES form each and DebugProgram_OES is the fourteenth.
  EXPECT_EQ(count, 14);
  auto order = [](const ShaderSetup& s) {
    std::vector<std::string> names;
    for (int i = 0; i < s.NumTextures(); i++) names.push_back(s.TexName(i).CStr());
    return names;
  };
  // In this program the camera image moves ahead of the vertex maps while the second image stays
  // last; the next one puts both images first. Texture order is what callers bind by, so each
  // exception is spelled out in full.
  EXPECT_EQ(order(orxrender::DynamicStitchDoubleFisheyeStitchProgram_OES::Setup()),
            (std::vector<std::string>{"samplerImage", "leftFusionMap", "rightFusionMap", "leftUVLookupMap",
                                      "leftAlphaLookupMap", "colorAdjustMap", "samplerImageRight"}));
  EXPECT_EQ(order(orxrender::DynamicStitchDoubleFisheye2TextureStitchProgram_OES::Setup()),
            (std::vector<std::string>{"samplerImage", "samplerImageRight", "leftFusionMap", "rightFusionMap",
                                      "leftUVLookupMap", "leftAlphaLookupMap", "colorAdjustMap"}));
  // Every other external-image program keeps the RGB program's order.
  EXPECT_EQ(order(orxrender::MercatorPlaneProgram_OES::Setup()), order(orxrender::MercatorPlaneProgram::Setup()));
  EXPECT_EQ(order(orxrender::DynamicStitchDoubleFisheyeRenderProgram_OES::Setup()),
            order(orxrender::DynamicStitchDoubleFisheyeRenderProgram::Setup()));
  const ShaderSetup debug = orxrender::DebugProgram_OES::Setup();
  ASSERT_EQ(debug.NumTextures(), 1);
  EXPECT_EQ(int(debug.TexType(0)), 4);
}

TEST(ProgramTable, SourcesBeginWithTheVersionAndExtensionLines) {
  const std::string head =
      "#version 330\n#ifdef GL_ARB_shading_language_420pack\n#extension GL_ARB_shading_language_420pack : require\n"
      "#endif\n";
  for (const ProgramEntry& e : AllPrograms()) {
    const ShaderSetup s = e.setup();
    EXPECT_EQ(std::string(s.VertexShaderSource(ShaderLang::GLSL330).CStr()).rfind(head, 0), 0u) << e.name;
    // The fragment sources of external-image programs open with another extension block, which
    // ExternalImageProgramsAsData checks.
    if (!IsExternalImageProgram(e)) {
      EXPECT_EQ(std::string(s.FragmentShaderSource(ShaderLang::GLSL330).CStr()).rfind(head, 0), 0u) << e.name;
    }
  }
}

// Tests on this fixture create real shaders through gfx, whereas the ProgramTable tests only read
// setups.
class ProgramCompile : public GLProgramTest {};

TEST_F(ProgramCompile, EveryProgramCompilesAndLinksWithoutALog) {
  for (const ProgramEntry& e : AllPrograms()) {
    if (IsExternalImageProgram(e)) continue;
    // Cleared for each program, so that the lines read below belong to this one alone.
    ClearEngineLog();
    const Id id = CreateProgram(e.setup());
    EXPECT_TRUE(id.IsValid()) << e.name;
    // A valid id is not enough: a uniform or texture that the setup names but the linked program
    // lacks shows up only as a log line.
    for (const std::string& line : EngineLogLines()) {
      EXPECT_EQ(line.find("not found on shader"), std::string::npos) << e.name << ": " << line;
      EXPECT_EQ(line.find("failed"), std::string::npos) << e.name << ": " << line;
    }
  }
}

TEST_F(ProgramCompile, AProgramCreatedTwiceIsCompiledOnce) {
  // The test compares against this count, so shaders that are already in the pool do not matter.
  const int before = gfx->QueryPoolInfo(GfxResourceType::Shader).NumSlotsByState[ResourceState::Valid];
  const Id a = CreateProgram(orxrender::DynamicVertexDoubleFisheyeStitchProgram::Setup());
  // The setup's locator is shared, so creating it again returns the existing resource and leaves
  // the count at before + 1.
  const Id b = gfx->CreateResource(orxrender::DynamicVertexDoubleFisheyeStitchProgram::Setup());
  ASSERT_TRUE(a.IsValid());
  EXPECT_EQ(a, b);
  EXPECT_EQ(gfx->QueryPoolInfo(GfxResourceType::Shader).NumSlotsByState[ResourceState::Valid], before + 1);
  // Its variants are programs of their own.
  const Id c = gfx->CreateResource(orxrender::DynamicVertexDoubleFisheyeStitchProgram_NV12::Setup());
  EXPECT_TRUE(c.IsValid());
  EXPECT_NE(a, c);
}

TEST_F(ProgramCompile, DriverReflectionEqualsTheSetups) {
  for (const ProgramEntry& e : AllPrograms()) {
    if (IsExternalImageProgram(e)) continue;
    // Compares both sides as maps from uniform name to size and stage, so a missing uniform, an
    // extra one or a wrong stage all show up as a difference.
    const ShaderSetup s = e.setup();
    // Expected: name -> (array size, stage bit: 1 vertex, 2 fragment).
    std::map<std::string, std::pair<int, int>> expected;
    for (int i = 0; i < s.NumUniformBlocks(); i++) {
      // GL reports a uniform array under the name of its first element, with the element count as
      // size. A vertex block VSParam of 144 bytes is therefore expected as VSParam[0] with the
      // pair 9, 1.
      expected[std::string(s.UniformBlockType(i).CStr()) + "[0]"] = {
          s.UniformBlockByteSize(i) / 16, s.UniformBlockBindStage(i) == ShaderStage::VertexShader ? 1 : 2};
    }
    for (int i = 0; i < s.NumTextures(); i++) {
      // The linker removes samplers that no code reads, so they never appear among the active
      // uniforms.
      if (declaredUnused(e.name, s.TexName(i).CStr())) continue;
      expected[s.TexName(i).CStr()] = {1, s.TexBindStage(i) == ShaderStage::VertexShader ? 1 : 2};
    }
    std::map<std::string, std::pair<int, int>> actual;
    for (const ActiveUniform& u : Reflect(s)) {
      // A uniform used by both stages gives 3, which equals no expected value, as each setup entry
      // belongs to one stage.
      actual[u.name] = {u.size, (u.vertex ? 1 : 0) | (u.fragment ? 2 : 0)};
    }
    EXPECT_EQ(actual, expected) << e.name;
  }
}

// An independent compiler: glslangValidator on every GLSL 3.30 source.
TEST(ProgramGlslang, EverySourcePassesGlslangValidator) {
  const std::string dir = llog_testing::ScratchTempDir();
  for (const ProgramEntry& e : AllPrograms()) {
    if (IsExternalImageProgram(e)) continue;
    const ShaderSetup s = e.setup();
    for (const char* stage : {"vert", "frag"}) {
      // The validator takes the shader stage from the file extension, so vert and frag must stay
      // as they are.
      const std::string path = dir + "/" + e.name + "." + stage;
      {
        // The inner scope closes the stream, so the whole source is on disk before the validator
        // opens it.
        std::ofstream out(path);
        out << (std::string(stage) == "vert" ? s.VertexShaderSource(ShaderLang::GLSL330)
                                             : s.FragmentShaderSource(ShaderLang::GLSL330))
                   .CStr();
      }
      // Both output streams go to the log file, whose text is shown when the validator returns a
      // non-zero code.
      const std::string cmd = std::string(GLSLANG_VALIDATOR) + " " + path + " > " + path + ".log 2>&1";
      const int rc = std::system(cmd.c_str());
      std::ifstream log(path + ".log");
      const std::string text((std::istreambuf_iterator<char>(log)), std::istreambuf_iterator<char>());
      EXPECT_EQ(rc, 0) << e.name << " " << stage << "\n" << text;
      // The check above is not fatal, so the source and its log are removed after a failure as
      // well.
      std::remove((path + ".log").c_str());
      std::remove(path.c_str());
    }
  }
}

}  // namespace
}  // namespace orxrender_test
