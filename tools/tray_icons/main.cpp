// velto-tray-icons: pictures drawn by the same code as the running tray's.
//   velto-tray-icons FOLDER               the tray's icon for every light, as FOLDER/icon-{light}.png,
//                                         for a person to look at
//   velto-tray-icons --app-icons FOLDER   the application's icon at every theme size and scalable,
//                                         laid out as an icon theme: FOLDER/{N}x{N}/apps/{id}.png and
//                                         FOLDER/scalable/apps/{id}.svg, {id} the desktop's name for
//                                         the program (the build installs these into the hicolor theme)

#include "platform/desktop_id.hpp"
#include "status/condition.hpp"
#include "tray/icon.hpp"
#include "tray/png.hpp"

#include <filesystem>
#include <fstream>
#include <iostream>
#include <string>
#include <string_view>
#include <vector>

namespace {

namespace fs = std::filesystem;

constexpr std::string_view k_usage = "usage: velto-tray-icons FOLDER\n"
                                     "       velto-tray-icons --app-icons FOLDER\n"
                                     "  FOLDER               the icon of every light, as icon-{light}.png\n"
                                     "  --app-icons FOLDER   the application's icon at every theme size,\n"
                                     "                       as {N}x{N}/apps/com.velto.tray.png, and\n"
                                     "                       scalable/apps/com.velto.tray.svg\n";
constexpr int k_exit_usage = 64;

// Writes `bytes` at `path`, making its folder; prints the path. False when it failed, with the
// reason on standard error.
bool write_file(const fs::path& path, std::string_view bytes) {
  std::error_code error;
  fs::create_directories(path.parent_path(), error);
  std::ofstream file(path, std::ios::binary);
  file.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  if (!file.flush()) {
    std::cerr << "velto-tray-icons: cannot write " << path.string() << "\n";
    return false;
  }
  std::cout << path.string() << "\n";
  return true;
}

bool write_png(const fs::path& path, const shell::Image& image) {
  const auto png = tray::encode_png(image);
  return write_file(path, std::string_view(reinterpret_cast<const char*>(png.data()), png.size()));
}

int write_light_icons(const fs::path& folder) {
  using status::Light;
  for (const Light light :
       {Light::Synced, Light::Syncing, Light::Waiting, Light::Paused, Light::Error, Light::NotRunning}) {
    if (!write_png(folder / ("icon-" + std::string(status::light_name(light)) + ".png"),
                   tray::draw_icon(light))) {
      return 1;
    }
  }
  return 0;
}

int write_app_icons(const fs::path& folder) {
  const std::string id = platform::k_desktop_id;
  for (const int size : tray::k_app_icon_sizes) {
    const std::string theme_size = std::to_string(size) + "x" + std::to_string(size);
    if (!write_png(folder / theme_size / "apps" / (id + ".png"),
                   tray::draw_icon(tray::k_app_icon_light, size))) {
      return 1;
    }
  }
  const bool written =
      write_file(folder / "scalable" / "apps" / (id + ".svg"), tray::draw_icon_svg(tray::k_app_icon_light));
  return written ? 0 : 1;
}

bool is_option(std::string_view argument) {
  return argument.starts_with('-');
}

} // namespace

int main(int argc, char** argv) {
  const std::vector<std::string_view> arguments(argv + 1, argv + argc);
  if (arguments.size() == 1 && (arguments[0] == "--help" || arguments[0] == "-h")) {
    std::cout << k_usage;
    return 0;
  }
  if (arguments.size() == 1 && !is_option(arguments[0])) {
    return write_light_icons(fs::path(arguments[0]));
  }
  if (arguments.size() == 2 && arguments[0] == "--app-icons" && !is_option(arguments[1])) {
    return write_app_icons(fs::path(arguments[1]));
  }
  std::cerr << k_usage;
  return k_exit_usage;
}
