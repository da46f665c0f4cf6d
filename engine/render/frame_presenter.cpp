#include "engine/render/frame_presenter.h"

#include "engine/base/log.h"
#include "engine/core/engine.h"
#include "engine/core/time.h"
#include "engine/core/trace.h"
#include "engine/render/gl.h"
#include "engine/render/gl_context.h"

namespace engine::render {

void FramePresenter::ScheduleScreenshot(const std::string& path, double atSeconds) {
  _screenshotPath = path;
  _screenshotAt = atSeconds;
}

bool FramePresenter::HoldsFirstPicture() const {
  // Enough for a chain of loads at the start (the main scene, then its level); a game that asks
  // for loads frame after frame is shown anyway.
  constexpr int kMaxHeldFrames = 5;
  const uint64_t frame = Time::FrameCount();
  if (_holdDecidedFor != frame) {
    _holdDecidedFor = frame;
    const Engine* engine = Engine::TryCurrent();
    _holdThisFrame = _framesEnded == 0 && _framesHeld < kMaxHeldFrames && engine != nullptr &&
                     engine->LoadsPending() && !_captureNext && !ScreenshotDue();
  }
  return _holdThisFrame;
}

bool FramePresenter::DrawsThisFrame() const {
  if (HoldsFirstPicture()) return false;
  return !_drawOnlyCaptured || _captureNext || ScreenshotDue();
}

bool FramePresenter::ScreenshotDue() const {
  return !_screenshotPath.empty() && Time::UnscaledTimeSinceStart() + 1e-9 >= _screenshotAt;
}

bool FramePresenter::EndOfFrame(GlContext& context) {
  _heldLastFrame = HoldsFirstPicture();
  if (_heldLastFrame) {
    // Nothing was drawn: the window keeps showing nothing rather than a frame without scenes.
    ++_framesHeld;
    return false;
  }
  context.MakeCurrent();
  const bool screenshotDue = ScreenshotDue();
  if (_captureNext || screenshotDue) {
    _capture.width = context.DrawableWidth();
    _capture.height = context.DrawableHeight();
    _capture.rgba = context.ReadPixelsRGBA();
    _captureNext = false;
  }
  if (screenshotDue) {
    Result<bool> written = _capture.WritePng(_screenshotPath);
    if (written) {
      ++_screenshotsWritten;
      Trace::Fields fields;
      fields["path"] = _screenshotPath;
      fields["width"] = _capture.width;
      fields["height"] = _capture.height;
      Trace::Record("screenshot", fields);
      Log::Info("[render] screenshot written to " + _screenshotPath + " (" +
                std::to_string(_capture.width) + "x" + std::to_string(_capture.height) + ")");
    } else {
      Log::Error(written.Error());
    }
    _screenshotPath.clear();
  }
  ++_framesEnded;
  if (_present) {
    context.Swap();
  } else {
    // The swap is what hands a frame's commands to the driver. Without it Mesa holds every
    // frame's commands and the buffer data they read, without end (gigabytes in a long run).
    glFlush();
  }
  return true;
}

}  // namespace engine::render
