#pragma once

/// Checks an internal invariant in every build, the tested one included (-DNDEBUG, which the
/// project's builds use, turns the standard assert off). A failure is a programmer error: it
/// prints the condition, the message and the place on stderr and stops the program.
#define CARGOROAD_ASSERT(condition, message) \
  ((condition) ? static_cast<void>(0)        \
               : ::engine::AssertionFailed(#condition, message, __FILE__, __LINE__))

namespace engine {

/// Reports a failed CARGOROAD_ASSERT and aborts; file is shown from its source folder on.
[[noreturn]] void AssertionFailed(const char* condition, const char* message, const char* file,
                                  int line);

}  // namespace engine
