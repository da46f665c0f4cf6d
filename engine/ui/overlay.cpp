/*
 * Gathers text labels in one pair of lists shared by the whole program: Label appends to pending,
 * and Finish turns pending into last for drawing.
 */
#include "engine/ui/overlay.h"

#include "engine/core/world.h"
#include "engine/ui/ui_system.h"

namespace engine::ui {
namespace {

struct Queues {
  std::vector<Overlay::Item> pending;
  std::vector<Overlay::Item> last;
};

Queues& TheQueues() {
  static Queues queues;
  return queues;
}

}  // namespace

void Overlay::Label(const Rect& rect, std::string text, const OverlayStyle& style) {
  if (FindSystem<UISystem>() == nullptr) return;
  TheQueues().pending.push_back({rect, std::move(text), style});
}

const std::vector<Overlay::Item>& Overlay::Pending() { return TheQueues().pending; }

const std::vector<Overlay::Item>& Overlay::LastFrame() { return TheQueues().last; }

const std::vector<Overlay::Item>& Overlay::Finish() {
  Queues& queues = TheQueues();
  // After the swap, pending holds the previous frame's labels; clearing them keeps the storage, so
  // the two lists reuse their memory in turn.
  queues.last.swap(queues.pending);
  queues.pending.clear();
  return queues.last;
}

void Overlay::Reset() {
  TheQueues().pending.clear();
  TheQueues().last.clear();
}

}  // namespace engine::ui
