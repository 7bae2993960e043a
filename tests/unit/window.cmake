# The window's host side: the snapshot the page draws and the dispatcher of its commands.
velto_test(test_window SOURCES
  ${CMAKE_CURRENT_LIST_DIR}/test_window_snapshot.cpp
  DEPS velto_window)
