# The tray at run time against a fake shell.
velto_test(test_tray_runtime SOURCES test_tray_runtime.cpp DEPS velto_app)
