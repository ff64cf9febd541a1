// The importer's own records of one clip: the file object handed to the host
// as the file reference (ClipFileRef) and the private record the host keeps
// for the file (ClipLocalRec, in a zero-filled host handle).
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "importer_host_api.h"

namespace corimport {

#pragma pack(push, 1)
// The clip header, 602 bytes.
struct ClipHeader {
  char name[18];
  int32_t version;            // 5 after a successful open
  int32_t hasAudio;
  int32_t audioSubtype;
  int32_t hasVideo;
  int32_t videoSubtype;
  int32_t pixelFormat;
  int16_t depth;
  int16_t reservedDepth;
  int32_t width;
  int32_t height;
  int32_t frameCount;
  int64_t audioSampleCount;
  int32_t audioChannelType;   // 1 mono, 2 stereo, 3 six channels
  int64_t ticksPerFrame;      // host ticks
  double audioSampleRate;
  int32_t fieldType;
  int32_t pixelAspectNum;
  int32_t pixelAspectDen;
  char recordedTimeCode[18];
  char alternateTimeCode[18];
  char recordedReelName[40];
  char alternateReelName[40];
  char logComment[256];
  uint8_t reserved[132];
};
#pragma pack(pop)
static_assert(sizeof(ClipHeader) == 602);
static_assert(offsetof(ClipHeader, width) == 46 && offsetof(ClipHeader, ticksPerFrame) == 70);
static_assert(offsetof(ClipHeader, logComment) == 214);

// The file object. Made only by NewClipFileRef and kept until shutdown, so a
// reference the host hands back stays valid for the whole session.
struct ClipFileRef {
  std::string path;  // UTF-8
};

// The private record of one file.
struct ClipLocalRec {
  ClipHeader header;
  int64_t audioPosition;      // samples
  char16_t fileName[256];
  int32_t fileType;
  int32_t videoWidth;
  int32_t videoHeight;
  ClipFileRef* fileRef;
  importer_api::MemoryFuncs* memFuncs;
  int32_t importerId;
  importer_api::BasicSuite* basicSuite;
  const importer_api::FrameCreatorSuite* creatorSuite;
  const importer_api::FrameCacheSuite* cacheSuite;
  const importer_api::FramePixelSuite* pixelSuite;
  const importer_api::TimeSuite* timeSuite;
  const importer_api::FramePlanesSuite* planesSuite;  // acquired on the first YUV frame
  // The settings part of the preferences block last handed to the hub
  // (valid when settingsHanded is 1).
  char handedSettings[24];
  int32_t settingsHanded;
};

// A new file object in the process-wide list.
ClipFileRef* NewClipFileRef();
// Frees every file object (the shutdown selector).
void FreeClipFileRefs();

// The file object a reference names: null for a null reference or one with
// all bits set.
ClipFileRef* FileRefFromValue(uint64_t value);
// The record in a private data handle, or null.
inline ClipLocalRec* LocalRec(importer_api::Handle handle) {
  return handle && *handle ? reinterpret_cast<ClipLocalRec*>(*handle) : nullptr;
}

// Copies a terminated (or full-length) text of at most sourceSize bytes into
// a field of destSize bytes, always terminated; nothing when destSize is 0.
void BoundedCopy(char* dest, std::size_t destSize, const char* source, std::size_t sourceSize);

}  // namespace corimport
