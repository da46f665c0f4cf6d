#include "game/toolkit/weighted_choice.h"

#include <stdexcept>
#include <string>

namespace game::Utils {

std::vector<int32_t> DivideIntNumberToPieces(int32_t number,
                                             const std::vector<ChancedPair<int32_t>>& chances) {
  // A draw below 1 would leave the number where it is (or raise it) and the loop would never end,
  // so such a list is refused before anything is drawn.
  if (chances.empty()) {
    throw std::invalid_argument("DivideIntNumberToPieces: the chances list is empty");
  }
  for (size_t i = 0; i < chances.size(); ++i) {
    if (chances[i].Value() < 1) {
      throw std::invalid_argument("DivideIntNumberToPieces: chances[" + std::to_string(i) +
                                  "] has the value " + std::to_string(chances[i].Value()) +
                                  ", below 1");
    }
  }
  std::vector<int32_t> pieces;
  while (number >= 1) {
    const int32_t piece = GetRandomObject(chances);
    pieces.push_back(number - piece >= 0 ? piece : number);
    number -= piece;
  }
  return pieces;
}

}  // namespace game::Utils
