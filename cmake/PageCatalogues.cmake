# The page's catalogues: the window's page translates its own texts from the same translations as
# the programs. Each language of po/LINGUAS (po/LANG.po), and the pseudo-language when the build
# makes one (VELTO_PSEUDO_PO, a file named LANG.po), becomes i18n-LANG.js in
# VELTO_PAGE_GENERATED_DIR: an ES module whose default export is the catalogue as JSON
# (cmake/page_catalogue.py). The window helper embeds them and the page tests serve them, as
# web/files.txt lists them. Gives
#   VELTO_PAGE_CATALOGUES   the modules' file names;
# and the target velto_page_catalogues, which writes them.
find_package(Python3 REQUIRED COMPONENTS Interpreter)

set(linguas ${PROJECT_SOURCE_DIR}/po/LINGUAS)
set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${linguas})
file(STRINGS ${linguas} page_languages REGEX "^[a-zA-Z_@]+$")
set(page_po_files "")
foreach(language ${page_languages})
  list(APPEND page_po_files ${PROJECT_SOURCE_DIR}/po/${language}.po)
endforeach()
if(VELTO_PSEUDO_PO)
  list(APPEND page_po_files ${VELTO_PSEUDO_PO})
endif()

set(page_catalogue_script ${PROJECT_SOURCE_DIR}/cmake/page_catalogue.py)
set(VELTO_PAGE_CATALOGUES "")
set(page_catalogue_outputs "")
foreach(po ${page_po_files})
  # The language is the file's name: po/de.po, en@pseudo.po.
  get_filename_component(language ${po} NAME_WLE)
  set(output ${VELTO_PAGE_GENERATED_DIR}/i18n-${language}.js)
  add_custom_command(OUTPUT ${output}
    COMMAND Python3::Interpreter ${page_catalogue_script} ${language} ${po} ${output}
    DEPENDS ${page_catalogue_script} ${po}
    COMMENT "Writing the page's ${language} catalogue")
  list(APPEND VELTO_PAGE_CATALOGUES i18n-${language}.js)
  list(APPEND page_catalogue_outputs ${output})
endforeach()
add_custom_target(velto_page_catalogues ALL DEPENDS ${page_catalogue_outputs})
# The pseudo-language's .po is made by a rule of the translations' own target.
if(VELTO_PSEUDO_PO AND TARGET translations)
  add_dependencies(velto_page_catalogues translations)
endif()
