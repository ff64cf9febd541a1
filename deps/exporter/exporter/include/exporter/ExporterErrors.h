// The numbered error codes of the export pipeline and every place that raises
// one, each with its domain and description, written once as tables.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "av_toolbox/error.h"

namespace cor {

// X(name, code)
#define COR_EXPORTER_ERROR_CODES(X) \
  X(kErrNoTrack, 222)               \
  X(kErrConfigureRender, 224)       \
  X(kErrComponentUnit, 225)         \
  X(kErrRenderSample, 226)          \
  X(kErrInvalidClipType, 229)       \
  X(kErrCutsceneWrite, 230)         \
  X(kErrCutsceneRead, 231)          \
  X(kErrEnhancementQueue, 232)      \
  X(kErrRenderMissing, 233)         \
  X(kErrDamagedVideo, 235)         \
  X(kErrUndecodableSound, 236)

// Turns one row of the code table into one enumerator, so X(kErrNoTrack, 222) becomes "kErrNoTrack
// = 222,". The comma left after the last row is legal in an enum. This helper is undefined right
// after its single use, while the table macro stays defined so that other code can expand the same
// rows in another form.
#define COR_EXPORTER_ERROR_CODE_ENUMERATOR(name, code) name = code,
// Unscoped with a fixed int32_t base, so a code converts implicitly where a plain int32_t is
// wanted, as in ExporterErrorName. Each number is spelled out in its row, so reordering rows
// changes no value. The numbering has gaps (223 and 234, for example), so a range check cannot
// stand in for a table lookup.
enum ExporterErrorCode : int32_t { COR_EXPORTER_ERROR_CODES(COR_EXPORTER_ERROR_CODE_ENUMERATOR) };
#undef COR_EXPORTER_ERROR_CODE_ENUMERATOR

// Domains of the pipeline's own records.
inline constexpr const char* kExporterErrorDomain = "com.corvana.exporter";
// Not the same text as the "renderExporter" that three cutscene conversion rows spell out, so a
// case-sensitive match keeps them apart. ResolveRenderOutputTiming also reports under this domain
// with code -1, which has no row in the code table.
inline constexpr const char* kRenderExporterDomain = "RenderExporter";
// The three rows with this domain all carry code 225, so only the description tells which kind of
// unit update failed.
inline constexpr const char* kRenderComponentDomain = "RenderComponent";
// Used with both 230 and 231: here the code, not the domain, separates a failed cache write from a
// failed read.
inline constexpr const char* kCutsceneCacheDomain = "CutsceneCache";
// Also covers the undecodable sound record (236), so a sound failure does not necessarily carry
// the audio reader's domain.
inline constexpr const char* kSingleVideoReaderDomain = "SingleVideoReader";
// Shares code 222 with the missing video track record; the domain has to be read with the code to
// know which track is absent.
inline constexpr const char* kAudioReaderDomain = "AudioReader";
// Code 224 is raised under this domain and under kRenderExporterDomain, so the pair tells the two
// configuration failures apart.
inline constexpr const char* kSequenceExportDomain = "sequence export";
// Failures of an image algorithm, passed through with the algorithm's own code.
inline constexpr const char* kVisionErrorDomain = "rir.aError";

// X(site, code, domain, description): the fixed records. Sites whose text
// comes from elsewhere (an encoder's or decoder's own message) take it through
// MakeExporterError(site, text).
#define COR_EXPORTER_ERROR_SITES(X)                                                        \
  X(NoVideoTrack, kErrNoTrack, kSingleVideoReaderDomain, "no video tracks")                \
  X(DamagedVideo, kErrDamagedVideo, kSingleVideoReaderDomain, "")                          \
  X(UndecodableSound, kErrUndecodableSound, kSingleVideoReaderDomain, "")                  \
  X(NoAudioTrack, kErrNoTrack, kAudioReaderDomain, "no audio tracks")                      \
  X(ConfigureRender, kErrConfigureRender, kRenderExporterDomain,                           \
    "configuration render failed!")                                                        \
  X(SequenceConfigureRender, kErrConfigureRender, kSequenceExportDomain,                   \
    "configuration render")                                                                \
  X(UpdateDiscardUnit, kErrComponentUnit, kRenderComponentDomain, "update discard unit")   \
  X(UpdateUnit, kErrComponentUnit, kRenderComponentDomain, "update unit")                  \
  X(UpdateImageUnit, kErrComponentUnit, kRenderComponentDomain, "update image unit")       \
  X(SequenceRenderSample, kErrRenderSample, kSequenceExportDomain, "render mediaSample")   \
  X(InvalidClipType, kErrInvalidClipType, kRenderExporterDomain, "invalid clip type!")     \
  X(CutsceneEncode, kErrCutsceneWrite, kCutsceneCacheDomain, "")                           \
  X(CutsceneToYuvFrame, kErrCutsceneWrite, "renderExporter",                               \
    "videotool_box to yuv frame error")                                                    \
  X(CutsceneToYuvInputNull, kErrCutsceneWrite, "renderExporter",                           \
    "videotool_box to yuv input is null")                                                  \
  X(CutsceneReadFile, kErrCutsceneRead, kCutsceneCacheDomain, "read file to vector error") \
  X(CutsceneDecode, kErrCutsceneRead, kCutsceneCacheDomain, "")                            \
  X(CutsceneDamagedFile, kErrCutsceneRead, kCutsceneCacheDomain, "damaged cache file")      \
  X(CutsceneFrameWithoutUnit, kErrCutsceneRead, kCutsceneCacheDomain,                       \
    "decoded frame without a cached unit")                                                 \
  X(CutsceneFromYuvFrame, kErrCutsceneRead, "renderExporter",                              \
    "yuv to videotool_box frame error")                                                    \
  X(DenoiseQueue, kErrEnhancementQueue, "export denoise", "frame queue error")             \
  X(SuperNightQueue, kErrEnhancementQueue, "export superNight", "frame queue error")       \
  X(UnderwaterQueue, kErrEnhancementQueue, "export UnderwaterCorrection2",                 \
    "frame queue error")                                                                   \
  X(CartoonQueue, kErrEnhancementQueue, "export cartoon", "frame queue error")             \
  X(DenoiseMapping, kErrEnhancementQueue, "export denoise", "frame mapping failed")         \
  X(SuperNightMapping, kErrEnhancementQueue, "export superNight", "frame mapping failed")   \
  X(CartoonMapping, kErrEnhancementQueue, "export cartoon", "frame mapping failed")         \
  X(UnderwaterMapping, kErrEnhancementQueue, "export UnderwaterCorrection2",               \
    "frame mapping failed")                                                                \
  X(RenderMissing, kErrRenderMissing, kExporterErrorDomain, "render is null!")

// Takes all four columns because each row passes four, but keeps only the site name. The code,
// domain and description are dropped in this expansion.
#define COR_EXPORTER_ERROR_SITE_ENUMERATOR(site, code, domain, desc) site,
// Sites count up from 0 in row order: NoVideoTrack is 0, DamagedVideo 1, UndecodableSound 2.
// Inserting or moving a row renumbers those after it, so the value is no stable identifier; the
// code is. Several sites may share a code. Being scoped, a site does not convert to int32_t, so
// passing one to ExporterErrorName by mistake fails to compile.
enum class ExporterErrorSite : int32_t { COR_EXPORTER_ERROR_SITES(COR_EXPORTER_ERROR_SITE_ENUMERATOR) };
#undef COR_EXPORTER_ERROR_SITE_ENUMERATOR

// A new record of the site with its table description.
std::shared_ptr<Error> MakeExporterError(ExporterErrorSite site);
// The same with a description given by the caller (an encoder's message).
std::shared_ptr<Error> MakeExporterError(ExporterErrorSite site, const std::string& desc);

// "kErrNoTrack" for 222; nullptr for a code outside the table.
const char* ExporterErrorName(int32_t code);

}  // namespace cor
