// The widgets' built-in pictures (":/dialog/...") live in a resource file
// compiled into the static library; code that reads them calls this first, so
// the resources are registered whichever objects the program links.
#pragma once

namespace atelier {

void initWidgetResources();

}  // namespace atelier
