#include "game/flow/api/level_tally.h"

#include <limits>

namespace game {

void LevelTally::BeginLevel() {
  _diamonds = 0;
  _cargoLoaded = 0;
  _cargoDelivered = -1;
  _progress = 0.0f;
  _speedShare = 0.0f;
}

void LevelTally::NoteSpeed(float share) { _speedShare = share > 0.0f ? share : 0.0f; }

void LevelTally::AddDiamond() {
  if (_diamonds < std::numeric_limits<int>::max()) ++_diamonds;
}

void LevelTally::NoteCargoInTrunk(int count) {
  if (count > _cargoLoaded) _cargoLoaded = count;
}

void LevelTally::SetCargoDelivered(int count) {
  _cargoDelivered = count < 0 ? 0 : count;
  // An item that fell in late still counts as loaded.
  NoteCargoInTrunk(_cargoDelivered);
}

void LevelTally::NoteProgress(float fraction) {
  // Written so that a NaN never gets past: every comparison with it is false.
  if (!(fraction > 0.0f)) return;
  if (fraction > 1.0f) fraction = 1.0f;
  if (fraction > _progress) _progress = fraction;
}

}  // namespace game
