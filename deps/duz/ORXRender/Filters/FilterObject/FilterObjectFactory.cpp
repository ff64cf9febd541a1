/*
 * Lets filters be created from a string and gives them their images. Static factory objects,
 * generated from the registration table, enter themselves in one shared registry during start-up;
 * CreateByName looks there directly, while CreateByTypeTag goes through a second index built on
 * its first call. The image functions feed into each other: a file name is joined to the asset
 * folder, the path is opened as an asset, and the asset becomes a texture. Registration has to be
 * finished before lookups start, because the name map is read without a lock.
 */
#include "Filters/FilterObject/FilterObjectFactory.h"

#include <atomic>
#include <map>
#include <mutex>

#include "Filters/ColorAdjustment/CartoonFilter.h"
#include "Filters/ColorAdjustment/ColorRestorationUnderWaterFilter.h"
#include "Filters/ColorAdjustment/HDRProFilter.h"
#include "Filters/ColorAdjustment/HueliftFilter.h"
#include "Filters/ColorAdjustment/LutFilter.h"
#include "Filters/Composite/LottieFilter.h"
#include "Filters/FilterObject/BlendFilters.h"
#include "Filters/FilterObject/MotionBlurFilters.h"
#include "Filters/FilterObject/ShapeFilters.h"
#include "Filters/FilterObject/WatermarkFilter.h"
#include "Filters/ColorAdjustment/MissEtikateFilter.h"
#include "Filters/FilterObject/LookFilters.h"
#include "Filters/FilterObject/SharpenFilters.h"
#include "Source/ImageAsset.h"
#include "Util/TextureUtils.h"

