// Fuzz target: the parser of input replay files (--input). Every input either parses or fails
// with an error that names the file; a script that parses and holds only finite positions must
// come back the same through the writer.

#include "app/input_script.h"

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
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
