// The ProRes encoder library seen through the few calls the toolbox makes.
// The library itself is a platform facility; here it is a replaceable back
// end: by default ProRes 422 frames are produced with FFmpeg's prores_ks
// encoder, and tests install a double with SetProresLibrary.
#pragma once

#include <cstdint>
#include <memory>

namespace cor {

// Four-character codes, most significant byte first.
constexpr uint32_t ProresFourCC(char a, char b, char c, char d) {
  return (uint32_t(uint8_t(a)) << 24) | (uint32_t(uint8_t(b)) << 16) |
         (uint32_t(uint8_t(c)) << 8) | uint32_t(uint8_t(d));
}
inline constexpr uint32_t kProresCodecApcn = ProresFourCC('a', 'p', 'c', 'n');
inline constexpr uint32_t kProresPixelFormat2vuy = ProresFourCC('2', 'v', 'u', 'y');
inline constexpr uint32_t kProresPropertyFrameRate = ProresFourCC('f', 'f', 'p', 's');
inline constexpr uint32_t kProresPropertyColorPrimaries = ProresFourCC('f', 'c', 'o', 'l');
inline constexpr uint32_t kProresPropertyTransfer = ProresFourCC('f', 'x', 'f', 'r');
inline constexpr uint32_t kProresPropertyMatrix = ProresFourCC('f', 'm', 'a', 't');

using PREncoderRef = void*;

// One source picture: packed 4:2:2 (2vuy) rows.
struct PRSourceDesc {
  const uint8_t* baseAddr = nullptr;
  int32_t rowBytes = 0;
  uint32_t pixelFormat = 0;
  int32_t width = 0;
  int32_t height = 0;
};

class ProresLibrary {
 public:
  virtual ~ProresLibrary() = default;
  virtual PREncoderRef OpenEncoder(int32_t arg0, int32_t arg1) = 0;
  // 0 or a negative error.
  virtual int32_t SetEncoderProperty(PREncoderRef encoder, uint32_t property, uint32_t size,
                                     const void* value) = 0;
  virtual int32_t GetCompressedFrameSize(uint32_t codec, int32_t width, int32_t height) = 0;
  // 0 and the encoded size, or a negative error. One call encodes one frame.
  virtual int32_t EncodeFrame(PREncoderRef encoder, uint32_t codec, uint32_t word2,
                              const PRSourceDesc& source, uint8_t* dest, int32_t dest_size,
                              int32_t* encoded_size) = 0;
  virtual void CloseEncoder(PREncoderRef encoder) = 0;
};

// The library in use; nullptr restores the built-in back end.
void SetProresLibrary(std::shared_ptr<ProresLibrary> library);
std::shared_ptr<ProresLibrary> GetProresLibrary();

// The calls as the encoder makes them (each goes to the library in use).
PREncoderRef PROpenEncoder(int32_t arg0, int32_t arg1);
int32_t PRSetEncoderProperty(PREncoderRef encoder, uint32_t property, uint32_t size,
                             const void* value);
int32_t PRGetCompressedFrameSize(uint32_t codec, int32_t width, int32_t height);
int32_t PREncodeFrame(PREncoderRef encoder, uint32_t codec, uint32_t word2,
                      const PRSourceDesc& source, uint8_t* dest, int32_t dest_size,
                      int32_t* encoded_size);
void PRCloseEncoder(PREncoderRef encoder);

}  // namespace cor
