# A second launch's window request: what the running tray accepts, and its listener over a real socket.
velto_test(test_window_handover SOURCES
  ${CMAKE_CURRENT_LIST_DIR}/test_window_request.cpp
  ${CMAKE_CURRENT_LIST_DIR}/test_window_handover.cpp
  DEPS velto_app)
