#include "app/window_control.hpp"

#include "app/log.hpp"
#include "commands/dispatch.hpp"
#include "helper_link/helper_environment.hpp"
#include "helper_link/window_host.hpp"
#include "i18n/translate.hpp"
#include "platform/platform.hpp"
#include "status/hub.hpp"

#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <thread>

namespace app {
namespace {

// `hub` lives for the rest of the process, as the host does.
helper_link::LinkHooks program_hooks(status::Hub& hub) {
  helper_link::LinkHooks hooks;
  hooks.dispatch = [&hub](std::string_view name, const util::Json& arguments) {
    commands::CommandContext context;
    context.hub = &hub;
    context.close_window = close_window;
    return commands::dispatch(name, arguments, context);
  };
  hooks.log = [](const std::string& message) { log(message); };
  hooks.waits_on_daemons = commands::waits_on_daemons;
  return hooks;
}

// The one window host, made when the window is first asked for. Never destroyed: helper threads
// may still use it while the process ends.
std::mutex g_host_mutex;
helper_link::WindowHost* g_host = nullptr;

util::Result<helper_link::WindowHost*> window_host(status::Hub& hub) {
  const std::lock_guard lock(g_host_mutex);
  if (g_host == nullptr) {
    const auto program = platform::program_path();
    if (!program) {
      return util::fail("cannot find this program's own file: " + program.error());
    }
    auto helper = helper_link::find_helper_program(*program);
    if (!helper) {
      return helper.failure();
    }
    helper_link::WindowHostOptions options;
    options.helper_program = std::move(*helper);
    options.helper_environment = helper_link::helper_environment(
        {.gpu_usable = platform::gpu_usable(), .variable = helper_link::own_variable});
    options.hooks = program_hooks(hub);
    g_host = new helper_link::WindowHost(std::move(options));
  }
  return g_host;
}

} // namespace

void open_window(status::Hub& hub, std::optional<protocol::Tab> tab) {
  if (tab) {
    hub.set_tab(std::string(protocol::tab_name(*tab)));
  }
  std::thread([&hub] {
    auto host = window_host(hub);
    util::Result<void> opened = host ? (*host)->open() : util::Result<void>(util::fail(host.error()));
    if (!opened) {
      log("cannot open the window: " + opened.error());
    }
  }).detach();
}

void post_notice(status::Hub& hub, const std::string& text) {
  hub.set_notice(text);
}

util::Result<void> close_window() {
  helper_link::WindowHost* host = nullptr;
  {
    const std::lock_guard lock(g_host_mutex);
    host = g_host;
  }
  if (host == nullptr) {
    return util::fail(i18n::tr("no window is open"));
  }
  return host->close();
}

} // namespace app
