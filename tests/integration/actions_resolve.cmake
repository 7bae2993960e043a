# Settling a conflict and restoring a deleted file against the demo daemon, through the actions the
# window's commands call.
velto_test(test_actions_resolve_end_to_end SOURCES
  ${CMAKE_CURRENT_LIST_DIR}/test_actions_resolve.cpp
  ${CMAKE_CURRENT_LIST_DIR}/../support/trash_home.cpp
  DEPS velto_actions velto_registry LABELS integration)
target_compile_definitions(test_actions_resolve_end_to_end PRIVATE
  VELTO_DEMO_DAEMON="$<TARGET_FILE:velto-demo-daemon>")
add_dependencies(test_actions_resolve_end_to_end velto-demo-daemon)
