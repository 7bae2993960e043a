# The tray program run in temporary user folders: one tray per user, the wait after a restart, the
# start without a home directory, and the restart of a process older than its program file.
velto_test(test_tray_process SOURCES ${CMAKE_CURRENT_LIST_DIR}/test_tray_process.cpp LABELS integration)
add_dependencies(test_tray_process velto-tray)
# Qt's own refusal of a platform it cannot open is met in the shell library.
if(TARGET velto_shell)
  add_dependencies(test_tray_process velto_shell)
  target_compile_definitions(test_tray_process PRIVATE VELTO_WITH_SHELL)
endif()
