#pragma once

#include "engine/base/result.h"

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace engine::ui {

/// A decoded picture: RGBA bytes, top row first.
struct ImageData {
  /// Size in pixels and the RGBA bytes.
  int width = 0;
  int height = 0;
  std::vector<uint8_t> pixels;
  /// The file it came from, relative to the assets folder.
  std::string path;
};

/// Pictures for images, decoded once per file (PNG, JPEG, ...). Paths are relative to the assets
/// folder and may not leave it.
class ImageLibrary {
 public:
  /// Reads pictures from assetsDir.
  explicit ImageLibrary(std::string assetsDir) : _assetsDir(std::move(assetsDir)) {}

  /// The picture at path; the message names the file and the reason. A failure is remembered,
  /// so a broken file is reported once, not every frame.
  Result<const ImageData*> Load(const std::string& path);
  /// Decodes picture bytes; label names them in the message.
  static Result<ImageData> Decode(const std::vector<uint8_t>& bytes, const std::string& label);

 private:
  std::string _assetsDir;
  std::map<std::string, std::unique_ptr<ImageData>> _images;
  std::map<std::string, std::string> _failures;
};

}  // namespace engine::ui
