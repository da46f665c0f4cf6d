#pragma once

namespace game {

/// A panel of the interface that UIcontroller opens and closes (win, fail, pause).
class IMenu {
 public:
  /// Panels are components; their scene object owns them.
  virtual ~IMenu() = default;
  /// True between the panel's Open() and its next Close().
  virtual bool IsOpened() const = 0;
  /// Slides the panel in and puts the interface into the panel's state.
  virtual void Open() = 0;
  /// Slides the panel out and puts the interface back into the playing state.
  virtual void Close() = 0;
};

}  // namespace game
