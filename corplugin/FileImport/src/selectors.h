// The selector handlers that xImportEntry dispatches to.
#pragma once

#include <cstdint>
#include <string>

#include "importer_host_api.h"

namespace corimport {

struct SelectorCall {
  importer_api::StdParams* stdParams;
  void* param1;
  void* param2;
};

using SelectorHandler = int32_t (*)(const SelectorCall& call);

// process_selectors.cpp
int32_t Initialize(const SelectorCall& call);
int32_t Shutdown(const SelectorCall& call);
// file_selectors.cpp
int32_t QuietFile(const SelectorCall& call);
int32_t CloseFile(const SelectorCall& call);
int32_t SaveFile(const SelectorCall& call);
int32_t DeleteFile(const SelectorCall& call);
int32_t CheckTrim(const SelectorCall& call);
int32_t TrimFile(const SelectorCall& call);
int32_t CalcSize(const SelectorCall& call);
// clip_info_selectors.cpp
int32_t AnalysisText(const SelectorCall& call);
int32_t DataRateAnalysis(const SelectorCall& call);
int32_t PreferredFrameSize(const SelectorCall& call);
int32_t GetTimeInfo(const SelectorCall& call);
int32_t SetTimeInfo(const SelectorCall& call);

// clip_selectors.cpp
int32_t GetIndFormat(const SelectorCall& call);
int32_t GetIndPixelFormat(const SelectorCall& call);
int32_t OpenFile(const SelectorCall& call);
int32_t GetInfo(const SelectorCall& call);
int32_t GetSourceVideo(const SelectorCall& call);
int32_t ImportAudio(const SelectorCall& call);
// settings_selector.cpp
int32_t GetPrefs(const SelectorCall& call);

// A host's UTF-16 path as UTF-8 ("" for null).
std::string Utf8Path(const char16_t* path);
// The clip path of a host path: UTF-8, without a leading "\\?\".
std::string ClipPathFromHost(const char16_t* hostPath);

}  // namespace corimport
