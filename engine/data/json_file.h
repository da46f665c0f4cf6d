#pragma once

#include "engine/core/result.h"

#include <nlohmann/json.hpp>

#include <string>

namespace engine::data {

/// Reads a whole text file; the error names the file.
Result<std::string> ReadTextFile(const std::string& path);
/// Parses JSON text; the error names label, the line and the column.
Result<nlohmann::json> ParseJson(const std::string& text, const std::string& label);

}  // namespace engine::data
