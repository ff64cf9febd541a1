#include "app/service_hosts.h"

#include "models/network_manager.h"

#ifndef ATELIER_SUPPORT_HOST
#define ATELIER_SUPPORT_HOST ""
#endif
#ifndef ATELIER_WEBSITE_HOST
#define ATELIER_WEBSITE_HOST ""
#endif

namespace atelier {

QString supportHost() { return NetworkManager::configuredHost("ATELIER_SUPPORT_HOST", ATELIER_SUPPORT_HOST); }
QString websiteHost() { return NetworkManager::configuredHost("ATELIER_WEBSITE_HOST", ATELIER_WEBSITE_HOST); }

}  // namespace atelier
