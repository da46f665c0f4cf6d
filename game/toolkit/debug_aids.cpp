#include "game/toolkit/debug_aids.h"

#include "engine/base/profile.h"
#include "engine/core/scene_object.h"
#include "engine/core/time.h"
#include "engine/core/transform.h"
#include "engine/core/world.h"
#include "engine/render/camera.h"
#include "engine/render/polyline_renderer.h"

#include <cmath>
#include <string>

namespace game::Utils {

namespace {

engine::Vec3 Direction(const engine::Vec3& from, const engine::Vec3& to) {
  const engine::Vec3 d = to - from;
  const float length = glm::length(d);
  return length > 0.0f ? d / length : engine::Vec3(0.0f);
}

}  // namespace

FrameDelayTask FrameDelay() {
  // The product is taken in float, like the delta itself, and cut toward zero: a 0.02 s step
  // gives 20 ms (in double the float 0.02 would come to 19.99... and cut to 19).
  const float milliseconds = engine::Time::DeltaTime() * 1000.0f;
  FrameDelayTask task;
  task.milliseconds = static_cast<int>(milliseconds);
  task.deadline = engine::Time::UnscaledTimeSinceStart() + task.milliseconds / 1000.0;
  return task;
}

bool FrameDelayTask::IsCompleted() const {
  return engine::Time::UnscaledTimeSinceStart() + 1e-9 >= deadline;
}

std::vector<DebugSegment> DebugLineSegments(const engine::Vec3& p1, const engine::Vec3& p2,
                                            float width) {
  // A width that is not a number, or so large that its lines would not fit in memory, is a
  // caller's mistake: say so rather than convert it to an integer out of range. Widths of 0 or
  // less all draw nothing, so they need no conversion either.
  if (!std::isfinite(width) || width > static_cast<float>(kMaxDebugLineWidth)) {
    engine::Log::Error("[toolkit] DrawLine: width " + std::to_string(width) +
                       " must be a finite number up to " + std::to_string(kMaxDebugLineWidth));
    return {};
  }
  const int n = width <= 0.0f ? 0 : static_cast<int>(std::ceil(width));
  if (n == 1) return {DebugSegment{p1, p2}};
  engine::render::Camera* camera = engine::render::Camera::Main();
  if (camera == nullptr) {
    engine::Log::Error("There is no current camera!");
    return {};
  }
  if (n <= 0) return {};
  const engine::Vec3 d = Direction(p1, p2);
  const engine::Vec3 c = Direction(p1, camera->GetTransform().Position());
  const engine::Vec3 side = glm::cross(d, c);
  std::vector<DebugSegment> segments;
  segments.reserve(static_cast<size_t>(n));
  for (int k = 0; k < n; ++k) {
    const float f = static_cast<float>(k) / static_cast<float>(n - 1) - 0.5f;
    const engine::Vec3 offset = side * width * f;
    segments.push_back(DebugSegment{p1 + offset, p2 + offset});
  }
  return segments;
}

void DrawLine(const engine::Vec3& p1, const engine::Vec3& p2, float width) {
  // The segments, with the camera lookup and its error line, are worked out in every build; only
  // the drawing is a developer aid.
  const std::vector<DebugSegment> segments = DebugLineSegments(p1, p2, width);
  if (!engine::EngineRunning() || !engine::IsDeveloperProfile()) return;
  // Each segment is a thin polyline that lives for this frame only: it is drawn by this frame's
  // render and goes with the frame's deferred destroys.
  for (const DebugSegment& segment : segments) {
    engine::SceneObject* line = engine::CreateObject("Debug line");
    auto* polyline = line->AddComponent<engine::render::PolylineRenderer>();
    polyline->width = 0.02f;
    polyline->lit = false;
    polyline->color = engine::Color{1.0f, 1.0f, 1.0f, 1.0f};
    polyline->SetPoints({segment.from, segment.to});
    engine::Destroy(line);
  }
}

}  // namespace game::Utils
