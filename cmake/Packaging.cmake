# The Debian package: `cpack -G DEB` in a build folder packs what `cmake --install` puts in place,
# under /usr, as velto-tray_{version}_{architecture}.deb.

# cpack reads this file a second time, as the script it runs once it has staged the files
# (CPACK_PRE_BUILD_SCRIPTS below). Then it only adds the libraries' packages to Depends and ends.
# dpkg-shlibdeps turns the libraries every staged program and library links (the C++ runtime, GLib's
# GIO, Qt) into the packages that hold them. It runs here rather than through CPack's own
# CPACK_DEBIAN_PACKAGE_SHLIBDEPS, which also writes postinst and postrm scripts that run ldconfig
# for any library under usr/lib, even in a private folder such as lib/velto-tray/ that the loader
# never searches: the shell library is opened by its path, so ldconfig has nothing to do.
if(DEFINED CPACK_TEMPORARY_INSTALL_DIRECTORY)
  set(staged ${CPACK_TEMPORARY_INSTALL_DIRECTORY})
  file(GLOB_RECURSE staged_files LIST_DIRECTORIES false RELATIVE ${staged} ${staged}/*)
  set(elf_files "")
  foreach(staged_file ${staged_files})
    file(READ ${staged}/${staged_file} magic LIMIT 4 HEX)
    if(magic STREQUAL "7f454c46")
      list(APPEND elf_files ${staged_file})
    endif()
  endforeach()
  # dpkg-shlibdeps wants a debian/control, and finds the package's root by its DEBIAN folder.
  file(MAKE_DIRECTORY ${staged}/DEBIAN ${staged}/debian)
  file(TOUCH ${staged}/debian/control)
  execute_process(COMMAND dpkg-shlibdeps -O ${elf_files}
                  WORKING_DIRECTORY ${staged}
                  OUTPUT_VARIABLE substvars
                  ERROR_VARIABLE complaints
                  RESULT_VARIABLE status)
  file(REMOVE_RECURSE ${staged}/DEBIAN ${staged}/debian)
  if(NOT status EQUAL 0 OR NOT substvars MATCHES "shlibs:Depends=([^\n]+)")
    message(FATAL_ERROR "dpkg-shlibdeps found no dependencies of ${elf_files}: ${complaints}")
  endif()
  if(complaints)
    message(WARNING "dpkg-shlibdeps: ${complaints}")
  endif()
  string(APPEND CPACK_DEBIAN_PACKAGE_DEPENDS ", ${CMAKE_MATCH_1}")
  return()
endif()

include(GNUInstallDirs)
set(velto_default_maintainer "The velto-tray developers <velto-tray@velto.invalid>")
set(VELTO_MAINTAINER "${velto_default_maintainer}" CACHE STRING
    "The Debian package's Maintainer field: a name and an e-mail address, as in Name <address>")
# Build folders made while the default had no address keep that default in their cache; it was
# never anyone's choice, so it gives way to the default that Debian accepts.
if(VELTO_MAINTAINER STREQUAL "The velto-tray developers")
  set_property(CACHE VELTO_MAINTAINER PROPERTY VALUE "${velto_default_maintainer}")
endif()
if(NOT VELTO_MAINTAINER MATCHES "^[^<>@]*[^<>@ ] <[^<>@ ]+@[^<>@ ]+\\.[^<>@ ]+>$")
  message(WARNING "VELTO_MAINTAINER is \"${VELTO_MAINTAINER}\": Debian wants a name and an address, "
                  "as in \"Name <name@example.org>\"")
endif()

set(CPACK_PACKAGE_NAME velto-tray)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_VENDOR "The velto-tray developers")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "system-tray companion of the Velto file-synchronisation tool")
# The long description: dpkg shows it indented by one space under the summary, and Debian asks for
# lines of at most 80 columns with that space.
set(CPACK_PACKAGE_DESCRIPTION
    "Every folder Velto keeps in step with a server has its own daemon. The tray
reads the device's registry of synced folders, listens to every daemon and
shows one coloured light for the device, a menu with each folder's status and
actions, and a window to look at recent activity, problems, conflicts and files
deleted on the server. A command-line probe prints the same judgements as plain
text.")
set(CPACK_RESOURCE_FILE_LICENSE ${PROJECT_SOURCE_DIR}/LICENSE)
set(CPACK_PACKAGE_CONTACT "${VELTO_MAINTAINER}")
set(CPACK_STRIP_FILES ON)

set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_MAINTAINER "${VELTO_MAINTAINER}")
# Debian's section for programs that keep files in step over a network (its other sync clients').
set(CPACK_DEBIAN_PACKAGE_SECTION net)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
if(VELTO_HOMEPAGE)
  set(CPACK_DEBIAN_PACKAGE_HOMEPAGE "${VELTO_HOMEPAGE}")
endif()
# The tools the tray runs rather than links: xdg-open opens folders, files and web pages; the
# clipboard tool of a Wayland or an X session copies; Qt's Wayland platform plugin lets the tray
# start in a Wayland session without X. The linked libraries' packages are added when cpack has
# staged the files (above).
set(CPACK_DEBIAN_PACKAGE_DEPENDS "xdg-utils")
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS "qt6-wayland, wl-clipboard | xclip")
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS OFF)
set(CPACK_PRE_BUILD_SCRIPTS ${CMAKE_CURRENT_LIST_FILE})

# The package's changelog. A version without a Debian revision makes it a native package, whose one
# changelog is changelog.gz, in the Debian format and compressed as the manual page is.
execute_process(COMMAND env LC_ALL=C date -u -R -d "${VELTO_RELEASE_DATE} 00:00 UTC"
                OUTPUT_VARIABLE changelog_date
                OUTPUT_STRIP_TRAILING_WHITESPACE
                RESULT_VARIABLE status)
if(NOT status EQUAL 0)
  message(FATAL_ERROR "date cannot read VELTO_RELEASE_DATE ${VELTO_RELEASE_DATE}")
endif()
configure_file(${PROJECT_SOURCE_DIR}/data/changelog.in ${PROJECT_BINARY_DIR}/changelog @ONLY)
find_program(VELTO_GZIP gzip REQUIRED)
execute_process(COMMAND ${VELTO_GZIP} -9 -n -c ${PROJECT_BINARY_DIR}/changelog
                OUTPUT_FILE ${PROJECT_BINARY_DIR}/changelog.gz
                RESULT_VARIABLE status)
if(NOT status EQUAL 0)
  message(FATAL_ERROR "gzip could not compress ${PROJECT_BINARY_DIR}/changelog")
endif()
install(FILES ${PROJECT_BINARY_DIR}/changelog.gz DESTINATION ${CMAKE_INSTALL_DATAROOTDIR}/doc/velto-tray)

include(CPack)
