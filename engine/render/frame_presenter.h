#pragma once

#include <cstdint>
#include <string>

#include "engine/render/screenshot.h"

namespace engine::render {

class GlContext;

/// The end of a frame: which frames are drawn at all (the first picture of a start, frames only
/// captured), the pixels kept for a capture or a screenshot, and the swap.
class FramePresenter {
 public:
  /// Keeps the pixels of this frame's end (before the swap) in LastCapture().
  void CaptureNextFrame() { _captureNext = true; }
  /// The pixels kept by CaptureNextFrame (empty before).
  const Screenshot& LastCapture() const { return _capture; }
  /// Writes a PNG at the end of the first frame at or after atSeconds of unscaled time.
  void ScheduleScreenshot(const std::string& path, double atSeconds);
  /// Whether a scheduled screenshot has not been written yet.
  bool ScreenshotPending() const { return !_screenshotPath.empty(); }
  /// Number of screenshots written.
  int ScreenshotsWritten() const { return _screenshotsWritten; }
  /// True draws only the frames whose pixels are read.
  void SetDrawOnlyCapturedFrames(bool only) { _drawOnlyCaptured = only; }
  /// False for a frame that is left undrawn (see RenderSystem::DrawsThisFrame).
  bool DrawsThisFrame() const;
  /// True for a frame held back before the first picture (see RenderSystem::HoldsFirstPicture).
  bool HoldsFirstPicture() const;
  /// True when the last frame ended was held back.
  bool HeldLastFrame() const { return _heldLastFrame; }
  /// False keeps frames off the screen (no swap).
  void SetPresent(bool present) { _present = present; }
  /// Takes a due capture or screenshot, then presents; returns false for a held frame, which
  /// neither reads nor presents anything.
  bool EndOfFrame(GlContext& context);

 private:
  bool ScreenshotDue() const;

  Screenshot _capture;
  bool _captureNext = false;
  std::string _screenshotPath;
  double _screenshotAt = 0.0;
  int _screenshotsWritten = 0;
  bool _present = true;
  bool _drawOnlyCaptured = false;
  /// Frames ended so far, other than held ones.
  uint64_t _framesEnded = 0;
  /// Frames held back at the start, waiting for a scene load.
  int _framesHeld = 0;
  bool _heldLastFrame = false;
  /// The frame whose hold was decided, and the decision: the same all through one frame, even
  /// if a load is asked for while it draws.
  mutable uint64_t _holdDecidedFor = UINT64_MAX;
  mutable bool _holdThisFrame = false;
};

}  // namespace engine::render
