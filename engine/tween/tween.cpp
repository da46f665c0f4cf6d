/*
 * Builds tweens out of two closures: one reads the start value from the target, the other writes
 * the value for an eased progress. The factory functions differ in what those closures read and
 * write; a common helper wraps them in a TweenState and hands it to the current TweenSystem, which
 * calls them on later frames. The closures share the start value through a shared_ptr and hold the
 * target through a Ref, so nothing here depends on the caller's stack after the call returns.
 */
#include "engine/tween/tween.h"

#include "engine/base/log.h"
#include "engine/core/engine.h"
#include "engine/core/transform.h"
#include "engine/tween/tween_system.h"

#include <algorithm>
#include <cmath>
#include <memory>
#include <utility>
#include <vector>

namespace engine {

namespace {

// Creates the state, takes the start value at once and gives ownership to the system. The begin
// function runs here without a guard, so an exception from it reaches the caller before anything
// is added.
TweenHandle Start(Component* target, float duration, std::function<void(TweenState&)> begin,
                  std::function<void(const TweenState&, float)> apply) {
  TweenSystem* system = TweenSystem::Current();
  if (system == nullptr) {
    // Reported once per run, since a game without the system could start tweens every frame.
    static bool reported = false;
    if (!reported) {
      reported = true;
      Log::Error("[tween] a tween was started without a tween system; call tween::Install(engine)");
    }
    return {};
  }
  auto state = std::make_unique<TweenState>();
  state->target = target;
  state->hasTarget = target != nullptr;
  // Negative, infinite and NaN durations become 0, which the system treats as a tween that
  // completes on its first step.
  state->duration = std::isfinite(duration) ? std::max(duration, 0.0f) : 0.0f;
  state->begin = std::move(begin);
  state->apply = std::move(apply);
  // The start value is where the target is now; a delay set afterwards takes it again later.
  if (state->begin) state->begin(*state);
  // Keeps the system from taking the start value a second time when the tween first advances.
  state->begun = true;
  return system->Add(std::move(state));
}

// The vector forms round each component on its own.
Vec3 Snap(const TweenState& state, Vec3 v) { return state.snapping ? glm::round(v) : v; }
Vec2 Snap(const TweenState& state, Vec2 v) { return state.snapping ? glm::round(v) : v; }
float Snap(const TweenState& state, float v) { return state.snapping ? std::round(v) : v; }

// A tween's start value, shared by its begin and apply functions.
template <class T>
std::shared_ptr<T> StartValue() {
  // Shared, because begin and apply are separate std::function objects that must see the same
  // value, and copying either one must not split it.
  return std::make_shared<T>();
}

}  // namespace

TweenHandle Tween::MovePosition(Transform& target, const Vec3& to, float duration) {
  auto from = StartValue<Vec3>();
  Ref<Transform> t = &target;
  return Start(
      &target, duration, [from, t](TweenState&) { *from = t->Position(); },
      [from, t, to](const TweenState& s, float e) {
        // Unclamped so that overshooting eases show: from 0 to 10, an eased 1.1 writes 11.
        t->SetPosition(Snap(s, math::LerpUnclamped(*from, to, e)));
      });
}

TweenHandle Tween::MoveLocal(Transform& target, const Vec3& to, float duration) {
  auto from = StartValue<Vec3>();
  Ref<Transform> t = &target;
  return Start(
      &target, duration, [from, t](TweenState&) { *from = t->LocalPosition(); },
      [from, t, to](const TweenState& s, float e) {
        t->SetLocalPosition(Snap(s, math::LerpUnclamped(*from, to, e)));
      });
}

TweenHandle Tween::MoveAxis(Transform& target, int axis, float value, float duration, bool local) {
  // An axis outside 0..2 is moved to the nearest valid one, so the indexing below stays inside the
  // vector.
  axis = std::clamp(axis, 0, 2);
  auto from = StartValue<float>();
  Ref<Transform> t = &target;
  return Start(
      &target, duration,
      [from, t, axis, local](TweenState&) {
        *from = (local ? t->LocalPosition() : t->Position())[axis];
      },
      [from, t, axis, local, value](const TweenState& s, float e) {
        // The position is read afresh each time and only one component replaced, which keeps
        // changes made to the other axes by other code or tweens.
        Vec3 p = local ? t->LocalPosition() : t->Position();
        p[axis] = Snap(s, *from + (value - *from) * e);
        if (local) {
          t->SetLocalPosition(p);
        } else {
          t->SetPosition(p);
        }
      });
}

TweenHandle Tween::Rotate(Transform& target, const Quat& to, float duration) {
  auto from = StartValue<Quat>();
  Ref<Transform> t = &target;
  // A unit quaternion is what dot and slerp expect; the sign of the dot with the start then tells
  // which of the two equal forms, end or -end, is nearer.
  Quat end = glm::normalize(to);
  return Start(
      &target, duration, [from, t](TweenState&) { *from = t->Rotation(); },
      [from, t, end](const TweenState&, float e) {
        // The short way round; glm's slerp keeps overshooting eases meaningful.
        Quat goal = glm::dot(*from, end) < 0.0f ? -end : end;
        t->SetRotation(glm::normalize(glm::slerp(*from, goal, e)));
      });
}

TweenHandle Tween::Rotate(Transform& target, const Vec3& eulerDegrees, float duration) {
  return Rotate(target, math::Euler(eulerDegrees), duration);
}

TweenHandle Tween::Scale(Transform& target, const Vec3& to, float duration) {
  auto from = StartValue<Vec3>();
  Ref<Transform> t = &target;
  return Start(
      &target, duration, [from, t](TweenState&) { *from = t->LocalScale(); },
      [from, t, to](const TweenState& s, float e) {
        t->SetLocalScale(Snap(s, math::LerpUnclamped(*from, to, e)));
      });
}

TweenHandle Tween::PunchScale(Transform& target, const Vec3& punch, float duration, int vibrato,
                              float elasticity) {
  auto from = StartValue<Vec3>();
  Ref<Transform> t = &target;
  // At least one half-swing, so a vibrato of 0 or less still moves the scale.
  float swings = static_cast<float>(std::max(vibrato, 1));
  float back = std::clamp(elasticity, 0.0f, 1.0f);
  return Start(
      &target, duration, [from, t](TweenState&) { *from = t->LocalScale(); },
      [from, t, punch, swings, back](const TweenState& s, float e) {
        // A decaying spring: sin over half-swings, back-swings weakened by the elasticity.
        float wave = std::sin(math::Pi * swings * e);
        if (wave < 0.0f) wave *= back;
        // The swing fades with 1 - e. With 10 swings, e = 0.05 gives a wave of 1 and an offset of
        // 0.95; e = 0.15 gives -1, which an elasticity of 0.5 turns into -0.425. From e = 1 on the
        // offset is exactly 0, which restores the start and keeps an overshooting ease from
        // swinging on.
        float offset = e >= 1.0f ? 0.0f : wave * (1.0f - e);
        t->SetLocalScale(Snap(s, *from + punch * offset));
      });
}

TweenHandle Tween::Float(Ref<Component> owner, float from, float to, float duration,
                         std::function<void(float)> set) {
  // No begin function is needed as the start is a given number. An empty owner yields a null
  // target, so the tween is not tied to any component's life.
  return Start(owner.Get(), duration, nullptr,
               [from, to, set = std::move(set)](const TweenState& s, float e) {
                 if (set) set(Snap(s, from + (to - from) * e));
               });
}

// Without a getter the move starts from zero; without a setter the tween runs its time and writes
// nothing.
TweenHandle Tween::AnchoredMove(Ref<Component> target, std::function<Vec2()> get,
                                std::function<void(Vec2)> set, const Vec2& to, float duration) {
  auto from = StartValue<Vec2>();
  return Start(
      target.Get(), duration, [from, get](TweenState&) { *from = get ? get() : Vec2(0.0f); },
      [from, set = std::move(set), to](const TweenState& s, float e) {
        if (set) set(Snap(s, *from + (to - *from) * e));
      });
}

TweenHandle Tween::AnchoredShake(Ref<Component> target, std::function<Vec2()> get,
                                 std::function<void(Vec2)> set, float duration, float strength,
                                 int vibrato, float randomness, bool snapping, bool fadeOut) {
  struct Path {
    Vec2 start{0.0f};
    // Offsets from the start at evenly spaced moments; first and last are zero.
    std::vector<Vec2> offsets;
  };
  auto path = std::make_shared<Path>();
  // The number of stretches between offsets: vibrato 10 over 0.5 seconds gives 5. At least two are
  // needed for one offset that is not zero.
  int moves = std::max(2, static_cast<int>(static_cast<float>(vibrato) * duration));
  float spread = std::clamp(randomness, 0.0f, 180.0f);
  TweenHandle handle = Start(
      target.Get(), duration,
      [path, get, moves, strength, spread, fadeOut](TweenState&) {
        path->start = get ? get() : Vec2(0.0f);
        // Starts a new path, so running begin again replaces the old offsets instead of adding to
        // them.
        path->offsets.assign(1, Vec2(0.0f));
        std::mt19937& random = TweenSystem::Current()->ShakeRandom();
        auto uniform = [&](float lo, float hi) {
          // Dropping 8 of the 32 random bits leaves at most 16777215, which a float holds exactly,
          // so the result spans lo to hi with both ends possible.
          return lo + (hi - lo) * static_cast<float>(random() >> 8) / 16777215.0f;
        };
        float angle = uniform(0.0f, 360.0f);
        for (int i = 1; i < moves; ++i) {
          // With 5 moves and strength 100 the faded sizes are 80, 60, 40 and 20, followed by the
          // closing zero.
          float size = fadeOut ? strength * (1.0f - static_cast<float>(i) / moves) : strength;
          path->offsets.push_back(
              Vec2(std::cos(angle * math::Deg2Rad), std::sin(angle * math::Deg2Rad)) * size);
          angle += 180.0f + uniform(-spread, spread);
        }
        path->offsets.push_back(Vec2(0.0f));
      },
      [path, set = std::move(set)](const TweenState& s, float e) {
        if (!set || path->offsets.size() < 2) return;
        // Progress is clamped because an overshooting ease would otherwise point outside the list
        // of offsets.
        float at = std::clamp(e, 0.0f, 1.0f) * static_cast<float>(path->offsets.size() - 1);
        // Stops at the last pair so that i + 1 exists. With 6 offsets, e = 1 gives at = 5 and i =
        // 4, and the mix factor of 1 lands on the final zero.
        size_t i = std::min(static_cast<size_t>(at), path->offsets.size() - 2);
        Vec2 offset = glm::mix(path->offsets[i], path->offsets[i + 1], at - static_cast<float>(i));
        set(Snap(s, path->start + offset));
      });
  // Set after Start is early enough, as only the writing function looks at snapping; an inactive
  // handle ignores the call.
  handle.SetSnapping(snapping);
  return handle;
}

void Tween::KillTweensOf(const Component& target) {
  if (TweenSystem* system = TweenSystem::Current()) system->KillTweensOf(target);
}

size_t Tween::ActiveCount() {
  TweenSystem* system = TweenSystem::Current();
  return system ? system->ActiveCount() : 0;
}

namespace tween {
TweenSystem& Install(Engine& engine) {
  // Looking for an existing system first keeps running tweens and their handles valid when this is
  // called again; a new system is owned by the engine.
  if (TweenSystem* existing = engine.GetSystem<TweenSystem>()) return *existing;
  return *static_cast<TweenSystem*>(engine.AddSystem(std::make_unique<TweenSystem>()));
}
}  // namespace tween

}  // namespace engine
