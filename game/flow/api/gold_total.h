#pragma once

#include <functional>
#include <optional>

namespace game {

/// The player's total of diamonds, as the interface reads it. The total lives in the data file
/// (its "gold" key); the game's flow, which owns that file, sets the reader at start-up. Main
/// thread only.
class GoldTotal {
 public:
  /// Never made: the total is static.
  GoldTotal() = delete;

  /// The stored total, or nullopt when there is no reader or the file cannot be read (the reader
  /// has said why in the log).
  static std::optional<int> Read();
  /// Sets who reads the total; an empty function leaves none.
  static void SetReader(std::function<std::optional<int>()> reader);

  /// total + diamonds, held at the top of the 32-bit range instead of wrapping; a negative count
  /// adds nothing.
  static int Added(int total, int diamonds);

 private:
  static std::function<std::optional<int>()>& Reader();
};

}  // namespace game
