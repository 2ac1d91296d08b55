// The program's embedded front end as the browser bridge serves it.
#pragma once

#include "host/headless/web_bridge.h"

namespace quenlow::host::headless {

// The embedded table with its page fallbacks and the page headers (the security policy
// included) that the window host sends too.
AssetSource embedded_assets();

}  // namespace quenlow::host::headless
