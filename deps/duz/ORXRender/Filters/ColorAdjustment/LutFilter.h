// A 3-D colour table (RGB8 texels, red fastest, then green, then blue)
// applied to a frame and mixed with the unfiltered colour by an intensity:
// output = (table(c), c.a) x + c (1 - x). As an ordinary pass it samples its
// input (fragment slot 0) and the table (slot 1); in pass it recolours what
// the pass already holds (framebuffer fetch, the table in slot 0) and draws
// into the pass begun by its caller. A context without framebuffer fetch
// refuses in-pass mode with an E line and runs as an ordinary pass.
//
// The table is uploaded when the filter gets its context, or at once when
// it arrives later, and the CPU copy is dropped after each upload.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "Filters/FilterObject/FilterObject.h"

namespace orxrender {

struct LutSize {
  int32_t width = 0;
  int32_t height = 0;
  int32_t depth = 0;
};

class LutFilter : public FilterObject {
 public:
  explicit LutFilter(int32_t inPass);
  LutFilter(const LutSize& size, std::vector<uint8_t> data, int32_t inPass);
  ~LutFilter() override;
  std::string GetName() const override { return "LutFilter"; }
  std::string GetTypeTag() const override { return "Lut"; }

  // Replaces the table; with resources it is uploaded at once. A table
  // whose byte count is not width x height x depth x 3 is refused with an E
  // line (false) and the previous one stays.
  bool SetLutData(const LutSize& size, std::vector<uint8_t> data);
  // Any value: 0 gives the input, 1 the table colour, others extrapolate.
  void SetIntensity(float intensity);
  float GetIntensity() const;
  // Changing it after the pipeline exists does not change the program.
  void SetInPass(int32_t inPass) { inPass_ = inPass != 0 ? 1 : 0; }
  int32_t GetInPass() const { return inPass_; }
  bool HasTableTexture() const { return table_.IsSet(); }
  // Bytes of the table not uploaded yet.
  size_t PendingTableBytes() const { return data_.size(); }

  bool DrawsWithoutInput() const override { return inPass_ != 0; }
  void SetInputTexture(const Oryol::Id& texture) override;
  void InitResources() override;
  void ApplyUniforms() override;
  Oryol::ShaderSetup GetShaderSetup() override;

  // Whether the current GL context offers GL_EXT_shader_framebuffer_fetch.
  static bool FramebufferFetchAvailable();

 private:
  static bool acceptable(const LutSize& size, const std::vector<uint8_t>& data);
  void createTable();

  // Block 0: FSParams of the ordinary program; block 1: of the in-pass one.
  std::vector<float> uniforms_ = std::vector<float>(8, 0.0f);
  LutSize size_;
  std::vector<uint8_t> data_;
  int32_t inPass_;
  FilterResourceLabel table_;
};

}  // namespace orxrender