namespace orxrender {
namespace {

// The open flags every photo-asset user passes.
constexpr int64_t kDefaultOpenFlags = -2147483648LL;

// byName and names are filled by the factory constructors; byTypeTag is written once under
// indexMutex and is only read after indexBuilt is true.
struct Registry {
  std::map<std::string, FilterObjectFactory*> byName;
  std::vector<std::string> names;
  std::mutex indexMutex;
  std::atomic<bool> indexBuilt{false};
  std::map<std::string, FilterObjectFactory*> byTypeTag;
};

// Made on first use, so before the first registration; lives until exit.
Registry& registry() {
  // Allocated and never deleted, so the registry stays usable while other static objects are being
  // destroyed at exit.
  static Registry* r = new Registry;
  return *r;
}

std::string& assetFolder() {
  static std::string folder = "./FilterAssets/";
  return folder;
}

}  // namespace

FilterObjectFactory::FilterObjectFactory(const char* registeredName) {
  Registry& r = registry();
  r.byName[registeredName] = this;
  // A name registered twice appears twice here, although byName keeps just the later factory.
  r.names.emplace_back(registeredName);
}

FilterObjectFactory::~FilterObjectFactory() = default;

std::shared_ptr<FilterObject> FilterObjectFactory::CreateByName(const std::string& registeredName) {
  const Registry& r = registry();
  const auto it = r.byName.find(registeredName);
  return it == r.byName.end() ? nullptr : it->second->Create();
}

std::shared_ptr<FilterObject> FilterObjectFactory::CreateByTypeTag(const std::string& typeTag) {
  Registry& r = registry();
  // Double-checked locking: the acquire load pairs with the release store below, so a thread that
  // sees true also sees the finished map and skips the mutex. The second check stops a thread that
  // waited for the lock from building again.
  if (!r.indexBuilt.load(std::memory_order_acquire)) {
    std::lock_guard<std::mutex> lock(r.indexMutex);
    if (!r.indexBuilt.load(std::memory_order_relaxed)) {
      // Filled locally and moved in at the end, so an exception part-way leaves byTypeTag empty
      // and indexBuilt false.
      std::map<std::string, FilterObjectFactory*> index;
      for (const auto& [name, factory] : r.byName) {
        // The probe has no context and is dropped after one question, so a filter's constructor
        // and GetTypeTag must work without graphics.
        const std::shared_ptr<FilterObject> probe = factory->Create();
        index[probe->GetTypeTag()] = factory;
      }
      r.byTypeTag = std::move(index);
      r.indexBuilt.store(true, std::memory_order_release);
    }
  }
  const auto it = r.byTypeTag.find(typeTag);
  return it == r.byTypeTag.end() ? nullptr : it->second->Create();
}

const std::vector<std::string>& FilterObjectFactory::RegisteredNames() { return registry().names; }

// The factories and their instances, in the table's order. The table
// filter is created with its in-pass mode off.
namespace {
template <class T>
std::shared_ptr<FilterObject> createFilter() {
  return std::make_shared<T>();
}
// This specialization has to stand before the macro expansion below, which would otherwise
// instantiate the general template for LutFilter.
template <>
std::shared_ptr<FilterObject> createFilter<LutFilter>() {
  return std::make_shared<LutFilter>(0);
}
}  // namespace

// TAG is unused here, because the type tag is asked of the filter itself. All instances sit in one
// translation unit, so their constructors run in table order.
#define ORXRENDER_DEFINE_FILTER_FACTORY(NAME, CLASS, TAG)                                  \
  CLASS##Factory::CLASS##Factory() : FilterObjectFactory(NAME) {}                          \
  std::shared_ptr<FilterObject> CLASS##Factory::Create() { return createFilter<CLASS>(); } \
  static CLASS##Factory g_##CLASS##Factory;
ORXRENDER_FILTER_REGISTRATIONS(ORXRENDER_DEFINE_FILTER_FACTORY)
#undef ORXRENDER_DEFINE_FILTER_FACTORY

void SetFilterAssetFolder(const std::string& folder) {
  if (folder.empty()) {
    // The stored folder ends in "/" in every branch: "img" becomes "img/", and "img/" stays as it
    // is.
    assetFolder() = "./FilterAssets/";
  } else if (folder.back() != '/') {
    assetFolder() = folder + "/";
  } else {
    assetFolder() = folder;
  }
}

const std::string& GetFilterAssetFolder() { return assetFolder(); }

Oryol::Id LoadFilterAssetTexture(Oryol::AppContext* context, const std::string& fileName) {
  // Plain concatenation, which relies on the folder's closing slash: "img/" and "a.png" give
  // "img/a.png".
  return LoadFilterImageTexture(context, assetFolder() + fileName);
}

Oryol::Id LoadFilterImageTexture(Oryol::AppContext* context, const std::string& path) {
  ImageAsset asset(path, kDefaultOpenFlags);
  return CreateFilterTextureFromAsset(context, &asset);
}

Oryol::Id CreateFilterTextureFromAsset(Oryol::AppContext* context, ImageAsset* asset) {
  o_assert(context);
  // The hint supplies the format and sampler settings, while the picture comes from the asset.
  // Clamping keeps linear filtering at a border from mixing in texels of the opposite edge.
  Oryol::TextureSetup hint = Oryol::TextureSetup::FromPixelData2D(1, 1, 1, Oryol::PixelFormat::RGBA8);
  hint.Sampler.WrapU = Oryol::TextureWrapMode::ClampToEdge;
  hint.Sampler.WrapV = Oryol::TextureWrapMode::ClampToEdge;
  hint.Sampler.MinFilter = Oryol::TextureFilterMode::Linear;
  hint.Sampler.MagFilter = Oryol::TextureFilterMode::Linear;
  Oryol::TextureSetup made;
  return CreateTextureWithAsset(*context->gfx(), asset, hint, made, true);
}

void MakeFilterImageTexture(Oryol::AppContext* context, ImageAsset* asset, FilterResourceLabel& label,
                            Oryol::DrawState& state, int slot) {
  // Begin releases the previous image, so the slot holds a stale id until the next line overwrites
  // it; nothing may draw with this state in between. The texture must be created before End to
  // fall under the label.
  label.Begin(context);
  state.FSTexture[slot] = CreateFilterTextureFromAsset(context, asset);
  label.End();
}

}  // namespace orxrender
