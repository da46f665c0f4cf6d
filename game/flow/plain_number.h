#pragma once

#include <string>

namespace game {

/// value as the shortest plain decimal text that reads back as the same float ("1", "1.0001",
/// "0.00002"), never in exponent form.
std::string PlainNumber(float value);

}  // namespace game
