#include "engine/base/assert.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <initializer_list>

namespace engine {

[[noreturn]] void AssertionFailed(const char* condition, const char* message, const char* file,
                                  int line) {
  // The place from the source folders on, not the build machine's full path.
  const char* shown = file;
  for (const char* root : {"engine/", "game/", "app/", "autopilot/", "tools/", "tests/"}) {
    if (const char* at = std::strstr(file, root)) {
      shown = at;
      break;
    }
  }
  std::fprintf(stderr, "fatal: invariant broken: %s (%s) at %s:%d\n", message, condition, shown,
               line);
  std::fflush(stderr);
  std::abort();
}

}  // namespace engine
