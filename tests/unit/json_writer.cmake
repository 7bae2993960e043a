# The compact JSON writer of the util layer.
velto_test(test_json_writer SOURCES ${CMAKE_CURRENT_LIST_DIR}/test_json_writer.cpp DEPS velto_util)
