/*
 * Turns input scripts into timed events, plays them into the engine and writes recorded ones back
 * as text. Reading checks the whole list and stops at the first fault, so a caller gets either a
 * sorted list or an error and never half a script. The player relies on that sorting, because it
 * walks the list once with an index that only moves forward. Writing uses the same field names
 * that parsing accepts.
 */
#include "app/input_script.h"

#include "engine/data/json_file.h"

#include <nlohmann/json.hpp>

#include <algorithm>
#include <cmath>
#include <limits>

namespace app {

using engine::InputEvent;
using engine::Result;
using Json = nlohmann::json;

namespace {
const char* TypeName(InputEvent::Type type) {
  switch (type) {
    case InputEvent::Type::PointerDown:
      return "pointer_down";
    case InputEvent::Type::PointerMove:
      return "pointer_move";
    case InputEvent::Type::PointerUp:
      return "pointer_up";
    case InputEvent::Type::KeyDown:
      return "key_down";
    case InputEvent::Type::KeyUp:
      return "key_up";
  }
  // Reached only by a value outside the enumerators; ParseInputScript would refuse this name.
  return "?";
}

// NaN has to be caught first, since clamp would pass it through. Infinity becomes the largest
// float, about 3.4e38, which ParseInputScript still accepts because its limit is inclusive.
float FiniteCoordinate(float value) {
  if (std::isnan(value)) return 0.0f;
  return std::clamp(value, -std::numeric_limits<float>::max(), std::numeric_limits<float>::max());
}
}  // namespace

Result<std::vector<ScriptedEvent>> ParseInputScript(const std::string& text,
                                                    const std::string& label) {
  using R = Result<std::vector<ScriptedEvent>>;
  // The engine's parser turns every fault (a number beyond double range too) into an error that
  // names the line and the column.
  Result<Json> parsed = engine::data::ParseJson(text, label);
  if (!parsed) return R::Failure(parsed.Error());
  const Json& root = parsed.Value();
  if (!root.is_array()) return R::Failure(label + ": expected a list of events");
  std::vector<ScriptedEvent> events;
  for (size_t i = 0; i < root.size(); ++i) {
    const Json& item = root[i];
    // The index counts from 0, so a fault in the third entry is reported as event 2.
    std::string where = label + ": event " + std::to_string(i) + ": ";
    if (!item.is_object()) return R::Failure(where + "expected an object");
    // The order of the tests matters: [] on a const object needs the key to exist, and
    // get<double>() needs a number.
    if (!item.contains("t") || !item["t"].is_number() || !std::isfinite(item["t"].get<double>()) ||
        item["t"].get<double>() < 0.0) {
      return R::Failure(where + "'t' must be a number of seconds, 0 or more");
    }
    if (!item.contains("type") || !item["type"].is_string())
      return R::Failure(where + "'type' is missing");
    ScriptedEvent scripted;
    scripted.t = item["t"].get<double>();
    std::string type = item["type"].get<std::string>();
    if (type == "pointer_down") {
      scripted.event.type = InputEvent::Type::PointerDown;
    } else if (type == "pointer_move") {
      scripted.event.type = InputEvent::Type::PointerMove;
    } else if (type == "pointer_up") {
      scripted.event.type = InputEvent::Type::PointerUp;
    } else if (type == "key_down") {
      scripted.event.type = InputEvent::Type::KeyDown;
    } else if (type == "key_up") {
      scripted.event.type = InputEvent::Type::KeyUp;
    } else {
      return R::Failure(where + "unknown type '" + type + "'");
    }
    // The type is already known to be one of the five, so the prefix alone tells pointer events
    // from key events.
    bool pointer = type.rfind("pointer", 0) == 0;
    if (pointer) {
      for (const char* axis : {"x", "y"}) {
        // A number beyond float range would become an infinite position.
        if (!item.contains(axis) || !item[axis].is_number() ||
            !(std::fabs(item[axis].get<double>()) <= std::numeric_limits<float>::max())) {
          return R::Failure(where + "'" + axis + "' must be a number of pixels");
        }
      }
      scripted.event.position = {item["x"].get<float>(), item["y"].get<float>()};
    } else {
      if (!item.contains("key") || !item["key"].is_string())
        return R::Failure(where + "'key' is missing");
      auto key = engine::ParseKey(item["key"].get<std::string>());
      if (!key) return R::Failure(where + "unknown key '" + item["key"].get<std::string>() + "'");
      scripted.event.key = *key;
    }
    // Leftover fields are refused by kind: "key" on a pointer event or "x" on a key event fails,
    // as does a misspelt name.
    for (auto it = item.begin(); it != item.end(); ++it) {
      const std::string& k = it.key();
      bool known = k == "t" || k == "type" || (pointer && (k == "x" || k == "y")) ||
                   (!pointer && k == "key");
      if (!known) return R::Failure(where + "unknown key '" + k + "'");
    }
    events.push_back(scripted);
  }
  // A pointer_down and a pointer_up with the same time must keep their file order, which a plain
  // sort would not promise.
  std::stable_sort(events.begin(), events.end(),
                   [](const ScriptedEvent& a, const ScriptedEvent& b) { return a.t < b.t; });
  return events;
}

Result<std::vector<ScriptedEvent>> ReadInputScript(const std::string& path, size_t maxBytes) {
  Result<std::string> text = engine::data::ReadTextFile(path, maxBytes);
  if (!text) return Result<std::vector<ScriptedEvent>>::Failure(text.Error());
  return ParseInputScript(text.Value(), path);
}

std::string WriteInputScript(const std::vector<ScriptedEvent>& events) {
  // The ordered type keeps fields as inserted, t first; plain json would sort them by name.
  nlohmann::ordered_json root = nlohmann::ordered_json::array();
  for (const ScriptedEvent& scripted : events) {
    nlohmann::ordered_json item;
    // Rounds to whole microseconds: 1.23456789 is written as 1.234568.
    item["t"] = std::round(scripted.t * 1e6) / 1e6;
    item["type"] = TypeName(scripted.event.type);
    if (scripted.event.type == InputEvent::Type::KeyDown ||
        scripted.event.type == InputEvent::Type::KeyUp) {
      item["key"] = engine::KeyName(scripted.event.key);
    } else {
      // JSON has no infinity (it would be written as null, which cannot be read back): a
      // position is kept to the float range.
      item["x"] = FiniteCoordinate(scripted.event.position.x);
      item["y"] = FiniteCoordinate(scripted.event.position.y);
    }
    root.push_back(item);
  }
  return root.dump(1) + "\n";
}

engine::InputEvent ToReplayScreen(const engine::InputEvent& event, int width, int height) {
  engine::InputEvent out = event;
  // A size of 0 would divide by zero, so the position then stays as it was. From a 540x960 window,
  // (270, 480) becomes (540, 960).
  if (width > 0 && height > 0) {
    out.position.x = event.position.x * static_cast<float>(kReplayScreenWidth) / width;
    out.position.y = event.position.y * static_cast<float>(kReplayScreenHeight) / height;
  }
  return out;
}

void InputPlayer::FeedUntil(double until) {
  // The slack absorbs rounding in a summed clock: ten steps of 0.1 add up to just under 1.0, and
  // an event at 1.0 must still be fed then.
  while (_next < _events.size() && _events[_next].t <= until + 1e-9) {
    engine::Input::Feed(_events[_next].event);
    ++_next;
  }
}

}  // namespace app
