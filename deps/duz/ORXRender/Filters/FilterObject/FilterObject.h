// The base of every GPU post filter: one full-screen quad drawn with one
// program into a render target, parameters kept as vec4 uniform blocks, all
// GPU resources (base and subclass) under one engine resource label in one
// graphics context. Used only on the thread that owns that context.
//
// Calling order: create, set parameters, SetAppContext (again before every
// use costs nothing while the context stays), then per frame UpdateTextures
// or SetInputTexture and Render (or Draw into a pass of one's own), destroy
// on the same thread.
#pragma once

#include <string>
#include <vector>

#include "Core/AppContext.h"
#include "Core/Assertion.h"
#include "Engine/Render/RenderPassPool.h"
#include "Gfx/Gfx.h"

namespace orxrender {

// x, y, width and height in pixels, origin at the bottom left.
struct FilterRect {
  float x = 0.0f;
  float y = 0.0f;
  float width = 0.0f;
  float height = 0.0f;
};

class FilterObject {
 public:
  FilterObject();
  // Destroys the label's resources through the context's graphics; a filter
  // that never had a context touches nothing.
  virtual ~FilterObject();
  FilterObject(const FilterObject&) = delete;
  FilterObject& operator=(const FilterObject&) = delete;

  // True: the filter draws into the pass already open, without an input of
  // its own (Render then only draws).
  virtual bool DrawsWithoutInput() const { return false; }
  // The class name ("WatermarkFilter"), by which a filter of a kind is found
  // in a filter list.
  virtual std::string GetName() const = 0;
  // The short name; need not be unique.
  virtual std::string GetTypeTag() const = 0;
  // How many targets one Render writes.
  virtual int GetRenderTargetCount() const { return 1; }
  virtual void Draw(const FilterRect& rect);
  // Begins the first target's pass (the default pass for an empty list or a
  // null first entry), draws, ends the pass; with DrawsWithoutInput only
  // draws. Further targets are for filters that write more than one.
  virtual void Render(const FilterRect& rect, const std::vector<Oryol::PooledPass*>& targets);
  virtual void SetInputTexture(const Oryol::Id& texture) = 0;
  virtual void UpdateTextures(const std::vector<Oryol::Id>& textures, const std::vector<Oryol::PooledPass*>& passes);
  // The first id becomes the input; an empty list changes nothing.
  virtual void UpdateTextures(const std::vector<Oryol::Id>& textures);
  // True: the filter needs the whole output viewport as its input.
  virtual bool NeedsFullFrame() const { return false; }
  // True: Render writes each of its targets with the quad alone, over the
  // rectangle it is given and without blending, so every sample of a pixel
  // gets the pixel's one colour; a single-sample target then holds exactly
  // what a multisampled one resolves to.
  virtual bool DrawsWholePixels() const { return false; }
  // What the filter lacks to draw its effect, known once it has its context:
  // empty when nothing, otherwise what is missing (an image file of the asset
  // folder that did not load, the algorithm of its handle). Such a filter
  // still draws (its input, or black), so a caller that must not pass that
  // off as the effect asks first.
  virtual std::string WhatIsMissing() const { return {}; }
  // Quad, shader and pipeline (subclasses add their own resources).
  virtual void InitResources();
  virtual void ApplyUniforms() {}
  virtual Oryol::ShaderSetup GetShaderSetup() = 0;

  // Gives the filter its graphics context and (re)creates its resources
  // there; with another context the old label is destroyed through the old
  // one first. A missing context is the engine assertion on "appContext_".
  void SetAppContext(Oryol::AppContext* context);
  Oryol::AppContext* GetAppContext() const { return appContext_; }
  bool IsInitialized() const { return initialized_; }
  Oryol::ResourceLabel GetResourceLabel() const { return label_; }
  const Oryol::DrawState& GetDrawState() const { return drawState_; }

  // The viewport of a rectangle: each value rounded to the nearest integer,
  // halves away from zero.
  static void ViewportOf(const FilterRect& rect, int& x, int& y, int& width, int& height);
  // A rectangle whose viewport has no width or no height: nothing is drawn
  // (and nothing divides by its size).
  static bool IsEmpty(const FilterRect& rect);

 protected:
  // The graphics of the context; the engine assertion without one.
  Oryol::Gfx* gfx() const {
    o_assert(appContext_);
    return appContext_->gfx();
  }
  // Begins the pass of a target, or the default pass for null.
  void BeginTargetPass(const Oryol::PooledPass* target);
  // The shader of GetShaderSetup and the filters' pipeline for the mesh
  // layout (what InitResources builds after the quad).
  void CreatePipeline(const Oryol::VertexLayout& layout);

  Oryol::DrawState drawState_;
  Oryol::ResourceLabel label_ = Oryol::ResourceLabels::Invalid;
  bool initialized_ = false;
  Oryol::AppContext* appContext_ = nullptr;
};

// Resources a filter makes under a label of its own (an image, a table),
// released through the context they were made in.
class FilterResourceLabel {
 public:
  FilterResourceLabel() = default;
  ~FilterResourceLabel() { Release(); }
  FilterResourceLabel(const FilterResourceLabel&) = delete;
  FilterResourceLabel& operator=(const FilterResourceLabel&) = delete;
  // Releases what the label holds and opens a new one in the context.
  void Begin(Oryol::AppContext* context);
  void End();
  void Release();
  bool IsSet() const { return label_ != Oryol::ResourceLabels::Invalid; }
  Oryol::ResourceLabel Label() const { return label_; }

 private:
  Oryol::ResourceLabel label_ = Oryol::ResourceLabels::Invalid;
  Oryol::AppContext* context_ = nullptr;
};

// Uploads a uniform block as the program declares it (stage, slot, the hash
// of its vec4 layout).
void ApplyFilterBlock(Oryol::Gfx* gfx, Oryol::ShaderStage::Code stage, int slot, const char* blockName,
                      const float* values, int vec4Count);

}  // namespace orxrender
