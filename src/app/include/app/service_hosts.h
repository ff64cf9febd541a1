// The hosts of the maker's web pages that the program opens: the support
// site (help pages, the plug-in course page) and the home page. Each is a
// build setting (ATELIER_SUPPORT_HOST, ATELIER_WEBSITE_HOST; empty by
// default: not configured), overridden by the environment variable of its
// name. Host[:port] text, empty when none is configured.
#pragma once

#include <QString>

namespace atelier {

QString supportHost();
QString websiteHost();

}  // namespace atelier
