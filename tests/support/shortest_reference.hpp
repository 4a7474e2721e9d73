#pragma once
// The standard library's shortest text of a real, the reference the shortest conversion is held
// to by the unit test and by the exhaustive check alike.
#include <algorithm>
#include <charconv>
#include <cmath>
#include <string>

namespace testsupport {

// The library's shortest text; for a whole single that the library writes with its binary
// value's digits, its shortest digits (from the library's exponent form) and zeros.
template <class Real>
std::string LibraryShortest(Real v) {
  char text[64];
  std::string shortest(text, std::to_chars(text, text + sizeof text, v).ptr);
  if (sizeof(Real) != sizeof(float) || !std::isfinite(v) || std::fabs(v) <= 0x1p24f ||
      shortest.find('e') != std::string::npos)
    return shortest;
  const std::string scientific(
      text, std::to_chars(text, text + sizeof text, v, std::chars_format::scientific).ptr);
  const std::size_t e = scientific.find('e');
  std::string digits = scientific.substr(0, e);
  digits.erase(std::remove(digits.begin(), digits.end(), '.'), digits.end());
  const std::size_t sign = digits[0] == '-' ? 1 : 0;
  digits.resize(sign + 1 + std::stoul(scientific.substr(e + 2)), '0');
  return digits;
}

}  // namespace testsupport
