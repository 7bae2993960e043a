# The Debian package: `cpack -G DEB` in a build folder packs what `cmake --install` puts in place,
# under /usr, as velto-tray_{version}_{architecture}.deb.
set(VELTO_MAINTAINER "The velto-tray developers" CACHE STRING "The Debian package's Maintainer field")

set(CPACK_PACKAGE_NAME velto-tray)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_VENDOR "The velto-tray developers")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "system-tray companion of the Velto file-synchronisation tool")
# The long description: dpkg shows it indented under the summary.
set(CPACK_PACKAGE_DESCRIPTION
    "Every folder Velto keeps in step with a server has its own daemon. The tray reads the device's
registry of synced folders, listens to every daemon and shows one coloured light for the device,
a menu with each folder's status and actions, and a window to look at recent activity, problems,
conflicts and files deleted on the server. A command-line probe prints the same judgements as
plain text.")
set(CPACK_RESOURCE_FILE_LICENSE ${PROJECT_SOURCE_DIR}/LICENSE)
set(CPACK_PACKAGE_CONTACT "${VELTO_MAINTAINER}")
set(CPACK_STRIP_FILES ON)

set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_MAINTAINER "${VELTO_MAINTAINER}")
set(CPACK_DEBIAN_PACKAGE_SECTION utils)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
if(VELTO_HOMEPAGE)
  set(CPACK_DEBIAN_PACKAGE_HOMEPAGE "${VELTO_HOMEPAGE}")
endif()
# dpkg-shlibdeps reads the libraries every installed program and library links (the C++ runtime,
# GLib's GIO, Qt) and turns them into the packages that hold them. The shell library lives in a
# private folder that no library path names; dpkg-shlibdeps is told where it is built, should
# anything ever link it rather than open it at run time.
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS_PRIVATE_DIRS ${PROJECT_BINARY_DIR})
# The tools the tray runs rather than links: xdg-open opens folders, files and web pages; the
# clipboard tool of a Wayland or an X session copies; Qt's Wayland platform plugin lets the tray
# start in a Wayland session without X.
set(CPACK_DEBIAN_PACKAGE_DEPENDS "xdg-utils")
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS "qt6-wayland, wl-clipboard | xclip")

include(CPack)
