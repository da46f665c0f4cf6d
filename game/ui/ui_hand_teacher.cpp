#include "game/ui/ui_hand_teacher.h"

#include "engine/core/input.h"
#include "engine/core/transform.h"
#include "engine/core/world.h"
#include "engine/data/field_codec.h"
#include "engine/tween/tween.h"

namespace game {

void UiHandTeacher::Start() {
  const float x = GetTransform().LocalPosition().x;
  _swing = engine::Tween::MoveAxis(GetTransform(), 0, -x, kSwingDuration, true)
               .SetEase(engine::Ease::Linear)
               .SetLoops(-1, engine::LoopType::Yoyo);
}

void UiHandTeacher::Update() {
  if (!engine::Input::GetPointerDown()) return;
  // The swing stops now rather than at the end of the frame, so a press in the first frame
  // leaves the hand where it rests.
  _swing.Kill();
  engine::Destroy(&GetSceneObject());
}

void UiHandTeacher::DeclareFields(engine::data::FieldBuilder<UiHandTeacher>&) {}

}  // namespace game
