#pragma once

#include "engine/base/result.h"
#include "engine/ui/font_face.h"

#include <memory>
#include <string>

namespace engine::ui {

/// The platform's font rasteriser: FreeType on the desktop (font_freetype.cpp), stb_truetype in
/// the browser (web/font_stb.cpp), chosen by the build. It opens faces from font files.
class FontRasterizer {
 public:
  virtual ~FontRasterizer() = default;

  /// Starts this build's rasteriser; the message says why it could not.
  static Result<std::unique_ptr<FontRasterizer>> Create();

  /// Opens the face in the font file at path; the message names the file and the reason.
  virtual Result<std::unique_ptr<FontFace>> OpenFace(const std::string& path) = 0;
};

}  // namespace engine::ui
