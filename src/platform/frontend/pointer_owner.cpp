/*
 * Keeps a list of pressed devices in press order and one optional owner, and passes only the
 * owner's events to the sink. Down, Move and Lift keep the list current even for devices that
 * don't own the pointer, so HandOver can press at the front entry's latest position.
 */
#include "platform/frontend/pointer_owner.h"

#include <algorithm>

namespace frontend {

bool PointerOwner::Down(Device d, float x, float y) {
  auto it =
      std::find_if(down_.begin(), down_.end(), [&](const Pressed& p) { return p.device == d; });
  // A repeated Down updates the entry in place, so the device keeps its turn in the order.
  if (it == down_.end())
    down_.push_back({d, x, y});
  else
    *it = {d, x, y};
  if (owner_) return false;
  owner_ = d;
  sink_({engine::PointerAction::Down, x, y});
  return true;
}

bool PointerOwner::Move(Device d, float x, float y) {
  auto it =
      std::find_if(down_.begin(), down_.end(), [&](const Pressed& p) { return p.device == d; });
  if (it == down_.end()) return false;  // never seen going down, or forgotten
  it->x = x;
  it->y = y;
  if (owner_ != d) return false;
  sink_({engine::PointerAction::Move, x, y});
  return true;
}

bool PointerOwner::Lift(Device d, float x, float y, engine::PointerAction action, bool handOver) {
  auto it =
      std::find_if(down_.begin(), down_.end(), [&](const Pressed& p) { return p.device == d; });
  if (it == down_.end()) return false;
  down_.erase(it);
  if (owner_ != d) return false;
  // Cleared before HandOver, which does nothing while an owner is set.
  owner_.reset();
  sink_({action, x, y});
  if (handOver) HandOver();
  return true;
}

// The owner gone, the earliest device still down steers on: a new press from where it is.
void PointerOwner::HandOver() {
  if (owner_ || down_.empty()) return;
  owner_ = down_.front().device;
  sink_({engine::PointerAction::Down, down_.front().x, down_.front().y});
}

void PointerOwner::Forget(Device d) {
  std::erase_if(down_, [&](const Pressed& p) { return p.device == d; });
  if (owner_ == d) owner_.reset();
}

void PointerOwner::Forget() {
  down_.clear();
  owner_.reset();
}

}  // namespace frontend
