velto_test(test_tray SOURCES test_tray_icon.cpp test_tray_menu_model.cpp test_tray_menu.cpp test_tray_refresher.cpp
  DEPS velto_tray)
target_compile_definitions(test_tray PRIVATE VELTO_TRAY_PICTURES="${CMAKE_CURRENT_BINARY_DIR}/tray-icons")
