// The process-wide registry of the filters that can be created by name, and
// the filter asset folder from which filters load their images.
//
// One factory class per registered filter (`AmaroFilterFactory`, ...) has
// one static instance, made from the registration table in the registry's
// own translation unit: whoever links the registry gets every registration,
// in the table's order, complete before main.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "Core/AppContext.h"
#include "Filters/FilterObject/FilterObject.h"
#include "Filters/FilterObject/FilterRegistrations.h"
#include "Gfx/Gfx.h"

namespace orxrender {

class ImageAsset;

class FilterObjectFactory {
 public:
  // A new filter without a context.
  virtual std::shared_ptr<FilterObject> Create() = 0;
  // Does not unregister.
  virtual ~FilterObjectFactory();

  // Empty when no factory carries the name; the registry is unchanged.
  static std::shared_ptr<FilterObject> CreateByName(const std::string& registeredName);
  // By the filter's short name. The first call builds the short-name index
  // (once, also under concurrent first calls) by creating one filter per
  // factory in name order, a later short name replacing an earlier one; an
  // exception of that build reaches the caller and the next call builds
  // again.
  static std::shared_ptr<FilterObject> CreateByTypeTag(const std::string& typeTag);
  // One entry per registration, in registration order.
  static const std::vector<std::string>& RegisteredNames();

 protected:
  // Enters this factory under the name (replacing an earlier entry) and
  // appends the name to the registered names.
  explicit FilterObjectFactory(const char* registeredName);
};

#define ORXRENDER_DECLARE_FILTER_FACTORY(NAME, CLASS, TAG)   \
  class CLASS##Factory : public FilterObjectFactory {        \
   public:                                                    \
    CLASS##Factory();                                         \
    std::shared_ptr<FilterObject> Create() override;          \
  };
ORXRENDER_FILTER_REGISTRATIONS(ORXRENDER_DECLARE_FILTER_FACTORY)
#undef ORXRENDER_DECLARE_FILTER_FACTORY

// The folder of the filters' images, initially "./FilterAssets/" (relative
// to the working directory). An empty folder resets it; any other gets a
// "/" appended unless it already ends in one. Set it before filters load
// their images, on one thread.
void SetFilterAssetFolder(const std::string& folder);
const std::string& GetFilterAssetFolder();

// A 2-D texture (linear filtering, clamped to the edge, RGBA8) of the image
// file of the asset folder, in the context's graphics; the rows in file
// order (the first row at v = 0). A missing or undecodable file gives an
// invalid id and the E line "failed load data". On the context's thread.
Oryol::Id LoadFilterAssetTexture(Oryol::AppContext* context, const std::string& fileName);
// The same texture of an image file at any path, and of an image asset.
Oryol::Id LoadFilterImageTexture(Oryol::AppContext* context, const std::string& path);
Oryol::Id CreateFilterTextureFromAsset(Oryol::AppContext* context, ImageAsset* asset);

// The filters' image-texture routine: the asset's texture made under the
// filter's own image label (what it held is released first) and put into
// fragment slot `slot` of the draw state.
void MakeFilterImageTexture(Oryol::AppContext* context, ImageAsset* asset, FilterResourceLabel& label,
                            Oryol::DrawState& state, int slot);

}  // namespace orxrender
