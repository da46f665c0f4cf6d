#include "engine/platform/haptics.h"
#include "engine/core/trace.h"

#include <SDL.h>
#include <gtest/gtest.h>

namespace {

using engine::Haptics;
using engine::TraceCapture;

TEST(Haptics, EachImpulseGoesToTheTraceWithItsStrength) {
  Haptics::SetEnabled(true);
  TraceCapture trace;
  // SDL is not started: nothing can rumble, but the impulse still counts.
  EXPECT_EQ(Haptics::Light(), 0);
  EXPECT_EQ(Haptics::Heavy(), 0);
  EXPECT_EQ(Haptics::Impulse(Haptics::Strength::Light), 0);
  auto events = trace.OfKind("haptic");
  ASSERT_EQ(events.size(), 3u);
  EXPECT_EQ(events[0]["strength"], "light");
  EXPECT_EQ(events[1]["strength"], "heavy");
  EXPECT_EQ(events[2]["strength"], "light");
}

TEST(Haptics, TheSettingTurnsImpulsesOff) {
  TraceCapture trace;
  Haptics::SetEnabled(false);
  EXPECT_FALSE(Haptics::IsEnabled());
  Haptics::Light();
  Haptics::Heavy();
  EXPECT_TRUE(trace.OfKind("haptic").empty());
  Haptics::SetEnabled(true);
  Haptics::Heavy();
  EXPECT_EQ(trace.OfKind("haptic").size(), 1u);
}

TEST(Haptics, WithSdlStartedAndNoDeviceNothingRumbles) {
  Haptics::SetEnabled(true);
  // The dummy joystick driver gives a started subsystem without any device.
  SDL_SetHint(SDL_HINT_JOYSTICK_HIDAPI, "0");
  ASSERT_EQ(SDL_Init(SDL_INIT_GAMECONTROLLER | SDL_INIT_HAPTIC), 0) << SDL_GetError();
  TraceCapture trace;
  EXPECT_EQ(Haptics::Light(), 0);
  EXPECT_EQ(Haptics::Heavy(), 0);
  Haptics::CloseDevices();
  SDL_Quit();
  // After SDL is gone the impulse is a trace line only, and nothing touches closed devices.
  EXPECT_EQ(Haptics::Heavy(), 0);
  EXPECT_EQ(trace.OfKind("haptic").size(), 3u);
}

}  // namespace
