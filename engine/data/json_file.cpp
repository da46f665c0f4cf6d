/*
 * Reads whole files into strings and parses JSON text, turning failures into Result messages that
 * point at the file, line and column.
 */
#include "engine/data/json_file.h"

#include <cerrno>
#include <cstring>
#include <fstream>
#include <sstream>

namespace engine::data {

Result<std::string> ReadTextFile(const std::string& path) {
  // Binary mode keeps line endings untranslated, so byte offsets in the string match the file.
  std::ifstream in(path, std::ios::binary);
  if (!in) {
    // SceneFiles::Build searches for the words "cannot open" to recognise a missing scene, so keep
    // them in step.
    return Result<std::string>::Failure(path + ": cannot open: " + std::strerror(errno));
  }
  std::ostringstream buffer;
  buffer << in.rdbuf();
  if (in.bad()) {
    return Result<std::string>::Failure(path + ": cannot read");
  }
  return buffer.str();
}

Result<nlohmann::json> ParseJson(const std::string& text, const std::string& label) {
  try {
    return nlohmann::json::parse(text);
  } catch (const nlohmann::json::parse_error& error) {
    size_t offset = error.byte > 0 ? error.byte - 1 : 0;
    size_t line = 1;
    size_t column = 1;
    for (size_t i = 0; i < offset && i < text.size(); ++i) {
      if (text[i] == '\n') {
        ++line;
        column = 1;
      } else {
        ++column;
      }
    }
    std::string what = error.what();
    // nlohmann prefixes its own location; keep the part after the last ": ".
    size_t cut = what.rfind(": ");
    std::string reason = cut == std::string::npos ? what : what.substr(cut + 2);
    return Result<nlohmann::json>::Failure(label + ":" + std::to_string(line) + ":" +
                                           std::to_string(column) + ": not valid JSON: " + reason);
  }
}

}  // namespace engine::data
