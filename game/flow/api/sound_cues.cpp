/*
 * Maps each cue to a sound name and hands that name to one replaceable callback, which Play
 * fetches anew on every call. EndsTheRun works backwards from a name by comparing it with the
 * names of four cues, so SoundName stays the single source of the spelling.
 */
#include "game/flow/api/sound_cues.h"

#include <string>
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
    case Cue::Spill:
      return "Spill";
    case Cue::Tube:
      return "Tube";
    case Cue::Button:
      return "Click";
    case Cue::Fall:
      return "Fall";
  }
  // Reached only by a value outside the enumerators.
  return "";
}

bool SoundCues::EndsTheRun(const char* soundName) {
  // Null becomes the empty text, which equals none of the four names.
  const std::string name = soundName == nullptr ? "" : soundName;
  for (Cue cue : {Cue::Crash, Cue::Fall, Cue::Loss, Cue::Win}) {
    if (name == SoundName(cue)) return true;
  }
  return false;
}

void SoundCues::SetPlayer(std::function<void(const char*)> player) { Player() = std::move(player); }

}  // namespace game
