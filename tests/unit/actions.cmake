# The actions: paths inside a root, running system tools, opening folders, changes and pages.
velto_test(test_actions SOURCES
  ${CMAKE_CURRENT_LIST_DIR}/test_actions_paths.cpp
  ${CMAKE_CURRENT_LIST_DIR}/test_actions_tools.cpp
  ${CMAKE_CURRENT_LIST_DIR}/test_actions_folder.cpp
  ${CMAKE_CURRENT_LIST_DIR}/test_actions_server.cpp
  ${CMAKE_CURRENT_LIST_DIR}/test_actions_stand_ins.cpp
  DEPS velto_actions)
