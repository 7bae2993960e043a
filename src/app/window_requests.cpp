#include "app/window_requests.hpp"

#include "status/hub.hpp"

namespace app {

void open_window(const std::optional<std::string>& tab) {
  if (tab) {
    status::hub().set_tab(*tab);
  }
}

void post_notice(const std::string& text) {
  status::hub().set_notice(text);
}

} // namespace app
