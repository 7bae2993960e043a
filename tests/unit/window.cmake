# The window's host side: the snapshot the page draws and the dispatcher of its commands, run against
# fake daemons and stand-ins for the desktop's tools.
velto_test(test_window SOURCES
  ${CMAKE_CURRENT_LIST_DIR}/test_window_snapshot.cpp
  ${CMAKE_CURRENT_LIST_DIR}/test_window_dispatch.cpp
  ${CMAKE_CURRENT_LIST_DIR}/test_actions_stand_ins.cpp
  DEPS velto_window)
