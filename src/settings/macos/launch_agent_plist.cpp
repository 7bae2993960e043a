#include "settings/macos/launch_agent_plist.hpp"

#include "settings/login.hpp"

namespace settings {

std::filesystem::path launch_agent_path(const std::filesystem::path& home) {
  return home / "Library/LaunchAgents" / (std::string(k_login_label) + ".plist");
}

std::filesystem::path launch_agent_log_path(const std::filesystem::path& home) {
  return home / "Library/Logs/velto-tray.log";
}

std::string xml_escape(std::string_view text) {
  std::string escaped;
  escaped.reserve(text.size());
  for (const char c : text) {
    switch (c) {
    case '&':
      escaped += "&amp;";
      break;
    case '<':
      escaped += "&lt;";
      break;
    case '>':
      escaped += "&gt;";
      break;
    default:
      escaped.push_back(c);
    }
  }
  return escaped;
}

std::string launch_agent_plist(std::string_view program_path, std::string_view log_path) {
  const std::string label(k_login_label);
  const std::string program = xml_escape(program_path);
  const std::string log = xml_escape(log_path);
  std::string text;
  text += "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n";
  text += "<!DOCTYPE plist PUBLIC \"-//Apple//DTD PLIST 1.0//EN\" "
          "\"http://www.apple.com/DTDs/PropertyList-1.0.dtd\">\n";
  text += "<plist version=\"1.0\">\n";
  text += "<dict>\n";
  text += "    <key>Label</key><string>" + label + "</string>\n";
  text += "    <key>ProgramArguments</key><array><string>" + program + "</string></array>\n";
  text += "    <key>AssociatedBundleIdentifiers</key><array><string>" + label + "</string></array>\n";
  text += "    <key>RunAtLoad</key><true/>\n";
  text += "    <key>KeepAlive</key><dict><key>SuccessfulExit</key><false/></dict>\n";
  text += "    <key>LimitLoadToSessionType</key><string>Aqua</string>\n";
  text += "    <key>ProcessType</key><string>Interactive</string>\n";
  text += "    <key>StandardOutPath</key><string>" + log + "</string>\n";
  text += "    <key>StandardErrorPath</key><string>" + log + "</string>\n";
  text += "</dict>\n";
  text += "</plist>\n";
  return text;
}

} // namespace settings
