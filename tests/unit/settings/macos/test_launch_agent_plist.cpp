// The bytes of the launchd agent that starts the tray at login on macOS. Built only where launchd runs.

#include "settings/macos/launch_agent_plist.hpp"

#include <gtest/gtest.h>

#include <string>

namespace {

TEST(LaunchAgent, EscapesAmpersandFirstAndLeavesQuotes) {
  EXPECT_EQ(settings::xml_escape(R"(a&b<c>d"e'f&lt;)"), R"(a&amp;b&lt;c&gt;d"e'f&amp;lt;)");
}

TEST(LaunchAgent, ExactBytes) {
  const std::string plist = settings::launch_agent_plist(R"(/Apps/R&D <"new">/Velto's Tray)",
                                                         "/Users/a&b/Library/Logs/velto-tray.log");
  EXPECT_EQ(plist,
            "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
            "<!DOCTYPE plist PUBLIC \"-//Apple//DTD PLIST 1.0//EN\" "
            "\"http://www.apple.com/DTDs/PropertyList-1.0.dtd\">\n"
            "<plist version=\"1.0\">\n"
            "<dict>\n"
            "    <key>Label</key><string>com.velto.tray</string>\n"
            "    <key>ProgramArguments</key><array><string>/Apps/R&amp;D &lt;\"new\"&gt;/Velto's "
            "Tray</string></array>\n"
            "    <key>AssociatedBundleIdentifiers</key><array><string>com.velto.tray</string></array>\n"
            "    <key>RunAtLoad</key><true/>\n"
            "    <key>KeepAlive</key><dict><key>SuccessfulExit</key><false/></dict>\n"
            "    <key>LimitLoadToSessionType</key><string>Aqua</string>\n"
            "    <key>ProcessType</key><string>Interactive</string>\n"
            "    <key>StandardOutPath</key><string>/Users/a&amp;b/Library/Logs/velto-tray.log</string>\n"
            "    <key>StandardErrorPath</key><string>/Users/a&amp;b/Library/Logs/velto-tray.log</string>\n"
            "</dict>\n"
            "</plist>\n");
}

} // namespace
