#pragma once

#include "engine/core/component.h"
#include "engine/core/object.h"
#include "engine/core/scene_object.h"
#include "engine/core/transform.h"
#include "engine/math/math.h"

namespace game {

/// Base of everything that can be picked up: before its first frame it finds the object tagged
/// "VFXcollector", under which every pick-up effect is placed.
class PickUpable : public engine::Component {
 public:
  /// Makes a copy of vfxPickUp at VfxPosition with no rotation under the effect parent (keeping
  /// its world position), then destroys item when needToDestroyPickUpItem is set. Without a
  /// template nothing is copied; without an effect parent the copy stays a scene root.
  virtual void PickUp(engine::SceneObject& item, const engine::SceneObject* vfxPickUp,
                      const engine::Vec3& VfxPosition, bool needToDestroyPickUpItem);

  /// Looks up the effect parent by the tag "VFXcollector" (an error line when none exists).
  void Start() override;

  /// The parent of pick-up effects, or none.
  engine::Transform* ParentForVfx() const { return _parentForVfx.Get(); }

 protected:
  PickUpable() = default;

  engine::Ref<engine::Transform> _parentForVfx;
};

}  // namespace game
