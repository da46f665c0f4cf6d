#pragma once

namespace engine {

/// Shapes of a tween's progress over time. The default of every tween is OutQuad.
enum class Ease {
  Linear,
  InQuad,
  OutQuad,
  InOutQuad,
  InSine,
  OutSine,
  InOutSine,
  InCubic,
  OutCubic,
  InOutCubic,
  InBack,
  OutBack,
  InOutBack,
  InElastic,
  OutElastic,
  InOutElastic,
  OutBounce,
};

namespace tween {
/// The eased progress for a linear progress t in 0..1 (t outside is clamped). Every ease gives 0
/// at 0 and 1 at 1; Back and Elastic overshoot in between.
float Evaluate(Ease ease, float t);
/// The name of an ease ("OutQuad").
const char* EaseName(Ease ease);
}  // namespace tween

}  // namespace engine
