// The list of mouse listeners: a handful of entries at most, searched in order.
#include "graphics/kwmouselisteners.h"

#include <cstddef>
#include <vector>

namespace {

struct Listener {
  void* owner;
  kwMouseCallback callback;
};

std::vector<Listener> listeners;

}  // namespace

void kwAddMouseListener(void* owner, kwMouseCallback callback) {
  for (Listener& listener : listeners) {
    if (listener.owner == owner) {
      listener.callback = callback;
      return;
    }
  }
  listeners.push_back({owner, callback});
}

void kwRemoveMouseListener(void* owner) {
  for (std::size_t i = 0; i < listeners.size(); i++) {
    if (listeners[i].owner == owner) {
      listeners.erase(listeners.begin() + static_cast<std::ptrdiff_t>(i));
      return;
    }
  }
}

bool kwHasMouseListener(void* owner) {
  for (const Listener& listener : listeners) {
    if (listener.owner == owner) return true;
  }
  return false;
}

void kwNotifyMouseListeners(const kwMouseEvent& event) {
  // By index: a callback that removes a listener shortens the list under us.
  for (std::size_t i = 0; i < listeners.size(); i++) listeners[i].callback(listeners[i].owner, event);
}
