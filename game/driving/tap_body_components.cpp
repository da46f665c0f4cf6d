/*
 * Ties each component class to the type name that scene files use for it. The string is the lookup
 * key, so renaming a class must leave the string unchanged or existing scenes stop matching.
 */
#include "game/driving/tap_body_components.h"

#include "engine/data/component_registry.h"
#include "game/driving/body.h"
#include "game/driving/ray_creator.h"
#include "game/driving/testing_cubes.h"
#include "game/driving/trunk_part.h"
#include "game/driving/user_input_handler.h"

namespace game {

void RegisterTapAndBodyComponents() {
  engine::data::RegisterComponent<UserInputHandler>("UserInputHandler");
  engine::data::RegisterComponent<TrunkPart>("TrunkPart");
  engine::data::RegisterComponent<body>("body");
  engine::data::RegisterComponent<RayCreator>("RayCreator");
  engine::data::RegisterComponent<TestingCubes>("TestingCubes");
}

}  // namespace game
