# Settling conflicts against real files and the desktop's Trash, and the deleted list and restore.
velto_test(test_actions_resolve SOURCES
  ${CMAKE_CURRENT_LIST_DIR}/test_actions_conflicts.cpp
  ${CMAKE_CURRENT_LIST_DIR}/test_actions_deleted.cpp
  ${CMAKE_CURRENT_LIST_DIR}/test_actions_stand_ins.cpp
  ${CMAKE_CURRENT_LIST_DIR}/../support/trash_home.cpp
  DEPS velto_actions)
