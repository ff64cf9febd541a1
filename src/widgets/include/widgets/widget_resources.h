// The widgets' built-in pictures (":/dialog/...") and the icons of the
// buttons and badges (":/player/...", ":/panels/...", made by
// scripts/make-icons.py) live in resource files compiled into the static
// library; code that reads them calls this first, so
// the resources are registered whichever objects the program links.
#pragma once

namespace atelier {

void initWidgetResources();

}  // namespace atelier
