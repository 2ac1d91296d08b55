// Floats in their shortest round-trip form: "1.0", "0.1", "1e21", "1.5e-7".
#pragma once

#include <string>

namespace quenlow::json {

// Appends the shortest text that reads back as `value`, with ".0" on whole numbers in plain
// notation and a bare exponent ("1e21", "1e-7") beyond it. Not-finite values append "null".
void append_f64(std::string& out, double value);

// The same for a 32-bit float: its own shortest form (0.1f writes "0.1").
void append_f32(std::string& out, float value);

std::string format_f64(double value);

}  // namespace quenlow::json
