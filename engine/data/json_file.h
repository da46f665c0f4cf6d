#pragma once

#include "engine/core/result.h"

#include <nlohmann/json.hpp>

#include <string>

namespace engine::data {

/// Deepest nesting of lists and objects ParseJson accepts. Everything that walks a document
/// (copies, dumps, the scene builder) recurses per level, so a hostile file could otherwise run
/// the stack out.
inline constexpr int kMaxJsonDepth = 256;

/// Reads a whole text file; the error names the file.
Result<std::string> ReadTextFile(const std::string& path);
/// Parses JSON text; any fault (bad syntax, a number beyond double range, nesting deeper than
/// kMaxJsonDepth) comes back as an error that names label, the line and the column.
Result<nlohmann::json> ParseJson(const std::string& text, const std::string& label);

}  // namespace engine::data
