#include "app/tray_quit.hpp"

#include <mutex>
#include <utility>

namespace app {
namespace {

std::mutex g_mutex;
std::function<void()> g_quitter;
bool g_asked = false;

} // namespace

void quit_tray() {
  std::function<void()> quitter;
  {
    const std::lock_guard lock(g_mutex);
    if (!g_quitter) {
      g_asked = true;
      return;
    }
    quitter = g_quitter;
  }
  quitter();
}

void set_tray_quitter(const std::function<void()>& quitter) {
  bool asked = false;
  {
    const std::lock_guard lock(g_mutex);
    g_quitter = quitter;
    asked = std::exchange(g_asked, false);
  }
  if (asked) {
    quitter();
  }
}

} // namespace app
