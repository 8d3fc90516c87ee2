#pragma once
// Numbers as a written set holds them: the shortest decimal text that reads back as the same
// double, never in exponent form ("120", "0.25", "-63072000"); switches as "true" or "false".

#include <string>

namespace porterly::live {

std::string decimal_text(double value);
inline std::string bool_text(bool value) { return value ? "true" : "false"; }

}  // namespace porterly::live
