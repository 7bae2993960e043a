#pragma once
// A fixture for tests that word times: the zone is UTC and the tray's settings are read afresh from
// an empty user directory of the test's own, so the clock in force is the default 24-hour one.
// Header only: the tests that use it link the settings library, the support library does not.

#include "settings/settings.hpp"
#include "support/temp_dir.hpp"

#include <gtest/gtest.h>

#include <ctime>
#include <optional>

namespace testing_support {

class UtcSettingsTest : public ::testing::Test {
protected:
  void SetUp() override {
    m_zone.emplace("TZ", "UTC");
    ::tzset();
    m_user_dir.emplace("VELTO_USER_DIR", (m_dir / "user").string());
    settings::load_settings();
  }
  void TearDown() override {
    m_user_dir.reset();
    m_zone.reset();
    ::tzset();
  }

  TempDir m_dir;
  std::optional<ScopedEnv> m_zone;
  std::optional<ScopedEnv> m_user_dir;
};

} // namespace testing_support
