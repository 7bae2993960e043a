# Start-up: the log, the program's identity and restart, the single-instance lock.
velto_test(test_startup SOURCES test_startup_log.cpp test_startup_restart.cpp test_startup_lock.cpp
  test_startup_display.cpp DEPS velto_app)
