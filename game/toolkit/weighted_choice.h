#pragma once

#include "engine/base/random.h"

#include <cstdint>
#include <utility>
#include <vector>

namespace game {

/// One value with its relative chance of being drawn. Both are fixed at construction.
template <class T>
class ChancedPair {
 public:
  /// A pair of weight (0 or more; weights need not add up to anything) and value.
  ChancedPair(float weight, T value) : _weight(weight), _value(std::move(value)) {}

  /// The relative chance of this value.
  float Weight() const { return _weight; }
  /// The value returned when this pair is drawn.
  const T& Value() const { return _value; }

 private:
  float _weight;
  T _value;
};

namespace Utils {

/// Draws one value with a probability proportional to its weight: r is drawn from 0 to the total
/// weight (both ends included) and the first pair whose running sum reaches r wins, so a boundary
/// goes to the earlier pair. An empty list, or a walk that ends without a pick, gives T{}.
template <class T>
T GetRandomObject(const std::vector<ChancedPair<T>>& list) {
  // The total is added in the same order as the walk below, so that r equal to the total always
  // lands on a pair.
  float total = 0.0f;
  for (const ChancedPair<T>& pair : list) total += pair.Weight();
  const float r = engine::Random::Range(0.0f, total);
  float sum = 0.0f;
  for (const ChancedPair<T>& pair : list) {
    if (r <= sum + pair.Weight()) return pair.Value();
    sum += pair.Weight();
  }
  return T{};
}

/// Cuts number into pieces whose sizes are drawn by weight from chances, in the order drawn; the
/// last piece is cut down to what was left, so the pieces add up to number. A number below 1
/// gives no pieces. Throws std::invalid_argument when chances is empty or holds a value below 1,
/// since such a list could never use the number up.
std::vector<int32_t> DivideIntNumberToPieces(int32_t number,
                                             const std::vector<ChancedPair<int32_t>>& chances);

}  // namespace Utils
}  // namespace game
