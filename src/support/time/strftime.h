// strftime into a std::string.
#pragma once

#include <ctime>
#include <string>

namespace quenlow::timefmt {

// `fields` written by strftime's `pattern`.
std::string format_fields(const std::tm& fields, const char* pattern);

}  // namespace quenlow::timefmt
