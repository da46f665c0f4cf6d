#pragma once

#include "engine/data/field_builder_fwd.h"

#include <array>
#include <cstdint>
#include <string_view>

namespace game {

/// An older analytics front that only writes a log line; nothing in the game calls it.
class AmplitudeWrapper {
 public:
  /// What a tracked event stands for.
  enum class TrackID : int32_t {
    GameStarted = 0,
    LevelBegins = 1,
    LevelCompleted = 2,
    LevelFailed = 3
  };

  /// Logs "TrackEvent: <b>{name of aId}</b> ({aValue})"; nothing is sent.
  static void Track(TrackID aId, int aValue);
};

}  // namespace game

namespace engine::data {

/// Names of the tracked events.
template <>
struct EnumNames<game::AmplitudeWrapper::TrackID> {
  static constexpr bool defined = true;
  static const std::array<std::string_view, 4>& Names() {
    static const std::array<std::string_view, 4> names = {"GameStarted", "LevelBegins",
                                                          "LevelCompleted", "LevelFailed"};
    return names;
  }
};

}  // namespace engine::data
