// The page document as the browser bridge serves it: the same document with the bridge shim
// loaded by a classic script ahead of the page's own scripts.
#pragma once

#include <string>
#include <string_view>

namespace quenlow::host::headless {

// Where the shim is served; a file of the bridge's own origin, so `script-src 'self'` admits it.
inline constexpr std::string_view kShimPath = "/__quenlow/bridge.js";
// The deliverable frame's one address (see host/assets/deliverable_frame.h); every other path
// under "/__quenlow/" answers 404.
inline constexpr std::string_view kDeliverablePath = "/__quenlow/deliverable";

// `html` with `<script src="/__quenlow/bridge.js"></script>` before its first <script> element,
// else before </head>, else at its start. Tag names match in any letter case.
std::string inject_shim(std::string_view html);

}  // namespace quenlow::host::headless
