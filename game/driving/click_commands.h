#pragma once

#include "game/toolkit/mediator.h"

namespace game {

/// Published on the message bus for every short tap, in the frame of its release.
class SingleClickCommand : public ICommand {};

/// A command for a recognised double tap; nothing in the game publishes it yet.
class DoubleClickCommand : public ICommand {};

}  // namespace game
