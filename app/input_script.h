#pragma once

#include "engine/base/result.h"
#include "engine/core/input.h"

#include <cstddef>
#include <string>
#include <vector>

namespace app {

/// The most an input file may hold: an hour of a finger on the screen is about 10 MB, and the
/// parsed list takes about twelve times the text.
inline constexpr size_t kMaxScriptBytes = size_t{16} << 20;

/// One scripted input event at a time in seconds of unscaled time since the start.
struct ScriptedEvent {
  double t = 0.0;
  engine::InputEvent event;
};

/// Reads an input file: a JSON array of {"t": seconds, "type": "pointer_down" | "pointer_move" |
/// "pointer_up" | "key_down" | "key_up", "x": px, "y": px, "key": "Space"}. Events come back in
/// time order (stable for equal times). The error names the file, the event and the fault.
engine::Result<std::vector<ScriptedEvent>> ParseInputScript(const std::string& text,
                                                            const std::string& label);

/// Reads and parses an input file of at most maxBytes; a larger one is refused before it is held.
/// The error names the file.
engine::Result<std::vector<ScriptedEvent>> ReadInputScript(const std::string& path,
                                                           size_t maxBytes = kMaxScriptBytes);

/// The screen that input files are written for: replays run headless at this size.
inline constexpr int kReplayScreenWidth = 1080;
inline constexpr int kReplayScreenHeight = 1920;

/// The event with its pointer position scaled from a screen of width x height pixels to the
/// replays' screen (keys pass unchanged).
engine::InputEvent ToReplayScreen(const engine::InputEvent& event, int width, int height);

/// Writes events in the same format (the recorder of a windowed session).
std::string WriteInputScript(const std::vector<ScriptedEvent>& events);

/// Feeds scripted events to the engine as their times come.
class InputPlayer {
 public:
  explicit InputPlayer(std::vector<ScriptedEvent> events) : _events(std::move(events)) {}
  /// Feeds every event whose time is at or before until.
  void FeedUntil(double until);
  bool Done() const { return _next >= _events.size(); }
  size_t Fed() const { return _next; }

 private:
  std::vector<ScriptedEvent> _events;
  size_t _next = 0;
};

}  // namespace app
