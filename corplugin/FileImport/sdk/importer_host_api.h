// The video editor's importer interface as this plug-in and our own host
// program (tools/importer_host) speak it: the entry point, the selectors and
// result codes, the host's memory functions and basic suite, the five frame
// and time suites, and one packed record per selector.
//
// Byte offsets of the records are part of the interface; every one that the
// plug-in reads or writes is held by a static_assert below. Fields the
// plug-in never touches are reserved bytes. Paths are UTF-16 (char16_t),
// texts in the records 8-bit and terminated. Every record is packed (no
// padding) with 64-bit pointers. The standard parameters, the suites record
// and the memory and utility function tables have their slots at fixed
// positions (held below); the frame creator suite has its two slots in
// place; in the other frame and time suites only the positions of the
// functions the plug-in calls are fixed. The signatures of functions the
// plug-in never calls are ours.
#pragma once

#include <cstddef>
#include <cstdint>

namespace importer_api {

// ---- four-character codes (first character in the most significant byte)
constexpr int32_t FourCC(char a, char b, char c, char d) {
  return static_cast<int32_t>((static_cast<uint32_t>(static_cast<uint8_t>(a)) << 24) |
                              (static_cast<uint32_t>(static_cast<uint8_t>(b)) << 16) |
                              (static_cast<uint32_t>(static_cast<uint8_t>(c)) << 8) |
                              static_cast<uint32_t>(static_cast<uint8_t>(d)));
}
inline constexpr int32_t kFileTypeVideo = FourCC('c', 'o', 'r', 'v');  // camera videos and plain MP4
inline constexpr int32_t kFileTypePhoto = FourCC('c', 'o', 'r', 'p');
inline constexpr int32_t kSubtypeRle = FourCC('R', 'L', 'E', '_');
inline constexpr int32_t kSubtypeRaw = FourCC('R', 'A', 'W', ' ');
inline constexpr int32_t kSubtype10BitYuv = FourCC('1', '0', 'y', 'u');
// BGRA (bytes b, g, r, a in memory): lower-left origin, the bottom row first,
// each row at the frame's own row bytes (the pixel suite's getRowBytes).
inline constexpr int32_t kPixelFormatBgra = 0x61726762;
// Planar 4:2:0 BT.601 at limited range (bytes Y, v, 1, 2 in memory): the
// YUV frames of this importer.
inline constexpr int32_t kPixelFormatYuv420Planar = 0x32317659;
// The same planes at full range (bytes Y, v, 1, f in memory).
inline constexpr int32_t kPixelFormatYuv420PlanarFullRange = 0x66317659;
constexpr bool IsYuv420Planar(int32_t pixelFormat) {
  return pixelFormat == kPixelFormatYuv420Planar || pixelFormat == kPixelFormatYuv420PlanarFullRange;
}
static_assert(kFileTypeVideo == 0x636f7276 && kFileTypePhoto == 0x636f7270);
static_assert(kSubtypeRle == 0x524c455f && kSubtypeRaw == 0x52415720 && kSubtype10BitYuv == 0x31307975);

// ---- selectors: name, number
#define IMPORTER_SELECTORS(X) \
  X(Init, 0)                  \
  X(Shutdown, 1)              \
  X(QuietFile, 8)             \
  X(CloseFile, 9)             \
  X(AnalysisText, 12)         \
  X(DataRateAnalysis, 13)     \
  X(GetIndFormat, 14)         \
  X(Reserved23, 23)           \
  X(Reserved24, 24)           \
  X(ImportAudio, 25)          \
  X(GetIndPixelFormat, 27)    \
  X(InterfaceLevel, 36)       \
  X(GetInfo, 37)              \
  X(GetPrefs, 38)             \
  X(OpenFile, 39)             \
  X(SaveFile, 40)             \
  X(DeleteFile, 41)           \
  X(CalcSize, 42)             \
  X(CheckTrim, 43)            \
  X(TrimFile, 44)             \
  X(PreferredFrameSize, 45)   \
  X(GetSourceVideo, 47)       \
  X(GetTimeInfo, 52)          \
  X(SetTimeInfo, 53)

enum class Selector : int32_t {
#define IMPORTER_SELECTOR_ENUM(name, value) name = value,
  IMPORTER_SELECTORS(IMPORTER_SELECTOR_ENUM)
#undef IMPORTER_SELECTOR_ENUM
};
inline constexpr int32_t kHighestSelector = 53;

// ---- result codes: name, number. Where the editor's SDK names a code the
// name here says what the SDK's means: 4 is its memory error, 5 its other
// error, 6 "no audio or video", 21 a disk full while trimming, 22 its disk
// error, 25 media still pending,
// 36 a frame that could not be made, 42 a complex edit list, 23 (which no
// selector here answers) a file another process holds for exclusive
// reading.
#define IMPORTER_RESULTS(X)   \
  X(Ok, 0)                    \
  X(FileRefused, 2)           \
  X(Unsupported, 3)           \
  X(MemoryError, 4)           \
  X(OtherError, 5)            \
  X(NoContent, 6)             \
  X(SaveFailed, 14)           \
  X(DeleteFailed, 15)         \
  X(CantTrim, 20)             \
  X(DiskFull, 21)             \
  X(DiskError, 22)            \
  X(MediaPending, 25)         \
  X(BadHeader, 29)            \
  X(FileReadFailed, 33)       \
  X(DecompressionError, 36)   \
  X(InitFailed, 99)           \
  X(InterfaceLevel, 101)      \
  X(IndexPastEnd, 301)

enum class Result : int32_t {
#define IMPORTER_RESULT_ENUM(name, value) name = value,
  IMPORTER_RESULTS(IMPORTER_RESULT_ENUM)
#undef IMPORTER_RESULT_ENUM
};
constexpr int32_t Code(Result r) { return static_cast<int32_t>(r); }

// A file reference the host has not been given yet has all bits set.
inline constexpr uint64_t kNoFileRef = ~uint64_t{0};

// ---- host memory, utilities and the basic suite
using Handle = char**;

// The host's memory functions, one 8-byte slot each in this order.
struct MemoryFuncs {
  char* (*newPtr)(int32_t size);                                  // 0
  void (*setPtrSize)(char** ptr, int32_t newSize);                // 8
  int32_t (*getPtrSize)(char* ptr);                               // 16
  void (*disposePtr)(char* ptr);                                  // 24
  Handle (*newHandle)(int32_t size);                              // 32
  int16_t (*setHandleSize)(Handle handle, int32_t newSize);       // 40
  int32_t (*getHandleSize)(Handle handle);                        // 48
  void (*disposeHandle)(Handle handle);                           // 56
  char* (*newPtrClear)(int32_t size);                             // 64
  Handle (*newHandleClear)(int32_t size);                         // 72
  void (*lockHandle)(Handle handle);                              // 80
  void (*unlockHandle)(Handle handle);                            // 88
};
static_assert(sizeof(MemoryFuncs) == 96);
static_assert(offsetof(MemoryFuncs, newPtr) == 0 && offsetof(MemoryFuncs, disposePtr) == 24);
static_assert(offsetof(MemoryFuncs, newHandle) == 32 && offsetof(MemoryFuncs, disposeHandle) == 56);
static_assert(offsetof(MemoryFuncs, newPtrClear) == 64 && offsetof(MemoryFuncs, unlockHandle) == 88);

struct BasicSuite {
  // 0 and *suite set, or non-zero when the host has no such suite.
  int32_t (*acquireSuite)(const char* name, int32_t version, const void** suite);
  int32_t (*releaseSuite)(const char* name, int32_t version);
};

// The host's utility functions, one 8-byte slot each in this order; the
// plug-in calls getBasicSuite (slot 7) alone.
using UnusedFn = void (*)();
struct UtilityFuncs {
  UnusedFn unused0;                                               // 0
  int32_t (*getSerialNumber)(char* serial);                       // 8
  int32_t (*getFileTimebase)(const void* fileSpec, int32_t audio, void* timebase);   // 16
  int32_t (*getFileVideo)(const void* fileSpec, int32_t frame, void* frameOut, const void* bounds,
                          void* preferences);                     // 24
  int32_t (*getFileAudioSecond)(const void* fileSpec, int32_t second, char* buffer);  // 32
  UnusedFn unused5;                                               // 40
  int32_t (*getFileVideoBounds)(const void* fileSpec, void* bounds);                  // 48
  BasicSuite* (*getBasicSuite)();                                 // 56
  int32_t (*getFileExtString)(int32_t fileType, char* buffer, int32_t size);          // 64
};
static_assert(sizeof(UtilityFuncs) == 72 && offsetof(UtilityFuncs, getBasicSuite) == 56);
static_assert(offsetof(UtilityFuncs, getSerialNumber) == 8 && offsetof(UtilityFuncs, getFileVideoBounds) == 48);
static_assert(offsetof(UtilityFuncs, getFileExtString) == 64);

#pragma pack(push, 1)
// The host's suites record. The window, frame and timeline function tables
// are the host's; the plug-in reads only the memory and utility tables.
struct HostSuites {
  int32_t suitesVersion;        // 0
  MemoryFuncs* memFuncs;        // 4
  void* windowFuncs;            // 12
  void* frameFuncs;             // 20
  UtilityFuncs* utilFuncs;      // 28
  void* timelineFuncs;          // 36
};
static_assert(offsetof(HostSuites, memFuncs) == 4 && offsetof(HostSuites, windowFuncs) == 12);
static_assert(offsetof(HostSuites, frameFuncs) == 20 && offsetof(HostSuites, utilFuncs) == 28);
static_assert(offsetof(HostSuites, timelineFuncs) == 36 && sizeof(HostSuites) == 44);

// The importer callbacks the host hands over.
struct ImporterCallbacks {
  void* classFuncs;             // 0, the class-data functions
  int32_t unused1;              // 8
  int32_t unused2;              // 12
};
static_assert(sizeof(ImporterCallbacks) == 16);

// The standard parameters of every call.
struct StdParams {
  int32_t interfaceVersion;     // 0
  ImporterCallbacks* callbacks; // 4
  HostSuites* suites;           // 12
};
#pragma pack(pop)
static_assert(offsetof(StdParams, interfaceVersion) == 0 && offsetof(StdParams, callbacks) == 4);
static_assert(offsetof(StdParams, suites) == 12 && sizeof(StdParams) == 20);

// The interface version the host editor sends.
inline constexpr int32_t kHostInterfaceVersion = 23;

// xImportEntry(selector, standard parameters, param1, param2) -> result
using ImportEntryFn = int32_t (*)(int32_t selector, StdParams* stdParams, void* param1, void* param2);
inline constexpr const char* kEntryName = "xImportEntry";

// ---- the five suites
struct HostFrame;  // a frame in host memory, opaque to the importer
using FrameHandle = HostFrame*;

inline constexpr int32_t kAccessReadOnly = 0;
inline constexpr int32_t kAccessWriteOnly = 1;
inline constexpr int32_t kAccessReadWrite = 2;

#pragma pack(push, 1)
// A frame rectangle: 16-bit top, left, bottom, right on macOS; 32-bit left,
// top, right, bottom elsewhere.
#if defined(__APPLE__)
struct FrameRect {
  int16_t top, left, bottom, right;
};
#else
struct FrameRect {
  int32_t left, top, right, bottom;
};
#endif
// A rectangle from its four sides, whatever the platform's field order.
constexpr FrameRect MakeFrameRect(int32_t left, int32_t top, int32_t right, int32_t bottom) {
  FrameRect r{};
  r.left = static_cast<decltype(r.left)>(left);
  r.top = static_cast<decltype(r.top)>(top);
  r.right = static_cast<decltype(r.right)>(right);
  r.bottom = static_cast<decltype(r.bottom)>(bottom);
  return r;
}
struct FrameFormat {  // one requested frame format
  int32_t width;
  int32_t height;
  int32_t pixelFormat;
};
#pragma pack(pop)

inline constexpr const char* kFrameCreatorSuite = "Premiere PPix Creator Suite";
inline constexpr int32_t kFrameCreatorSuiteVersion = 1;
// Two slots: CreatePPix (0) and ClonePPix (1), which copies inFrame into a
// new frame that the host writes (or null) through out. A frame is given
// back through the pixel suite's dispose, never through this suite.
struct FrameCreatorSuite {
  int32_t (*createFrame)(FrameHandle* out, int32_t access, int32_t pixelFormat, const FrameRect* bounds);  // 0
  int32_t (*cloneFrame)(FrameHandle inFrame, FrameHandle* out, int32_t access);                              // 8
};
static_assert(sizeof(FrameCreatorSuite) == 16 && offsetof(FrameCreatorSuite, cloneFrame) == 8);

inline constexpr const char* kFrameCacheSuite = "Premiere PPix Cache Suite";
inline constexpr int32_t kFrameCacheSuiteVersion = 6;
struct FrameCacheSuite {
  int32_t (*addFrame)(int32_t importerId, int32_t stream, int64_t frameIndex, FrameHandle frame);
  // 0 and *out set when the host holds the frame.
  int32_t (*getFrame)(int32_t importerId, int32_t stream, int64_t frameIndex, int32_t formatCount,
                      const FrameFormat* formats, FrameHandle* out, const void* preferences,
                      int32_t preferencesLength);  // second
};

inline constexpr const char* kFramePixelSuite = "Premiere PPix Suite";
inline constexpr int32_t kFramePixelSuiteVersion = 1;
struct FramePixelSuite {
  int32_t (*disposeFrame)(FrameHandle frame);                               // first: frames are given back here
  int32_t (*getPixels)(FrameHandle frame, int32_t access, char** pixels);  // second
  int32_t (*getBounds)(FrameHandle frame, FrameRect* bounds);              // third
  int32_t (*getRowBytes)(FrameHandle frame, int32_t* rowBytes);            // fourth
};

inline constexpr const char* kFramePlanesSuite = "Premiere PPix 2 Suite";
inline constexpr int32_t kFramePlanesSuiteVersion = 3;
struct FramePlanesSuite {
  int32_t (*getSize)(FrameHandle frame, int64_t* bytes);
  int32_t (*getYuvPlanes)(FrameHandle frame, int32_t access, char** y, int32_t* yRowBytes, char** u,
                          int32_t* uRowBytes, char** v, int32_t* vRowBytes);  // second
};

inline constexpr const char* kTimeSuite = "Premiere Time Suite";
inline constexpr int32_t kTimeSuiteVersion = 1;
// The host's frame-rate codes that the importer knows by number.
inline constexpr int32_t kRate23976 = 1;  // 24000/1001
inline constexpr int32_t kRate2997 = 4;   // 30000/1001
inline constexpr int32_t kRate5994 = 7;   // 60000/1001
struct TimeSuite {
  int32_t (*getTicksPerSecond)(int64_t* ticks);                      // first
  int32_t (*getTicksPerFrame)(int32_t rateCode, int64_t* ticks);     // second
};

// ---- one record per selector
#pragma pack(push, 1)

// Init: param1.
struct ImportInfoRec {
  uint8_t reserved0[8];
  int32_t canSave;            // 8
  int32_t canDelete;          // 12
  uint8_t reserved16[20];
  int32_t hasSetup;           // 36
  int32_t dontCache;          // 40
  int32_t setupOnDoubleClick; // 44
  int32_t keepLoaded;         // 48
  int32_t priority;           // 52
  uint8_t reserved56[8];
  int32_t canCalcSizes;       // 64
  int32_t canTrim;            // 68
  int32_t avoidAudioConform;  // 72 (interface version 6 and later)
  uint8_t reserved76[4];
};
static_assert(offsetof(ImportInfoRec, canSave) == 8 && offsetof(ImportInfoRec, canDelete) == 12);
static_assert(offsetof(ImportInfoRec, hasSetup) == 36 && offsetof(ImportInfoRec, dontCache) == 40);
static_assert(offsetof(ImportInfoRec, setupOnDoubleClick) == 44 && offsetof(ImportInfoRec, keepLoaded) == 48);
static_assert(offsetof(ImportInfoRec, priority) == 52 && offsetof(ImportInfoRec, canCalcSizes) == 64);
static_assert(offsetof(ImportInfoRec, canTrim) == 68 && offsetof(ImportInfoRec, avoidAudioConform) == 72);

// GetIndFormat: param1 is the index, param2 this record. fileType is a code
// of its own for each format; the extensions of one format all go into
// platformExtension, each ended by a null.
struct FormatRec {
  int32_t fileType;               // 0
  int32_t flags;                  // 4
  uint8_t reserved8[4];
  char formatName[256];           // 12
  char shortName[32];             // 268
  char platformExtension[256];    // 300
};
static_assert(offsetof(FormatRec, fileType) == 0 && offsetof(FormatRec, flags) == 4);
static_assert(offsetof(FormatRec, formatName) == 12 && offsetof(FormatRec, shortName) == 268);
static_assert(offsetof(FormatRec, platformExtension) == 300);

// GetIndPixelFormat: param1 is the index, param2 this record.
struct PixelFormatRec {
  Handle privateData;   // 0
  int32_t pixelFormat;  // 8
};
static_assert(offsetof(PixelFormatRec, privateData) == 0 && offsetof(PixelFormatRec, pixelFormat) == 8);

// OpenFile: param1 points to the file reference (uint64_t), param2 this record.
struct OpenRec {
  uint8_t reserved0[8];
  int32_t fileType;          // 8
  const char16_t* filePath;  // 12
  uint64_t fileRefOut;       // 20
  uint8_t reserved28[8];
  Handle privateData;        // 36
  uint8_t reserved44[8];
  int32_t importerId;        // 52
};
static_assert(offsetof(OpenRec, fileType) == 8 && offsetof(OpenRec, filePath) == 12);
static_assert(offsetof(OpenRec, fileRefOut) == 20 && offsetof(OpenRec, privateData) == 36);
static_assert(offsetof(OpenRec, importerId) == 52);

// The file-access record (GetInfo, GetPrefs and CalcSize param1 or param2,
// TrimFile param1).
struct FileAccessRec {
  uint8_t reserved0[12];
  const char16_t* filePath;  // 12
  uint64_t fileRef;          // 20
};
static_assert(offsetof(FileAccessRec, filePath) == 12 && offsetof(FileAccessRec, fileRef) == 20);

// GetInfo: param2.
struct FileInfoRec {
  uint8_t hasVideo;          // 0
  uint8_t hasAudio;          // 1
  int32_t width;             // 2
  int32_t height;            // 6
  uint8_t reserved10[2];
  int16_t depth;             // 12
  int32_t subtype;           // 14
  uint8_t fieldType;         // 18
  uint8_t reserved19[3];
  uint8_t alphaType;         // 22
  uint8_t reserved23[8];
  uint8_t stillImage;        // 31
  uint8_t stillDuration;     // 32
  uint8_t reserved33[1];
  int32_t pixelAspectNum;    // 34
  int32_t pixelAspectDen;    // 38
  uint8_t reserved42[4];
  int32_t importerId;        // 46
  int32_t field50;           // 50
  int64_t field54;           // 54
  uint8_t reserved62[100];
  int32_t rateScale;         // 162
  int32_t rateSampleSize;    // 166
  int32_t videoDuration;     // 170
  int32_t audioChannels;     // 174
  float audioSampleRate;     // 178
  int32_t audioSampleType;   // 182
  int64_t audioDuration;     // 186
  int32_t accessModes;       // 194
  Handle privateData;        // 198
  uint8_t reserved206[8];
  uint8_t hasDataRate;       // 214
  uint8_t reserved215[5142];
  int32_t vrProjection;      // 5357
  int32_t vrStereoType;      // 5361
  int32_t vrHorizontalView;  // 5365
  int32_t vrVerticalView;    // 5369
};
static_assert(offsetof(FileInfoRec, hasVideo) == 0 && offsetof(FileInfoRec, hasAudio) == 1);
static_assert(offsetof(FileInfoRec, width) == 2 && offsetof(FileInfoRec, height) == 6);
static_assert(offsetof(FileInfoRec, depth) == 12 && offsetof(FileInfoRec, subtype) == 14);
static_assert(offsetof(FileInfoRec, fieldType) == 18 && offsetof(FileInfoRec, alphaType) == 22);
static_assert(offsetof(FileInfoRec, stillImage) == 31 && offsetof(FileInfoRec, stillDuration) == 32);
static_assert(offsetof(FileInfoRec, pixelAspectNum) == 34 && offsetof(FileInfoRec, pixelAspectDen) == 38);
static_assert(offsetof(FileInfoRec, importerId) == 46 && offsetof(FileInfoRec, field50) == 50);
static_assert(offsetof(FileInfoRec, field54) == 54 && offsetof(FileInfoRec, rateScale) == 162);
static_assert(offsetof(FileInfoRec, rateSampleSize) == 166 && offsetof(FileInfoRec, videoDuration) == 170);
static_assert(offsetof(FileInfoRec, audioChannels) == 174 && offsetof(FileInfoRec, audioSampleRate) == 178);
static_assert(offsetof(FileInfoRec, audioSampleType) == 182 && offsetof(FileInfoRec, audioDuration) == 186);
static_assert(offsetof(FileInfoRec, accessModes) == 194 && offsetof(FileInfoRec, privateData) == 198);
static_assert(offsetof(FileInfoRec, hasDataRate) == 214 && offsetof(FileInfoRec, vrProjection) == 5357);
static_assert(offsetof(FileInfoRec, vrStereoType) == 5361 && offsetof(FileInfoRec, vrHorizontalView) == 5365);
static_assert(offsetof(FileInfoRec, vrVerticalView) == 5369);

// GetSourceVideo: param2. formats is an array of formatCount requested
// formats in order of preference (null: any format will do); a size of
// 0 x 0 is the clip's own.
struct SourceVideoRec {
  Handle privateData;              // 0
  uint8_t reserved8[4];
  int64_t frameTime;               // 12, host ticks
  FrameFormat* formats;            // 20
  int32_t formatCount;             // 28
  uint8_t reserved32[4];
  FrameHandle* frameOut;           // 36
  const void* preferences;         // 44
  int32_t preferencesLength;       // 52
};
static_assert(offsetof(SourceVideoRec, privateData) == 0 && offsetof(SourceVideoRec, frameTime) == 12);
static_assert(offsetof(SourceVideoRec, formats) == 20 && offsetof(SourceVideoRec, formatCount) == 28);
static_assert(offsetof(SourceVideoRec, frameOut) == 36);
static_assert(offsetof(SourceVideoRec, preferences) == 44 && offsetof(SourceVideoRec, preferencesLength) == 52);

// ImportAudio: param2.
struct AudioRec {
  int64_t startPosition;  // 0, samples; negative: continue
  int32_t sampleCount;    // 8
  float** channels;       // 12
  Handle privateData;     // 20
};
static_assert(offsetof(AudioRec, startPosition) == 0 && offsetof(AudioRec, sampleCount) == 8);
static_assert(offsetof(AudioRec, channels) == 12 && offsetof(AudioRec, privateData) == 20);

// GetPrefs: param1 is a FileAccessRec, param2 this record.
struct PrefsRec {
  char* block;       // 0
  int32_t length;    // 8
};
static_assert(offsetof(PrefsRec, block) == 0 && offsetof(PrefsRec, length) == 8);

// AnalysisText: param2.
struct AnalysisRec {
  Handle privateData;   // 0
  uint8_t reserved8[8];
  int32_t bufferSize;   // 16
  char* buffer;         // 20
};
static_assert(offsetof(AnalysisRec, bufferSize) == 16 && offsetof(AnalysisRec, buffer) == 20);

// DataRateAnalysis: param2. Entries are two int32 each.
struct DataRateRec {
  Handle privateData;   // 0
  uint8_t reserved8[8];
  int32_t byteCount;    // 16
  char* buffer;         // 20
  int32_t baseline;     // 28
};
static_assert(offsetof(DataRateRec, byteCount) == 16 && offsetof(DataRateRec, buffer) == 20);
static_assert(offsetof(DataRateRec, baseline) == 28);

// The host's progress callback of a save or a trim, with its two answers as
// the SDK defines them: 0 asks the copy to stop, 1 (any answer but 0) lets
// it go on. A stopped copy leaves no file, makes no further call and answers
// kCopyCanceled.
using CopyProgressFn = int32_t (*)(int32_t done, int32_t total, void* userData);
inline constexpr int32_t kProgressAbort = 0;
inline constexpr int32_t kProgressContinue = 1;
// The answer of a copy the host stopped, for the save and the trim alike:
// the save's own failure code, which tells the host that the copy did not
// happen without naming another cause (a disk error, a file in use).
inline constexpr Result kCopyCanceled = Result::SaveFailed;

// SaveFile: param1.
struct SaveFileRec {
  uint8_t reserved0[16];
  const char16_t* sourcePath;  // 16
  const char16_t* destPath;    // 24
  uint8_t move;                // 32
  CopyProgressFn progress;     // 33
  void* progressData;          // 41
};
static_assert(offsetof(SaveFileRec, sourcePath) == 16 && offsetof(SaveFileRec, destPath) == 24);
static_assert(offsetof(SaveFileRec, move) == 32 && offsetof(SaveFileRec, progress) == 33);
static_assert(offsetof(SaveFileRec, progressData) == 41 && sizeof(SaveFileRec) == 49);

// DeleteFile: param1.
struct DeleteFileRec {
  uint8_t reserved0[4];
  const char16_t* path;  // 4
};
static_assert(offsetof(DeleteFileRec, path) == 4);

// CalcSize: param1 (param2 is a FileAccessRec).
struct CalcSizeRec {
  Handle privateData;     // 0
  uint8_t reserved8[12];
  int32_t duration;       // 20
  int64_t size;           // 24
  int32_t audioRateBase;  // 32
  int32_t videoScale;     // 36
};
static_assert(offsetof(CalcSizeRec, duration) == 20 && offsetof(CalcSizeRec, size) == 24);
static_assert(offsetof(CalcSizeRec, audioRateBase) == 32 && offsetof(CalcSizeRec, videoScale) == 36);

// TrimFile: param1 is a FileAccessRec (the source path), param2 this record.
struct CopyFileRec {
  Handle privateData;          // 0
  uint8_t reserved8[8];
  int32_t trimStart;           // 16
  int32_t duration;            // 20
  int32_t audio;               // 24
  int32_t video;               // 28
  const char16_t* destPath;    // 32
  int32_t audioRateBase;       // 40
  int32_t videoScale;          // 44
  CopyProgressFn progress;     // 48
  void* progressData;          // 56
};
static_assert(offsetof(CopyFileRec, trimStart) == 16 && offsetof(CopyFileRec, duration) == 20);
static_assert(offsetof(CopyFileRec, audio) == 24 && offsetof(CopyFileRec, video) == 28);
static_assert(offsetof(CopyFileRec, destPath) == 32 && offsetof(CopyFileRec, audioRateBase) == 40);
static_assert(offsetof(CopyFileRec, videoScale) == 44 && offsetof(CopyFileRec, progress) == 48);
static_assert(offsetof(CopyFileRec, progressData) == 56);

// PreferredFrameSize: param1.
struct FrameSizeRec {
  Handle privateData;     // 0
  uint8_t reserved8[12];
  int32_t index;          // 20
  int32_t width;          // 24
  int32_t height;         // 28
};
static_assert(offsetof(FrameSizeRec, index) == 20 && offsetof(FrameSizeRec, width) == 24);
static_assert(offsetof(FrameSizeRec, height) == 28);

// GetTimeInfo and SetTimeInfo: param2.
struct TimeInfoRec {
  Handle privateData;           // 0
  uint8_t reserved8[8];
  char recordedTimeCode[18];    // 16
  uint8_t reserved34[8];
  char alternateTimeCode[18];   // 42
  uint8_t reserved60[8];
  char recordedReelName[40];    // 68
  char alternateReelName[40];   // 108
  char logComment[256];         // 148
};
static_assert(offsetof(TimeInfoRec, recordedTimeCode) == 16 && offsetof(TimeInfoRec, alternateTimeCode) == 42);
static_assert(offsetof(TimeInfoRec, recordedReelName) == 68 && offsetof(TimeInfoRec, alternateReelName) == 108);
static_assert(offsetof(TimeInfoRec, logComment) == 148);

#pragma pack(pop)

}  // namespace importer_api
