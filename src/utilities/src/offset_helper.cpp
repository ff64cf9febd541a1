/*
 * Picks the lens offset string that suits a protective accessory or a DNG source, by converting
 * the given offset to another lens type. Both public methods return an empty string for a missing
 * asset or empty offset, and the offset unchanged where no conversion applies. Cameras are
 * recognised by the address of their orxrender object, not by comparing contents.
 */
#include "utilities/offset_helper.h"

#include <QString>

#include "Base/CorvanaCamera.h"
#include "LensOffset/LensOffset.h"
#include "LensOffset/OffsetConversions.h"
#include "Source/Asset.h"
#include "llog/llog.h"
#include "meta_data/corva_metadata.h"
#include "meta_data/metadata_cache.h"
#include "utilities/path_resolver.h"

namespace atelier {

namespace {

// Gives -1 when the offset cannot be parsed or has no type; otherwise only the low byte counts, so
// 283 reads as 27.
int LensTypeOf(const std::string& offset) {
  cor::LensOffset lens;
  int type = -1;
  if (lens.SetOffset(offset) != 0 || !lens.GetLensType(type, 0)) return -1;
  return type & 0xFF;
}

std::string ToLensType(const std::string& offset, int target) {
  std::string out;
  cor::ConvertOffsetToLensType(offset, out, target);
  return out;
}

// (accessory, camera, lens type that needs nothing or -1, the only lens type
// converted or -1, target lens type); the first matching row applies.
struct CaseRule {
  // When only is set, keep is ignored.
  int accessory;
  const orxrender::CorvanaCamera* camera;
  int keep, only, target;
};
// Each accessory and camera pair appears once; a pair without a row, such as accessory 2 with
// kHeronCamera, leaves the offset as it is.
const CaseRule kCaseRules[] = {
    {1, &orxrender::kHeronCamera, 17, -1, 4},   {1, &orxrender::kHeron2Camera, 27, -1, 5},
    {1, &orxrender::kHeronRCamera, -1, 33, 23}, {3, &orxrender::kHeron2Camera, 24, -1, 6},
    {3, &orxrender::kHeronRCamera, -1, 33, 24}, {2, &orxrender::kHeron2Camera, 29, -1, 7},
    {2, &orxrender::kHeronRCamera, -1, 33, 22},
};

}  // namespace

std::string OffsetHelper::protectionCaseOffset(const std::string& offset, int accessory,
                                               const std::shared_ptr<orxrender::Asset>& asset) {
  if (!asset || offset.empty()) return {};
  static const char* const kLines[] = {nullptr, "use waterproof offset: ", "use diving air offset: ",
                                       "use diving water offset: "};
  // This range check also guards the index into kLines, whose entry 0 is null.
  if (accessory < 1 || accessory > 3) return offset;
  const int lens = LensTypeOf(offset);
  const orxrender::CorvanaCamera* camera = asset->GetCamera();
  std::string result = offset;
  for (const CaseRule& r : kCaseRules) {
    if (r.accessory != accessory || r.camera != camera) continue;
    // For accessory 1 on kHeron2Camera, lens 27 stays and any other becomes 5; on kHeronRCamera
    // only lens 33 changes, to 23. An unreadable type (-1) is therefore converted under a keep
    // rule but not under an only rule.
    if (r.only >= 0 ? lens == r.only : lens != r.keep) result = ToLensType(offset, r.target);
    break;
  }
  LLOG(INFO) << kLines[accessory] << result;
  return result;
}

std::string OffsetHelper::adjustOffsetForAccessory(const std::string& offset,
                                                   const std::shared_ptr<orxrender::Asset>& asset, bool raw) {
  if (!asset || offset.empty()) return {};
  const std::string path = asset->GetPath();
  const auto metadata = MetadataCache::instance().getMetadata(QString::fromLocal8Bit(path.c_str()), true);
  // Wide-angle sources keep their offset even when they are DNG files; absent metadata falls
  // through to the file check.
  if (metadata && metadata->IsWideAngle()) return offset;
  if (!isDngFile(path)) return offset;
  const orxrender::CorvanaCamera* camera = asset->GetCamera();
  // Stays -1 for a camera not listed below, which then gets its offset back unchanged.
  int base = -1;
  if (camera == &orxrender::kHeronCamera) base = 2;
  else if (camera == &orxrender::kHeron2Camera || camera == &orxrender::kHeronRCamera) base = 12;
  else if (camera == &orxrender::kKestrelSCamera) base = 14;
  else if (camera == &orxrender::kZephyrCamera) base = 20;
  if (base < 0) return offset;
  // The raw variant is the type right after the base: kHeron2Camera gives 12, or 13 when raw is
  // set.
  return ToLensType(offset, base + (raw ? 1 : 0));
}

}  // namespace atelier
