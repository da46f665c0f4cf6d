#pragma once

#include "engine/base/log.h"
#include "engine/core/routine.h"
#include "engine/core/time.h"
#include "engine/math/math.h"

#include <algorithm>
#include <array>
#include <sstream>
#include <string>
#include <vector>

namespace game::Utils {

/// An asynchronous delay of a stated number of real milliseconds, whatever the time scale: it is
/// complete once that much unscaled time has passed since it was made. Its completion is seen on
/// the main thread, by IsCompleted or by a timed routine that awaits it (which resumes in the
/// first frame at or after the deadline, also while the time scale is 0).
struct FrameDelayTask {
  /// The length of the delay.
  int milliseconds = 0;
  /// Unscaled time since start at which the delay is complete.
  double deadline = 0.0;
  /// True once the delay has passed.
  bool IsCompleted() const;
  /// Lets a routine co_await the rest of the delay.
  auto operator co_await() const {
    return engine::WaitForUnscaledSeconds(
        std::max(0.0, deadline - engine::Time::UnscaledTimeSinceStart()));
  }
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

/// Draws a thick debug line from p1 to p2 for the current frame: the segments of
/// DebugLineSegments, with its camera check and error lines in every build. The lines are drawn
/// in the developer profile only.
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
