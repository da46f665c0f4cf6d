/*
 * Reads a total through a replaceable callback kept in one function-local static, and adds to a
 * total without overflow.
 */
#include "game/flow/api/gold_total.h"

#include <limits>
#include <utility>

namespace game {

std::function<std::optional<int>()>& GoldTotal::Reader() {
  static std::function<std::optional<int>()> reader;
  return reader;
}

std::optional<int> GoldTotal::Read() {
  // A copy, so the running reader stays alive even if SetReader replaces it meanwhile.
  const auto reader = Reader();
  if (!reader) return std::nullopt;
  return reader();
}

void GoldTotal::SetReader(std::function<std::optional<int>()> reader) {
  Reader() = std::move(reader);
}

int GoldTotal::Added(int total, int diamonds) {
  if (diamonds <= 0) return total;
  // Compares by subtraction because the sum itself could overflow.
  if (total > std::numeric_limits<int>::max() - diamonds) return std::numeric_limits<int>::max();
  return total + diamonds;
}

}  // namespace game
