// The plug-in's only export: xImportEntry, the selector dispatch. Every
// selector has one row of the table: its handler and the code it answers
// when the handler fails in a way it could not report itself (an exception
// never reaches the host; memory that could not be had answers the SDK's
// memory error).
#include <array>
#include <new>
#include <cstdint>

#include "importer_host_api.h"
#include "selectors.h"

namespace corimport {
namespace {

using namespace importer_api;

int32_t AnswerOk(const SelectorCall&) { return Code(Result::Ok); }
int32_t AnswerInterfaceLevel(const SelectorCall&) { return Code(Result::InterfaceLevel); }

// Ties one selector to its handler and its fallback code. The failure code is used only when the
// handler throws something other than bad_alloc; codes the handler returns pass through unchanged.
struct Row {
  Selector selector;
  SelectorHandler handler;  // null: answered as unsupported
  Result failure;
};

// All handlers share one signature and cast the untyped parameters themselves, so a selector
// paired with the wrong handler still compiles. The check below counts rows but cannot see such a
// mix-up. Row order does not matter, as calls go through kIndex.
constexpr Row kRows[] = {
    {Selector::Init, Initialize, Result::InitFailed},
    {Selector::Shutdown, Shutdown, Result::Unsupported},
    {Selector::QuietFile, QuietFile, Result::OtherError},
    {Selector::CloseFile, CloseFile, Result::OtherError},
    {Selector::AnalysisText, AnalysisText, Result::OtherError},
    {Selector::DataRateAnalysis, DataRateAnalysis, Result::OtherError},
    {Selector::GetIndFormat, GetIndFormat, Result::IndexPastEnd},
    {Selector::Reserved23, AnswerOk, Result::Unsupported},
    {Selector::Reserved24, AnswerOk, Result::Unsupported},
    {Selector::ImportAudio, ImportAudio, Result::OtherError},
    {Selector::GetIndPixelFormat, GetIndPixelFormat, Result::IndexPastEnd},
    {Selector::InterfaceLevel, AnswerInterfaceLevel, Result::InterfaceLevel},
    {Selector::GetInfo, GetInfo, Result::FileRefused},
    {Selector::GetPrefs, GetPrefs, Result::Ok},
    {Selector::OpenFile, OpenFile, Result::FileRefused},
    {Selector::SaveFile, SaveFile, Result::SaveFailed},
    {Selector::DeleteFile, DeleteFile, Result::DeleteFailed},
    {Selector::CalcSize, CalcSize, Result::OtherError},
    {Selector::CheckTrim, CheckTrim, Result::CantTrim},
    {Selector::TrimFile, TrimFile, Result::DiskError},
    {Selector::PreferredFrameSize, PreferredFrameSize, Result::OtherError},
    {Selector::GetSourceVideo, GetSourceVideo, Result::OtherError},
    {Selector::GetTimeInfo, GetTimeInfo, Result::OtherError},
    {Selector::SetTimeInfo, SetTimeInfo, Result::OtherError},
};

// Every listed selector has exactly one row.
constexpr bool EveryListedSelectorHasARow() {
  // The macro expands the interface's selector list into plain numbers, so a selector added there
  // without a row here stops the build.
  constexpr int32_t kListed[] = {
#define IMPORTER_SELECTOR_VALUE(name, value) value,
      IMPORTER_SELECTORS(IMPORTER_SELECTOR_VALUE)
#undef IMPORTER_SELECTOR_VALUE
  };
  for (int32_t selector : kListed) {
    int rows = 0;
    for (const Row& row : kRows) rows += static_cast<int32_t>(row.selector) == selector ? 1 : 0;
    if (rows != 1) return false;
  }
  // With one row found for each listed selector, equal sizes rule out extra rows for unlisted
  // ones.
  return std::size(kListed) == std::size(kRows);
}
static_assert(EveryListedSelectorHasARow());

// Turns the rows into an array addressed by selector number, built at compile time. Numbers
// without a row stay null, and a row above kHighestSelector would not compile, since constant
// evaluation rejects the out-of-range write.
constexpr std::array<const Row*, kHighestSelector + 1> MakeIndex() {
  std::array<const Row*, kHighestSelector + 1> index{};
  for (const Row& row : kRows) index[static_cast<std::size_t>(row.selector)] = &row;
  return index;
}
constexpr std::array<const Row*, kHighestSelector + 1> kIndex = MakeIndex();

}  // namespace
}  // namespace corimport

extern "C" __attribute__((visibility("default"))) int32_t xImportEntry(int32_t selector,
                                                                       importer_api::StdParams* stdParams,
                                                                       void* param1, void* param2) {
  using namespace corimport;
  // Must come before the lookup: a negative selector cast to size_t would become a huge index.
  if (selector < 0 || selector > importer_api::kHighestSelector) return Code(importer_api::Result::Unsupported);
  const Row* row = kIndex[static_cast<std::size_t>(selector)];
  // Selector numbers may have gaps, so a number within range can still have no row.
  if (!row || !row->handler) return Code(importer_api::Result::Unsupported);
  try {
    return row->handler(SelectorCall{stdParams, param1, param2});
  } catch (const std::bad_alloc&) {
    // Caught ahead of the general case, so running out of memory gives this code whatever the
    // row's own failure code is.
    return Code(importer_api::Result::MemoryError);
  } catch (...) {
    return Code(row->failure);
  }
}
