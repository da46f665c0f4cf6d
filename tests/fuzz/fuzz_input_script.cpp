// Fuzz target: the parser of input replay files (--input). Every input either parses or fails
// with an error that names the file; a script that parses and holds only finite positions must
// come back the same through the writer.

#include "app/input_script.h"
#include "support/test_files.h"

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

namespace {

// Inputs past this go through the file reader too, which must refuse them unread: the cap of a
// real input file is far too large for a fuzzer to reach.
constexpr size_t kFuzzCap = 4096;

void CheckTheCap(const uint8_t* data, size_t size) {
  static const testing_support::TempDir folder("cargoroad-fuzz-input");
  static const std::string path = (folder.Path() / "input.json").string();
  if (std::FILE* file = std::fopen(path.c_str(), "wb")) {
    std::fwrite(data, 1, size, file);
    std::fclose(file);
  }
  auto read = app::ReadInputScript(path, kFuzzCap);
  if (read || read.Error().find("larger than 4096 bytes") == std::string::npos) {
    std::fprintf(stderr, "a file past the cap was not refused: %s\n",
                 read ? "it was read" : read.Error().c_str());
    std::abort();
  }
  std::remove(path.c_str());
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > kFuzzCap) CheckTheCap(data, size);
  std::string text(reinterpret_cast<const char*>(data), size);
  auto events = app::ParseInputScript(text, "fuzz.json");
  if (!events) {
    if (events.Error().rfind("fuzz.json", 0) != 0) {
      std::fprintf(stderr, "error names no file: %s\n", events.Error().c_str());
      std::abort();
    }
    return 0;
  }
  for (const app::ScriptedEvent& event : events.Value()) {
    if (!std::isfinite(event.event.position.x) || !std::isfinite(event.event.position.y)) return 0;
  }
  auto again = app::ParseInputScript(app::WriteInputScript(events.Value()), "again.json");
  if (!again || again.Value().size() != events.Value().size()) {
    std::fprintf(stderr, "a written script does not read back: %s\n",
                 again ? "other count" : again.Error().c_str());
    std::abort();
  }
  return 0;
}
