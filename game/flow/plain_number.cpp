#include "game/flow/plain_number.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>

namespace game {

std::string PlainNumber(float value) {
  if (std::isnan(value)) return "NaN";
  if (std::isinf(value)) return value < 0 ? "-Infinity" : "Infinity";
  char buffer[128];
  // The fewest fraction digits that give the same float back; 45 digits reach the smallest
  // subnormal, so the loop always ends with an exact text.
  for (int digits = 0; digits <= 45; ++digits) {
    std::snprintf(buffer, sizeof(buffer), "%.*f", digits, static_cast<double>(value));
    if (std::strtof(buffer, nullptr) == value) break;
  }
  std::string text(buffer);
  if (text == "-0") text = "0";
  return text;
}

}  // namespace game
