#include "game/flow/api/sound_cues.h"

#include <utility>

namespace game {

std::function<void(const char*)>& SoundCues::Player() {
  static std::function<void(const char*)> player;
  return player;
}

void SoundCues::Play(Cue cue) {
  // Copied: the player may replace itself while it plays.
  const auto player = Player();
  if (player) player(SoundName(cue));
}

const char* SoundCues::SoundName(Cue cue) {
  switch (cue) {
    case Cue::Crash:
      return "Jump";
    case Cue::Loss:
      return "Fail";
    case Cue::Win:
      return "Win";
    case Cue::Pickup:
      return "Success";
  }
  return "";
}

void SoundCues::SetPlayer(std::function<void(const char*)> player) { Player() = std::move(player); }

}  // namespace game
