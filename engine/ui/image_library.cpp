/*
 * Turns picture files into RGBA pixels and keeps the result for as long as the library lives. Load
 * looks first among the decoded pictures, then among the remembered failures, and only then checks
 * the path, reads the file and passes its bytes to Decode. Either outcome is stored under the path
 * as given, so a file that failed is not tried again by the same library.
 */
#include "engine/ui/image_library.h"

#include "engine/data/json_file.h"

#define STB_IMAGE_STATIC
#define STB_IMAGE_IMPLEMENTATION
#if defined(__GNUC__)
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wunused-function"
#pragma GCC diagnostic ignored "-Wsign-compare"
#pragma GCC diagnostic ignored "-Wmissing-field-initializers"
#pragma GCC diagnostic ignored "-Wshadow"
#pragma GCC diagnostic ignored "-Wunused-but-set-variable"
#endif
#include <stb_image.h>
#if defined(__GNUC__)
#pragma GCC diagnostic pop
#endif

#include <fstream>
#include <iterator>

namespace engine::ui {

Result<ImageData> ImageLibrary::Decode(const std::vector<uint8_t>& bytes,
                                       const std::string& label) {
  // stb_image takes the length as an int, so a larger buffer has to be turned away before the
  // cast.
  if (bytes.empty() || bytes.size() > static_cast<size_t>(INT32_MAX)) {
    return Result<ImageData>::Failure("[ui] the picture " + label + " is empty or too large");
  }
  int width = 0;
  int height = 0;
  int channels = 0;
  // The final 4 asks for RGBA whatever the file holds: a 10 x 10 grey picture still gives 400
  // bytes, while channels receives the file's own count.
  stbi_uc* pixels = stbi_load_from_memory(bytes.data(), static_cast<int>(bytes.size()), &width,
                                          &height, &channels, 4);
  if (pixels == nullptr) {
    return Result<ImageData>::Failure("[ui] cannot decode the picture " + label + ": " +
                                      stbi_failure_reason());
  }
  ImageData image;
  image.width = width;
  image.height = height;
  image.pixels.assign(pixels,
                      pixels + static_cast<size_t>(width) * static_cast<size_t>(height) * 4);
  stbi_image_free(pixels);
  return image;
}

Result<const ImageData*> ImageLibrary::Load(const std::string& path) {
  using R = Result<const ImageData*>;
  if (auto found = _images.find(path); found != _images.end()) return R(found->second.get());
  if (auto failed = _failures.find(path); failed != _failures.end()) {
    return R::Failure(failed->second);
  }
  auto fail = [&](const std::string& message) {
    _failures[path] = message;
    return R::Failure(message);
  };
  // The search matches two dots anywhere, so a name like a..b.png is refused too.
  if (path.empty() || path.front() == '/' || path.find("..") != std::string::npos) {
    return fail("[ui] the picture path \"" + path +
                "\" must be relative to the assets folder and stay inside it");
  }
  std::string file = _assetsDir + "/" + path;
  Result<std::string> read = data::ReadTextFile(file);
  // The reader's error names the file and the fault (missing, unreadable, past its cap).
  if (!read) return fail("[ui] cannot read the picture " + read.Error());
  std::vector<uint8_t> bytes(read.Value().begin(), read.Value().end());
  auto decoded = Decode(bytes, file);
  if (!decoded) return fail(decoded.Error());
  auto image = std::make_unique<ImageData>(std::move(decoded.Value()));
  image->path = path;
  // Taken before the move empties image; the map's unique_ptr keeps this address valid as more
  // pictures are added.
  const ImageData* result = image.get();
  _images[path] = std::move(image);
  return R(result);
}

}  // namespace engine::ui
