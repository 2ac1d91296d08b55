// Random UUIDs of version 4.
#pragma once

#include <string>

namespace quenlow::uuid {

// A new random UUID v4 in the hyphenated lower-case form of 36 characters
// ("xxxxxxxx-xxxx-4xxx-Yxxx-xxxxxxxxxxxx", Y one of 8, 9, a, b). The 122 random bits come from
// the kernel's random source; any thread may call it. Throws std::system_error when the kernel
// gives no random bytes.
std::string new_v4();

}  // namespace quenlow::uuid
