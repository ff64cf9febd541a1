// How a footage file's picture is laid out: two fisheye images stitched into
// a panorama, a stereo pair, one spherical lens image, an equirectangular
// picture or a flat picture. Small immutable objects with a code and the
// capability flags the metadata queries read.
#pragma once

#include <memory>

namespace atelier {

class MediaType {
 public:
  virtual ~MediaType() = default;
  virtual int GetCode() const = 0;
  virtual bool NeedsStitching() const = 0;
  virtual bool IsSpherical() const = 0;
  virtual bool SupportsScreenCapture() const = 0;
  virtual bool SupportsAccessory() const = 0;
  virtual bool IsPanoramicView() const = 0;

  // 0 stereo, 1 panorama, 2 sphere, 3 equirectangular, any other a plane.
  static std::shared_ptr<MediaType> FromCode(int code);
};

// One row of the layout table: code and the five flags.
template <int Code, bool Stitch, bool Spherical, bool Capture, bool Accessory, bool Panoramic>
class MediaTypeOf : public MediaType {
 public:
  int GetCode() const override { return Code; }
  bool NeedsStitching() const override { return Stitch; }
  bool IsSpherical() const override { return Spherical; }
  bool SupportsScreenCapture() const override { return Capture; }
  bool SupportsAccessory() const override { return Accessory; }
  bool IsPanoramicView() const override { return Panoramic; }
};

class StereoMediaType : public MediaTypeOf<0, false, false, false, false, false> {};
class PanoramaMediaType : public MediaTypeOf<1, true, true, true, true, true> {};
class SphereMediaType : public MediaTypeOf<2, false, false, false, false, false> {};
class EquirectangularMediaType : public MediaTypeOf<3, false, true, true, true, true> {};
class PlaneMediaType : public MediaTypeOf<4, false, false, false, false, false> {};

inline std::shared_ptr<MediaType> MediaType::FromCode(int code) {
  switch (code) {
    case 0: return std::make_shared<StereoMediaType>();
    case 1: return std::make_shared<PanoramaMediaType>();
    case 2: return std::make_shared<SphereMediaType>();
    case 3: return std::make_shared<EquirectangularMediaType>();
    default: return std::make_shared<PlaneMediaType>();
  }
}

}  // namespace atelier
