/*
 * Mirrors the storage status into a label and its background, comparing a revision number each
 * frame so that both are touched only after a change.
 */
#include "game/ui/storage_banner.h"

#include "engine/platform/storage_status.h"
#include "engine/ui/image.h"
#include "engine/ui/text_label.h"

namespace game {

void StorageBanner::DeclareFields(engine::data::FieldBuilder<StorageBanner>& f) {
  f.Field("_label", &StorageBanner::_label);
  f.Field("_background", &StorageBanner::_background);
}

void StorageBanner::Start() { Show(); }

void StorageBanner::Update() {
  if (!_started || engine::StorageStatus::Revision() != _revision) Show();
}

void StorageBanner::Show() {
  _started = true;
  // Read before the state: if the status moves between the two reads, the older number kept here
  // makes the next Update show it again.
  _revision = engine::StorageStatus::Revision();
  const engine::StorageStatus::State state = engine::StorageStatus::Current();
  _showing = state != engine::StorageStatus::State::Saving;
  if (engine::ui::TextLabel* label = _label.Get()) {
    label->SetText(engine::StorageStatus::Message(state));
    label->SetEnabled(_showing);
  }
  if (engine::ui::Image* background = _background.Get()) background->SetEnabled(_showing);
}

}  // namespace game
