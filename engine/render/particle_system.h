#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "engine/core/component.h"
#include "engine/data/field_codec.h"
#include "engine/math/math.h"
#include "engine/render/draw_lists.h"

namespace engine::render {

/// A number of particles emitted at once, time seconds after the system starts playing.
struct ParticleBurst {
  float time = 0.0f;
  int count = 30;

  static void DeclareFields(data::FieldBuilder<ParticleBurst>& f) {
    f.Field("time", &ParticleBurst::time).Field("count", &ParticleBurst::count);
  }
};

/// One live particle, in world space.
struct Particle {
  Vec3 position{0.0f};
  Vec3 velocity{0.0f};
  float age = 0.0f;
  float lifetime = 1.0f;
  float size = 0.1f;
  Color color;
  /// Turn about the view axis in degrees, and its rate in degrees per second.
  float rotation = 0.0f;
  float spin = 0.0f;
};

/// Emits and simulates small camera-facing particles in world space, in bursts or continuously:
/// each lives a random lifetime, starts with a random speed within a cone about the object's up
/// axis, falls with gravity, and changes size and colour over its life. Runs on scaled time.
/// Visual only: it draws from its own random sequence, never the game's.
class ParticleSystem : public Component {
 public:
  /// How each particle is drawn.
  enum class Shape { Square, Glow };

  static void DeclareFields(data::FieldBuilder<ParticleSystem>& f) {
    f.Field("preset", &ParticleSystem::preset)
        .Field("duration", &ParticleSystem::duration)
        .Field("looping", &ParticleSystem::looping)
        .Field("playOnAwake", &ParticleSystem::playOnAwake)
        .Field("destroyWhenDone", &ParticleSystem::destroyWhenDone)
        .Field("maxParticles", &ParticleSystem::maxParticles)
        .Field("emissionRate", &ParticleSystem::emissionRate)
        .Field("bursts", &ParticleSystem::bursts)
        .Field("lifetime", &ParticleSystem::lifetime)
        .Field("speed", &ParticleSystem::speed)
        .Field("size", &ParticleSystem::size)
        .Field("sizeOverLife", &ParticleSystem::sizeOverLife)
        .Field("startColors", &ParticleSystem::startColors)
        .Field("colorOverLifeStart", &ParticleSystem::colorOverLifeStart)
        .Field("colorOverLifeEnd", &ParticleSystem::colorOverLifeEnd)
        .Field("materialColor", &ParticleSystem::materialColor)
        .Field("gravity", &ParticleSystem::gravity)
        .Field("drag", &ParticleSystem::drag)
        .Field("spreadAngle", &ParticleSystem::spreadAngle)
        .Field("emitRadius", &ParticleSystem::emitRadius)
        .Field("spin", &ParticleSystem::spin)
        .Field("shape", &ParticleSystem::shape)
        .Field("seed", &ParticleSystem::seed);
  }

  /// Sets the fields of a named look: "confetti" (a colourful burst that flutters down) or
  /// "sparkle" (a short glittering puff for a pick-up). Returns false for an unknown name.
  bool ApplyPreset(const std::string& name);

  /// Starts (or restarts) emitting from time 0; live particles stay.
  void Play();
  /// Stops emitting; live particles finish their lives unless clear.
  void Stop(bool clear = false);
  /// Emits count particles now.
  void Emit(int count);
  /// Whether it is emitting.
  bool IsPlaying() const { return _playing; }
  /// Whether it is emitting or has particles alive.
  bool IsAlive() const { return _playing || !_particles.empty(); }
  /// The live particles.
  const std::vector<Particle>& Particles() const { return _particles; }
  /// Seconds since Play.
  float PlayTime() const { return _time; }
  /// Advances the simulation by seconds (called by Update with the frame's delta).
  void Simulate(float seconds);

  void Awake() override;
  void Update() override;
  /// Joins the renderer's list of what it draws.
  void OnEnable() override;
  /// Leaves the renderer's list.
  void OnDisable() override;

  /// A preset applied when the component wakes, before playOnAwake ("" for none).
  std::string preset;
  /// Seconds of emission per play (a loop restarts after it).
  float duration = 1.0f;
  bool looping = false;
  bool playOnAwake = true;
  /// Destroys the object when it has stopped and its last particle has died.
  bool destroyWhenDone = false;
  int maxParticles = 500;
  /// Particles per second while playing.
  float emissionRate = 0.0f;
  std::vector<ParticleBurst> bursts;
  /// Random ranges (min, max).
  Vec2 lifetime{0.8f, 1.2f};
  Vec2 speed{2.0f, 4.0f};
  Vec2 size{0.1f, 0.2f};
  /// Size factor at birth and at death, linear between.
  Vec2 sizeOverLife{1.0f, 0.0f};
  /// Each particle starts with one of these colours (white when empty).
  std::vector<Color> startColors;
  /// Colour factors at birth and at death, linear between (alpha fades too).
  Color colorOverLifeStart{1.0f, 1.0f, 1.0f, 1.0f};
  Color colorOverLifeEnd{1.0f, 1.0f, 1.0f, 0.0f};
  /// A tint over every particle.
  Color materialColor{1.0f, 1.0f, 1.0f, 1.0f};
  /// Downward acceleration in m/s^2.
  float gravity = 9.81f;
  /// Fraction of the velocity lost per second.
  float drag = 0.0f;
  /// Half angle of the emission cone about the object's up axis, in degrees (180 = all round).
  float spreadAngle = 30.0f;
  /// Particles start within this distance of the object.
  float emitRadius = 0.0f;
  /// Random spin range in degrees per second (min, max).
  Vec2 spin{0.0f, 0.0f};
  Shape shape = Shape::Glow;
  uint32_t seed = 1;

 private:
  float RandomRange(const Vec2& range);
  float Random01();
  void Spawn();

  std::vector<Particle> _particles;
  float _time = 0.0f;
  float _emitCarry = 0.0f;
  size_t _nextBurst = 0;
  bool _playing = false;
  uint32_t _random = 0;
  template <class>
  friend class DrawList;
  DrawSlot _drawSlot;
};

}  // namespace engine::render

namespace engine::data {
template <>
struct EnumNames<render::ParticleSystem::Shape> {
  static constexpr bool defined = true;
  static const std::array<std::string_view, 2>& Names() {
    static const std::array<std::string_view, 2> names = {"Square", "Glow"};
    return names;
  }
};
}  // namespace engine::data
