// velto-tray-icons FOLDER: writes the tray's icon for every light as icon-{light}.png into FOLDER,
// drawn by the same code as the running tray's, for a person to look at.

#include "status/condition.hpp"
#include "tray/icon.hpp"
#include "tray/png.hpp"

#include <filesystem>
#include <fstream>
#include <iostream>
#include <string>

int main(int argc, char** argv) {
  if (argc != 2) {
    std::cerr << "usage: velto-tray-icons FOLDER\n";
    return 64;
  }
  const std::filesystem::path folder = argv[1];
  std::error_code error;
  std::filesystem::create_directories(folder, error);
  using status::Light;
  for (const Light light :
       {Light::Synced, Light::Syncing, Light::Waiting, Light::Paused, Light::Error, Light::NotRunning}) {
    const auto png = tray::encode_png(tray::draw_icon(light));
    const auto path = folder / ("icon-" + std::string(status::light_name(light)) + ".png");
    std::ofstream file(path, std::ios::binary);
    file.write(reinterpret_cast<const char*>(png.data()), static_cast<std::streamsize>(png.size()));
    if (!file.flush()) {
      std::cerr << "velto-tray-icons: cannot write " << path.string() << "\n";
      return 1;
    }
    std::cout << path.string() << "\n";
  }
  return 0;
}
