# The window's tabs have one table, k_tab_names in protocol/tab.hpp. What is not C++ takes them from
# there: this reads the table's text (as data/ reads the icon sizes from src/tray/icon.hpp) and gives
#   VELTO_TAB_NAMES            the names, a CMake list in the window's order;
#   VELTO_PAGE_GENERATED_DIR   the folder of the page's modules the build writes: tabs.js, the module
#                              `export const TABS = [...]` that the page imports, which the window
#                              helper embeds and the page tests serve beside web/'s own files.
set(tab_header ${PROJECT_SOURCE_DIR}/protocol/tab.hpp)
set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${tab_header})
file(READ ${tab_header} tab_header_text)
if(NOT tab_header_text MATCHES "k_tab_names = {([^}]*)}")
  message(FATAL_ERROR "${tab_header} no longer holds k_tab_names = {\"name\", ...}")
endif()
set(tab_initialiser "${CMAKE_MATCH_1}")
string(REGEX MATCHALL "\"[a-z]+\"" tab_names_quoted "${tab_initialiser}")
# Nothing else may stand in the initialiser, lest a name be missed here that the C++ code has.
string(REGEX REPLACE "\"[a-z]+\"|[ ,\n]" "" tab_rest "${tab_initialiser}")
list(LENGTH tab_names_quoted tab_count)
if(NOT tab_rest STREQUAL "" OR tab_count EQUAL 0)
  message(FATAL_ERROR "${tab_header}: k_tab_names must be a list of quoted lower-case names only")
endif()
string(REPLACE "\"" "" VELTO_TAB_NAMES "${tab_names_quoted}")

set(VELTO_PAGE_GENERATED_DIR ${PROJECT_BINARY_DIR}/page)
list(TRANSFORM VELTO_TAB_NAMES PREPEND "'" OUTPUT_VARIABLE tabs_js_names)
list(TRANSFORM tabs_js_names APPEND "'")
list(JOIN tabs_js_names ", " tabs_js_names)
# Written only when its text changes, so that a new configuration does not rebuild the window.
file(CONFIGURE OUTPUT ${VELTO_PAGE_GENERATED_DIR}/tabs.js
     CONTENT "// Made by the build from k_tab_names in protocol/tab.hpp, the one table of the window's tabs:\n// their names, in the order the window shows them.\nexport const TABS = [@tabs_js_names@];\n"
     @ONLY)
