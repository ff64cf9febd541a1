/*
 * Builds exporter errors from a table that gives an error site its code, domain and default text.
 */
#include "exporter/ExporterErrors.h"

namespace cor {

namespace {

struct SiteRow {
  int32_t code;
  const char* domain;
  const char* desc;
};

#define COR_EXPORTER_ERROR_SITE_ROW(site, code, domain, desc) SiteRow{code, domain, desc},
constexpr SiteRow kSites[] = {COR_EXPORTER_ERROR_SITES(COR_EXPORTER_ERROR_SITE_ROW)};
#undef COR_EXPORTER_ERROR_SITE_ROW

// The enumerator's value is the row index, so the enum and the table must keep the same order.
const SiteRow& Row(ExporterErrorSite site) { return kSites[static_cast<int32_t>(site)]; }

}  // namespace

std::shared_ptr<Error> MakeExporterError(ExporterErrorSite site) {
  const SiteRow& row = Row(site);
  return MakeError(row.code, row.domain, row.desc);
}

std::shared_ptr<Error> MakeExporterError(ExporterErrorSite site, const std::string& desc) {
  const SiteRow& row = Row(site);
  return MakeError(row.code, row.domain, desc);
}

const char* ExporterErrorName(int32_t code) {
#define COR_EXPORTER_ERROR_CODE_CASE(name, value) \
  case value:                                     \
    return #name;
  // A value listed twice would not compile, so a code has one name. Callers must expect null for
  // an unlisted code.
  switch (code) { COR_EXPORTER_ERROR_CODES(COR_EXPORTER_ERROR_CODE_CASE) }
#undef COR_EXPORTER_ERROR_CODE_CASE
  return nullptr;
}

}  // namespace cor
