# The tray's end of the window helper: framing, the worker threads, starting and losing the helper.
velto_test(test_window_link SOURCES test_window_link.cpp DEPS velto_window_link)
