/*
 * Checks every frame whether the ground below the machine has ended, and then plays out the loss.
 * Update asks the checker that Awake added; at the first miss it sets _losing and starts
 * LoseAfterFall, which works through the other components of the same object and reports the
 * failure to the game monitor after a wait.
 */
#include "game/driving/road_creator_ground_outside_controller.h"

#include "engine/base/log.h"
#include "engine/core/scene_object.h"
#include "engine/core/transform.h"
#include "engine/data/field_codec.h"
#include "engine/physics/collider.h"
#include "engine/physics/rigidbody.h"
#include "engine/platform/haptics.h"
#include "game/driving/camera_controller.h"
#include "game/driving/ground_hit_cheker.h"
#include "game/driving/road_creator_mover.h"
#include "game/driving/road_path_creator.h"
#include "game/flow/api/game_monitor_api.h"
#include "game/flow/api/sound_cues.h"

#include <string>

namespace game {

namespace {

void LogMissing(const engine::Component& self, const char* what) {
  engine::Log::Error("[driving] RoadCreatorGroundOutsideController on '" +
                     self.GetSceneObject().Path() + "': missing component " + what);
}

}  // namespace

void RoadCreatorGroundOutsideController::Awake() {
  _groundChecker = GetSceneObject().AddComponent<GroundHitCheker>();
}

void RoadCreatorGroundOutsideController::Update() {
  // Without a game monitor (a bare test scene) the machine still drops; only the failed level
  // is left out.
  IGameMonitor* monitor = IGameMonitor::Instance();
  if ((monitor != nullptr && monitor->IsGameEnded()) || _losing) {
    return;
  }
  GroundHitCheker* checker = _groundChecker.Get();
  // The direction is in the machine's own space, so it tilts with the machine. A missing checker
  // counts as being on the ground.
  if (checker == nullptr || checker->IsOnGround(engine::Vec3(0.0f, -1.0f, 0.0f))) {
    return;
  }
  // Set before the routine starts and not cleared again, so later frames cannot start a second
  // fall.
  _losing = true;
  StartRoutine(LoseAfterFall());
}

engine::Routine RoadCreatorGroundOutsideController::LoseAfterFall() {
  RoadCreatorMover* mover = GetComponent<RoadCreatorMover>();
  if (mover == nullptr) {
    LogMissing(*this, "RoadCreatorMover");
    co_return;
  }
  // Must come before the body is freed: it closes the move gate, so that FixedUpdate no longer
  // overwrites the velocity, and it zeroes the velocity the push below builds on.
  mover->Stop();
  SoundCues::Play(SoundCues::Cue::Fall);
  engine::Haptics::Heavy();
  if (engine::Collider* collider = GetComponent<engine::Collider>()) {
    collider->SetEnabled(true);
  }
  engine::Rigidbody* rb = GetComponent<engine::Rigidbody>();
  if (rb == nullptr) {
    LogMissing(*this, "Rigidbody");
    co_return;
  }
  rb->SetConstraints(engine::RigidbodyConstraints::None);
  rb->SetUseGravity(true);
  // An impulse is divided by the mass: a body of mass 2 gains 1.5 units per second.
  rb->AddForce(3.0f * GetTransform().Forward(), engine::ForceMode::Impulse);
  CameraController::StopFollow();
  RoadPathCreator* road = GetComponent<RoadPathCreator>();
  if (road == nullptr) {
    LogMissing(*this, "RoadPathCreator");
    co_return;
  }
  road->StopRender();
  co_await engine::WaitForSeconds(1.0);
  if (IGameMonitor* monitor = IGameMonitor::Instance()) {
    monitor->Fail();
  }
}

void RoadCreatorGroundOutsideController::DeclareFields(
    engine::data::FieldBuilder<RoadCreatorGroundOutsideController>&) {}

}  // namespace game
