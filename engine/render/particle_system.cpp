/*
 * Emits particles from a scene object and moves them on the CPU until their lifetimes run out.
 * Awake seeds the random state, applies the preset and may call Play; Update then runs Simulate,
 * which moves old particles, drops dead ones and emits new ones through Emit and Spawn. _time,
 * _nextBurst and _emitCarry hold the place within the current round, and Play resets them
 * together. Stopping ends emission only: particles already alive go on being simulated.
 */
#include "engine/render/particle_system.h"

#include "engine/data/field_codec.h"

#include <algorithm>
#include <cmath>

#include "engine/base/log.h"
#include "engine/core/scene_object.h"
#include "engine/core/time.h"
#include "engine/core/world.h"

namespace engine::render {

// Overwrites the fields of the look and leaves the rest, such as maxParticles, materialColor and
// seed, as they were. An unknown name changes nothing.
bool ParticleSystem::ApplyPreset(const std::string& name) {
  if (name == "confetti") {
    duration = 0.2f;
    looping = false;
    emissionRate = 0.0f;
    bursts = {{0.0f, 90}};
    lifetime = {1.6f, 2.6f};
    speed = {5.0f, 9.0f};
    size = {0.12f, 0.2f};
    sizeOverLife = {1.0f, 0.8f};
    startColors = {{0.98f, 0.33f, 0.36f, 1.0f},
                   {1.0f, 0.78f, 0.2f, 1.0f},
                   {0.29f, 0.78f, 0.47f, 1.0f},
                   {0.25f, 0.6f, 0.98f, 1.0f},
                   {0.75f, 0.45f, 0.95f, 1.0f}};
    colorOverLifeStart = {1.0f, 1.0f, 1.0f, 1.0f};
    colorOverLifeEnd = {1.0f, 1.0f, 1.0f, 0.0f};
    // With this drag the fall levels off near gravity / drag = 6 / 1.2 = 5 m/s, which lets the
    // pieces float down.
    gravity = 6.0f;
    drag = 1.2f;
    spreadAngle = 35.0f;
    emitRadius = 0.3f;
    spin = {-540.0f, 540.0f};
    shape = Shape::Square;
    return true;
  }
  if (name == "sparkle") {
    duration = 0.1f;
    looping = false;
    emissionRate = 0.0f;
    bursts = {{0.0f, 24}};
    lifetime = {0.35f, 0.6f};
    speed = {1.5f, 3.5f};
    size = {0.12f, 0.25f};
    sizeOverLife = {1.0f, 0.0f};
    startColors = {{1.0f, 0.95f, 0.6f, 1.0f}, {0.7f, 0.95f, 1.0f, 1.0f}, {1.0f, 1.0f, 1.0f, 1.0f}};
    colorOverLifeStart = {1.0f, 1.0f, 1.0f, 1.0f};
    colorOverLifeEnd = {1.0f, 0.9f, 0.6f, 0.0f};
    gravity = 0.5f;
    drag = 2.5f;
    spreadAngle = 180.0f;
    emitRadius = 0.2f;
    spin = {0.0f, 0.0f};
    shape = Shape::Glow;
    return true;
  }
  return false;
}

void ParticleSystem::Awake() {
  // Xorshift never leaves the state 0, so a zero seed is replaced by 1.
  _random = seed != 0 ? seed : 1u;
  // Comes before Play, which sorts the bursts the preset sets. After an unknown name the system
  // still plays with its own fields.
  if (!preset.empty() && !ApplyPreset(preset)) {
    Log::Error("[render] particle system '" + GetSceneObject().Path() + "': unknown preset '" +
               preset + "' (known: confetti, sparkle)");
  }
  if (playOnAwake) Play();
}

void ParticleSystem::Play() {
  _playing = true;
  _time = 0.0f;
  _emitCarry = 0.0f;
  _nextBurst = 0;
  // Simulate stops at the first burst that is not due, so an early burst behind a later one would
  // be held up.
  std::sort(bursts.begin(), bursts.end(),
            [](const ParticleBurst& a, const ParticleBurst& b) { return a.time < b.time; });
}

void ParticleSystem::Stop(bool clear) {
  _playing = false;
  if (clear) _particles.clear();
}

void ParticleSystem::Update() {
  Simulate(Time::DeltaTime());
  if (destroyWhenDone && !IsAlive() && !GetSceneObject().IsDestroyPending()) {
    Destroy(&GetSceneObject());
  }
}

// Returns a value from 0 up to but not including 1. The top 24 bits are kept because a float holds
// that many exactly. Each call advances the state, so adding or reordering draws changes what a
// given seed produces.
float ParticleSystem::Random01() {
  // xorshift32: cheap, and independent of the game's own random sequence.
  _random ^= _random << 13;
  _random ^= _random >> 17;
  _random ^= _random << 5;
  return static_cast<float>(_random >> 8) / static_cast<float>(1u << 24);
}

float ParticleSystem::RandomRange(const Vec2& range) {
  return range.x + (range.y - range.x) * Random01();
}

void ParticleSystem::Spawn() {
  // At the limit new particles are dropped silently, before any random draw.
  if (static_cast<int>(_particles.size()) >= maxParticles) return;
  const Transform& t = GetTransform();
  Particle p;
  // A direction inside the cone about the object's up axis, uniform over the cap of the sphere.
  float cosMax = std::cos(std::clamp(spreadAngle, 0.0f, 180.0f) * math::Deg2Rad);
  // Drawing the cosine evenly, not the angle, avoids crowding at the axis. For 30 degrees cosMax
  // is 0.866, so a draw of 0.5 gives 0.933, about 21 degrees off the axis.
  float cosTheta = 1.0f - Random01() * (1.0f - cosMax);
  float sinTheta = std::sqrt(std::max(0.0f, 1.0f - cosTheta * cosTheta));
  float phi = 2.0f * math::Pi * Random01();
  Vec3 local(sinTheta * std::cos(phi), cosTheta, sinTheta * std::sin(phi));
  Vec3 direction = t.Rotation() * local;
  // Each world axis draws its own offset, from -emitRadius up to emitRadius.
  Vec3 offset(Random01() * 2.0f - 1.0f, Random01() * 2.0f - 1.0f, Random01() * 2.0f - 1.0f);
  p.position = t.Position() + offset * emitRadius;
  p.velocity = direction * RandomRange(speed);
  // The floor keeps age / lifetime in ParticlePass::Draw from dividing by zero.
  p.lifetime = std::max(1e-3f, RandomRange(lifetime));
  p.size = RandomRange(size);
  if (!startColors.empty()) {
    // With 5 colours a draw of 0.79 gives 3.95, so index 3; the min holds the index inside the
    // list.
    size_t index =
        std::min(startColors.size() - 1,
                 static_cast<size_t>(Random01() * static_cast<float>(startColors.size())));
    p.color = startColors[index];
  }
  p.rotation = Random01() * 360.0f;
  p.spin = RandomRange(spin);
  _particles.push_back(p);
}

// Works whether or not the system is playing; a count of zero or less emits nothing.
void ParticleSystem::Emit(int count) {
  for (int i = 0; i < count; ++i) Spawn();
}

void ParticleSystem::Simulate(float seconds) {
  if (seconds <= 0.0f) return;
  // Old particles move first, so that the ones born in this step start where they were emitted.
  const Vec3 fall(0.0f, -gravity, 0.0f);
  // Clamped so that a long step stops a particle instead of reversing it: drag 2.5 over 0.5 s
  // would give -0.25.
  const float keep = std::max(0.0f, 1.0f - drag * seconds);
  for (Particle& p : _particles) {
    p.age += seconds;
    p.velocity = (p.velocity + fall * seconds) * keep;
    p.position += p.velocity * seconds;
    p.rotation += p.spin * seconds;
  }
  // Removing the dead before emitting makes room under maxParticles for this step's births.
  _particles.erase(std::remove_if(_particles.begin(), _particles.end(),
                                  [](const Particle& p) { return p.age >= p.lifetime; }),
                   _particles.end());
  if (!_playing) return;
  const float before = _time;
  _time += seconds;
  // A burst at time 0 fires in the first step after Play; a long step fires all the bursts it
  // passes.
  while (_nextBurst < bursts.size() && bursts[_nextBurst].time <= _time) {
    Emit(bursts[_nextBurst].count);
    ++_nextBurst;
  }
  if (emissionRate > 0.0f) {
    // Only the part of the step inside the duration emits: from 0.95 to 1.05 with duration 1, the
    // span is 0.05.
    float end = std::min(_time, duration);
    float span = std::max(0.0f, end - before);
    // The fraction carries over, so low rates survive short steps: 0.8 particles a step emits 0,
    // 1, 1, leaving 0.4.
    _emitCarry += span * emissionRate;
    int count = static_cast<int>(_emitCarry);
    _emitCarry -= static_cast<float>(count);
    Emit(count);
  }
  if (_time >= duration) {
    if (looping) {
      // Keeps the overshoot so that rounds do not drift: 1.03 with duration 1 becomes 0.03, and a
      // burst at 0 is then already due below.
      _time -= duration;
      _nextBurst = 0;
      // Bursts at the very start of the next round fire in the next step.
      while (_nextBurst < bursts.size() && bursts[_nextBurst].time <= _time) {
        Emit(bursts[_nextBurst].count);
        ++_nextBurst;
      }
    } else {
      _playing = false;
    }
  }
}

void ParticleSystem::OnEnable() {
  // Without current draw lists this does nothing, and the system is not listed for drawing.
  if (DrawLists* lists = DrawLists::Current()) lists->particles.Add(*this);
}

void ParticleSystem::OnDisable() {
  if (DrawLists* lists = DrawLists::Current()) lists->particles.Remove(*this);
}

void ParticleBurst::DeclareFields(data::FieldBuilder<ParticleBurst>& f) {
  f.Field("time", &ParticleBurst::time).Field("count", &ParticleBurst::count);
}

void ParticleSystem::DeclareFields(data::FieldBuilder<ParticleSystem>& f) {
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

}  // namespace engine::render
