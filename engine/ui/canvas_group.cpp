/*
 * Folds the canvas groups on an object and its ancestors into one state. Of walks up to the root
 * first and applies With on the way back down.
 */
#include "engine/ui/canvas_group.h"

#include "engine/core/scene_object.h"
#include "engine/core/transform.h"
#include "engine/data/field_codec.h"

#include <algorithm>

namespace engine::ui {

void CanvasGroup::DeclareFields(data::FieldBuilder<CanvasGroup>& f) {
  f.Field("alpha", &CanvasGroup::_alpha)
      .Field("interactable", &CanvasGroup::_interactable)
      .Field("blocksRaycasts", &CanvasGroup::_blocksRaycasts);
}

GroupState GroupState::With(const SceneObject& object) const {
  GroupState state = *this;
  for (const CanvasGroup* group : object.GetComponents<CanvasGroup>()) {
    // A disabled group counts as absent.
    if (!group->IsActiveAndEnabled()) continue;
    // Clamped before multiplying, so an alpha of 2 cannot undo a parent's fade; nested alphas of
    // 0.5 give 0.25.
    state.alpha *= std::clamp(group->Alpha(), 0.0f, 1.0f);
    state.interactable = state.interactable && group->Interactable();
    state.blocksRaycasts = state.blocksRaycasts && group->BlocksRaycasts();
  }
  return state;
}

GroupState GroupState::Of(const SceneObject& object) {
  GroupState above;
  if (const Transform* parent = object.GetTransform().Parent()) {
    above = Of(parent->GetSceneObject());
  }
  return above.With(object);
}

}  // namespace engine::ui
