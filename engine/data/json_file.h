#pragma once

#include "engine/base/result.h"

#include <nlohmann/json.hpp>

#include <cstddef>
#include <string>

namespace engine::data {

/// Deepest nesting of lists and objects ParseJson accepts. Everything that walks a document
/// (copies, dumps, the scene builder) recurses per level, so a hostile file could otherwise run
/// the stack out.
inline constexpr int kMaxJsonDepth = 256;

/// The most a file read whole may hold: scenes, templates, images, fonts and sounds are far
/// below it; a file past it (or a device such as /dev/zero) is refused before it is held.
inline constexpr size_t kMaxFileBytes = size_t{64} << 20;
/// The most a small settings file (the analytics settings, the project settings) may hold.
inline constexpr size_t kMaxSettingsBytes = size_t{1} << 20;

/// Reads a whole file, at most maxBytes of it: a longer one is an error before more than
/// maxBytes are held. The error names the file.
Result<std::string> ReadTextFile(const std::string& path, size_t maxBytes = kMaxFileBytes);
/// Parses JSON text; any fault (bad syntax, a number beyond double range, nesting deeper than
/// kMaxJsonDepth) comes back as an error that names label, the line and the column.
Result<nlohmann::json> ParseJson(const std::string& text, const std::string& label);

}  // namespace engine::data
