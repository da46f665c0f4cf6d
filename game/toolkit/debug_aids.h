#pragma once

#include "engine/core/log.h"
#include "engine/core/routine.h"
#include "engine/math/math.h"

#include <array>
#include <sstream>
#include <string>
#include <vector>

namespace game::Utils {

/// A wait of one frame's length, in whole milliseconds of the current frame delta (cut toward
/// zero). Awaited inside a timed routine, it resumes once that much scaled game time has passed.
struct FrameDelayTask {
  /// The length of the wait.
  int milliseconds = 0;
  /// Lets a routine co_await the delay.
  auto operator co_await() const { return engine::WaitForSeconds(milliseconds / 1000.0); }
};

/// The delay of one frame's length: Time::DeltaTime() * 1000, cut to whole milliseconds.
FrameDelayTask FrameDelay();

/// One segment of a debug line.
struct DebugSegment {
  /// Start point in world space.
  engine::Vec3 from{0.0f};
  /// End point in world space.
  engine::Vec3 to{0.0f};
};

/// The widest debug line DebugLineSegments accepts (one segment per unit of width).
constexpr int kMaxDebugLineWidth = 256;

/// The parallel segments that DrawLine draws for a line p1 to p2 of width: one segment for a width
/// above 0 up to 1; for a wider line, ceil(width) segments spread across width along the side
/// direction seen from the main camera (an error line "There is no current camera!" and no segment
/// when there is none); none for a width of 0 or less. A width that is not finite or is above
/// kMaxDebugLineWidth gives an error line and no segment.
std::vector<DebugSegment> DebugLineSegments(const engine::Vec3& p1, const engine::Vec3& p2,
                                            float width);

/// Draws a thick debug line from p1 to p2 for the current frame. Debug lines exist in debug builds
/// only: release builds compute nothing and draw nothing.
void DrawLine(const engine::Vec3& p1, const engine::Vec3& p2, float width);

/// The text form of one item, as PrintList writes it.
template <class T>
std::string ItemText(const T& item) {
  std::ostringstream out;
  out << item;
  return out.str();
}

/// Logs the items of list in one line, joined by separator; an empty list logs "LIST IS EMPTY!".
template <class T>
void PrintList(const std::vector<T>& list, const std::string& separator) {
  if (list.empty()) {
    engine::Log::Info("LIST IS EMPTY!");
    return;
  }
  std::string line;
  for (size_t i = 0; i < list.size(); ++i) {
    if (i > 0) line += separator;
    line += ItemText(list[i]);
  }
  engine::Log::Info(line);
}

/// Copies the array's items into a list, in order, and prints it as PrintList does.
template <class T, size_t N>
void PrintArray(const T (&array)[N], const std::string& separator) {
  PrintList(std::vector<T>(array, array + N), separator);
}

/// Prints a fixed-size array as PrintList does.
template <class T, size_t N>
void PrintArray(const std::array<T, N>& array, const std::string& separator) {
  PrintList(std::vector<T>(array.begin(), array.end()), separator);
}

}  // namespace game::Utils
