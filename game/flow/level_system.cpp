/*
 * Picks the scene name for the stored level. The level number becomes a zero-based index, the
 * index selects a group by its range, and the group yields a name either by position in its list
 * or by a weighted draw. Draws change the weights in place, so earlier picks influence later ones
 * until Start sets them all to 1 again. A lookup that finds no entry logs an error and returns the
 * fallback scene, so callers get a name in those cases too.
 */
#include "game/flow/level_system.h"

#include "engine/base/log.h"
#include "engine/base/random.h"
#include "engine/data/field_codec.h"
#include "game/flow/api/prefs_wrapper.h"
#include "game/flow/plain_number.h"

#include <string>

namespace engine::data {

// A group's level list is shared by every copy of the group; a file gives each group a list of
// its own.
template <class T>
struct FieldCodec<std::shared_ptr<T>> {
  static bool Read(const Json& v, std::shared_ptr<T>& out, ReadContext& ctx) {
    auto fresh = std::make_shared<T>();
    // Reads into a new object first, so a failed read leaves the old pointer and its list
    // untouched.
    if (!FieldCodec<T>::Read(v, *fresh, ctx)) return false;
    out = std::move(fresh);
    return true;
  }
  static void Remap(std::shared_ptr<T>& value, const RefRemap& remap) {
    // Remaps the pointed-to list itself, so every group sharing it sees the result; a null pointer
    // has nothing to remap.
    if (value) FieldCodec<T>::Remap(*value, remap);
  }
};

}  // namespace engine::data

namespace game {

namespace {

std::string GroupText(int groupIndex, const LevelSystem::GroupItem& group) {
  return "group " + std::to_string(groupIndex) + " (level indices " +
         std::to_string(group.lowerRange) + " to " + std::to_string(group.upperRange) + ", " +
         std::to_string(group.levels ? group.levels->size() : 0) + " levels)";
}

}  // namespace

void LevelSystem::LevelItem::DeclareFields(engine::data::FieldBuilder<LevelItem>& f) {
  f.Field("level", &LevelItem::level).Field("probability", &LevelItem::probability);
}

void LevelSystem::GroupItem::DeclareFields(engine::data::FieldBuilder<GroupItem>& f) {
  f.Field("isFoldout", &GroupItem::isFoldout)
      .Field("lowerRange", &GroupItem::lowerRange)
      .Field("upperRange", &GroupItem::upperRange)
      .Field("randomSelection", &GroupItem::randomSelection)
      .Field("levels", &GroupItem::levels);
}

void LevelSystem::DeclareFields(engine::data::FieldBuilder<LevelSystem>& f) {
  f.Field("groups", &LevelSystem::groups);
}

// Overwrites whatever weights the scene file gave, so each draw sequence starts with equal
// chances.
void LevelSystem::Start() { SetLevelsProbability(); }

void LevelSystem::OnDestroy() { SaveLevelData(); }

// Stored levels start at 1 and group ranges at index 0: level 8 is looked up as index 7.
std::string LevelSystem::GetRandomLevel() { return GetLevel(PrefsWrapper::Level() - 1); }

void LevelSystem::SaveLevelData() {
  // Copies of the entries; the copies' level lists are the same lists as ours.
  LevelData::groupsSaved = std::vector<GroupItem>(groups.begin(), groups.end());
}

// Both bounds are inclusive, and where ranges overlap the earliest group in the list wins. Returns
// -1 when none matches.
int LevelSystem::GetGroupIndex(int currentLevel) const {
  for (size_t i = 0; i < groups.size(); ++i) {
    if (groups[i].lowerRange <= currentLevel && currentLevel <= groups[i].upperRange) {
      return static_cast<int>(i);
    }
  }
  return -1;
}

void LevelSystem::SetLevelsProbability() {
  for (GroupItem& group : groups) {
    if (!group.levels) continue;
    for (LevelItem& item : *group.levels) item.probability = 1.0f;
  }
}

std::string LevelSystem::GetLevel(int currentLevel) {
  const int groupIndex = GetGroupIndex(currentLevel);
  if (groupIndex < 0) {
    engine::Log::Error("[flow] level selector: no group covers level index " +
                       std::to_string(currentLevel) + "; loading " + kFallbackScene);
    return kFallbackScene;
  }
  GroupItem& group = groups[static_cast<size_t>(groupIndex)];
  if (!group.levels || group.levels->empty()) {
    engine::Log::Error("[flow] level selector: " + GroupText(groupIndex, group) +
                       " for level index " + std::to_string(currentLevel) +
                       " has no level; loading " + kFallbackScene);
    return kFallbackScene;
  }
  if (group.randomSelection) return Draw(currentLevel, groupIndex, group);

  const std::vector<LevelItem>& levels = *group.levels;
  // At least 1 here, since empty lists have already returned; the modulo below relies on that.
  // Index 27 in a later group of 10 entries gives position 7.
  const long long n = static_cast<long long>(levels.size());
  // The first group counts from the level number minus 2, the others wrap around their list.
  long long position = groupIndex == 0 ? static_cast<long long>(currentLevel) - 1
                                       : ((static_cast<long long>(currentLevel) % n) + n) % n;
  // Only the first group can fail this test, because the wrapped position of the others lies
  // within 0 to n - 1.
  if (position < 0 || position >= n) {
    engine::Log::Error("[flow] level selector: " + GroupText(groupIndex, group) +
                       " has no entry at position " + std::to_string(position) +
                       " for level index " + std::to_string(currentLevel) + "; loading " +
                       kFallbackScene);
    return kFallbackScene;
  }
  return levels[static_cast<size_t>(position)].level;
}

// Lays the weights end to end and takes the entry whose stretch contains r. With weights 1, 1, 1
// and r = 1.5, the stretch 0 to 1 misses and 1 to 2 matches, so the second entry is chosen.
std::string LevelSystem::Draw(int currentLevel, int groupIndex, GroupItem& group) {
  std::vector<LevelItem>& levels = *group.levels;
  float sum = 0.0f;
  for (const LevelItem& item : levels) sum += item.probability;
  const float r = engine::Random::Range(0.0f, sum);
  engine::Log::Info("probabilitySumm = " + PlainNumber(sum) + " rnd = " + PlainNumber(r));

  int chosen = -1;
  float acc = 0.0f;
  for (size_t i = 0; i < levels.size(); ++i) {
    const float next = acc + levels[i].probability;
    engine::Log::Info("curProbAccum = " + PlainNumber(acc) +
                      " curProbAccum + i.p = " + PlainNumber(next));
    // Inclusive at both ends, so r equal to the sum still finds the last entry. On a shared border
    // the earlier entry wins, as the loop stops at the first match.
    if (acc <= r && r <= next) {
      chosen = static_cast<int>(i);
      break;
    }
    acc = next;
  }
  if (chosen < 0) {
    // Only weights below zero or not numbers get here; the scene data is at fault.
    engine::Log::Error("[flow] level selector: the draw in " + GroupText(groupIndex, group) +
                       " for level index " + std::to_string(currentLevel) +
                       " chose no level (weights below zero?); loading " + kFallbackScene);
    return kFallbackScene;
  }
  // Every entry gains a little before the chosen one drops to 0, so the pick just made is unlikely
  // to repeat at once and regains its chance slowly. After the example above the weights are
  // 1.0001, 0 and 1.0001. Swapping these two steps would leave the chosen entry at 0.0001.
  for (LevelItem& item : levels) item.probability += 0.0001f;
  levels[static_cast<size_t>(chosen)].probability = 0.0f;
  return levels[static_cast<size_t>(chosen)].level;
}

}  // namespace game
