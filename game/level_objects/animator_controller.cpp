/*
 * Passes play and parameter requests on to the animator referenced by the scene field, turning an
 * Animations value into a state name on the way. Each call resolves the reference anew and returns
 * after the error line when it is empty.
 */
#include "game/level_objects/animator_controller.h"

#include "engine/data/component_registry.h"
#include "engine/data/field_codec.h"
#include "game/toolkit/enum_helpers.h"

#include "engine/base/log.h"
#include "engine/core/scene_object.h"

namespace game {

void AnimatorController::Play(Animations anim) {
  engine::Animator* animator = _anim.Get();
  if (animator == nullptr) {
    engine::Log::Error("[level_objects] AnimatorController on '" + GetSceneObject().Path() +
                       "': no animator to play '" + EnumName(anim) + "'");
    return;
  }
  // The enumerator's text is the state name, so a new Animations value also needs its entry in
  // EnumNames.
  animator->Play(EnumName(anim), 0);
}

void AnimatorController::SetInt(const std::string& name, int32_t value) {
  engine::Animator* animator = _anim.Get();
  if (animator == nullptr) {
    engine::Log::Error("[level_objects] AnimatorController on '" + GetSceneObject().Path() +
                       "': no animator to set '" + name + "'");
    return;
  }
  animator->SetInteger(name, value);
}

void AnimatorController::DeclareFields(engine::data::FieldBuilder<AnimatorController>& f) {
  f.Field("_anim", &AnimatorController::_anim);
}

}  // namespace game
