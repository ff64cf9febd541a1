// The transition between two pictures (in and out): by a mask's alpha per
// pixel (mask mode: each frame of an animation as RGBA bytes), or with each
// picture moved, rotated, scaled, faded, blurred and placed on grey by
// per-frame layer values (transform mode). The per-frame data comes from a
// producer outside the filter (SetLottieFrame or its parts) before a draw.
//
// FSParams (17 vec4): [0] render width, height, in content min x, max x;
// [1] in min y, max y, out min x, max x; [2] out min y, max y; [3..6] in
// transform; [7] in opacity, in fill switch; [8..11] out transform; [12] out
// opacity, out fill switch, in blurriness, in blur direction; [13] in radial
// amount, -, in radial centre x, y; [14] in radial type, out blurriness, out
// direction, out radial amount; [15] out radial centre x, y, out radial
// type, transform switch; [16] effects switch, mask switch.
#pragma once

#include <cstdint>
#include <optional>
#include <vector>

#include "Filters/FilterObject/FilterObject.h"

namespace orxrender {

struct LottieLayerTransform {
  float inOpacity = 0, inPositionX = 0, inPositionY = 0, inAnchorX = 0, inAnchorY = 0, inScaleX = 1, inScaleY = 1,
        inRotation = 0;
  float outOpacity = 0, outPositionX = 0, outPositionY = 0, outAnchorX = 0, outAnchorY = 0, outScaleX = 1,
        outScaleY = 1, outRotation = 0;
};

struct LottieLayerEffects {
  float inBlurriness = 0, inBlurDirection = 0, inRadialAmount = 0, inRadialCenterX = 0, inRadialCenterY = 0,
        inRadialType = 0;
  float outBlurriness = 0, outBlurDirection = 0, outRadialAmount = 0, outRadialCenterX = 0, outRadialCenterY = 0,
        outRadialType = 0;
};

struct LottieMask {
  std::vector<uint8_t> rgba;
  int width = 0;
  int height = 0;
};

struct LottieFrame {
  std::optional<LottieLayerTransform> transform;
  std::optional<LottieLayerEffects> effects;
  std::optional<LottieMask> mask;
};

class LottieFilter : public FilterObject {
 public:
  LottieFilter();
  ~LottieFilter() override;
  std::string GetName() const override { return "LottieFilter"; }
  std::string GetTypeTag() const override { return "AlphaBlend"; }
  // The in picture.
  void SetInputTexture(const Oryol::Id& texture) override { drawState_.FSTexture[0] = texture; }
  void SetOutTexture(const Oryol::Id& texture) { drawState_.FSTexture[1] = texture; }
  // Exactly two ids (in, out): any other count is a failed check (the
  // composite model's contract).
  void UpdateTextures(const std::vector<Oryol::Id>& textures) override;
  using FilterObject::UpdateTextures;
  void ApplyUniforms() override;
  Oryol::ShaderSetup GetShaderSetup() override;
  // The out picture comes with the textures of each draw; before it is
  // given the transition has only one side.
  std::string WhatIsMissing() const override {
    return drawState_.FSTexture[1].IsValid() ? std::string() : "the out picture of its transition";
  }

  // The render area; a size other than a stored one is logged at E.
  void SetRenderRect(float width, float height);
  // With the content rectangles of both pictures (not stored as the size).
  void SetRenderRect(float width, float height, float inMinX, float inMaxX, float inMinY, float inMaxY,
                     float outMinX, float outMaxX, float outMinY, float outMaxY);
  // The mask (rows first row first). A size of 0 or below is refused with an
  // E line and the previous mask stays; another size recreates the texture.
  void SetLottieRGBAData(const uint8_t* rgba, int width, int height);
  void SetLottieFrame(const LottieFrame& frame);
  void SetLayerTransform(const LottieLayerTransform& transform);
  void SetLayerEffects(const LottieLayerEffects& effects);
  void DisableLayerEffects() { params_[16 * 4 + 0] = 0.0f; }
  void DisableLayerTransform() { params_[15 * 4 + 3] = 0.0f; }
  void ClearMask();
  void ReleaseMask();
  // 0 the in picture's fill switch, 1 the out one's; others log at E and
  // give 0.
  float GetNeedMirror(int index) const;

  const float* Params() const { return params_.data(); }
  bool HasMaskTexture() const { return mask_.IsSet(); }

 private:
  float& at(int element, int component) { return params_[size_t(element * 4 + component)]; }

  std::vector<float> params_ = std::vector<float>(17 * 4, 0.0f);
  FilterResourceLabel mask_;
  Oryol::TextureSetup maskSetup_;
  int32_t maskWidth_ = 0;
  int32_t maskHeight_ = 0;
  int32_t renderWidth_ = 0;
  int32_t renderHeight_ = 0;
};

}  // namespace orxrender
