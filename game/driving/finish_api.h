#pragma once

namespace engine {
class Transform;
}

namespace game {

/// The finish as the car sees it: the level objects' Finish implements it, so that the car can
/// hand its trunk over without the driving layer knowing the finish's own type.
class IFinish {
 public:
  virtual ~IFinish() = default;
  /// Brings the finish tube down over trunk and sucks the cargo out.
  virtual void CallFinishTube(engine::Transform& trunk) = 0;
};

}  // namespace game
