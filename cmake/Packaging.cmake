# Installation and packaging:
#   cmake --install BUILD [--prefix DIR]   the two programs, and on Linux a desktop entry and icons
#   cpack -G DEB  (in BUILD)               a Debian package of the same files under /usr
include(GNUInstallDirs)

# The programs link only system libraries: no run-time search path in the installed copies.
set_target_properties(tarnwick tarnwick-db PROPERTIES INSTALL_RPATH "")
install(TARGETS tarnwick tarnwick-db RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})

if(UNIX AND NOT APPLE)
    set(tarnwick_packaging ${PROJECT_SOURCE_DIR}/packaging)
    install(FILES ${tarnwick_packaging}/tarnwick.desktop
            DESTINATION ${CMAKE_INSTALL_DATADIR}/applications)
    # hicolor/<size>/apps/tarnwick.png and hicolor/scalable/apps/tarnwick.svg
    # (the PNGs are rendered from the SVG by packaging/make-icons.sh).
    install(DIRECTORY ${tarnwick_packaging}/icons/hicolor
            DESTINATION ${CMAKE_INSTALL_DATADIR}/icons)

    if(BUILD_TESTING)
        # Installs into a folder of the build tree and checks what landed where.
        add_test(NAME install_layout
                 COMMAND ${CMAKE_COMMAND} -D BUILD_DIR=${PROJECT_BINARY_DIR}
                         -D PREFIX=${PROJECT_BINARY_DIR}/install-check/usr
                         -D SAMPLES=${PROJECT_SOURCE_DIR}/samples
                         -P ${tarnwick_packaging}/CheckInstall.cmake)
    endif()
endif()

set(TARNWICK_PACKAGE_MAINTAINER "Tarnwick authors" CACHE STRING
    "Maintainer field of the Debian package (Name <address>)")

set(CPACK_PACKAGE_NAME tarnwick)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_VENDOR "Tarnwick authors")
set(CPACK_PACKAGE_CONTACT "${TARNWICK_PACKAGE_MAINTAINER}")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY
    "editor for the monster, item and monster skill databases of a game server")
set(CPACK_PACKAGE_DESCRIPTION
    "Tarnwick loads the comma-separated text databases of a game server (monsters,
items with their scripts, monster skills), lists their records, edits the fields
of a record in labelled boxes, adds and removes records, searches, follows the
cross-references between them (drops, dropped-by, skills) and writes the files
back. Saves are atomic: a failed save leaves the old file intact.
.
tarnwick-db checks and normalises database files from a script.")
set(CPACK_STRIP_FILES ON)
set(CPACK_GENERATOR DEB)

set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION utils)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
# The libraries come from dpkg-shlibdeps; the platform plugins (xcb, wayland) are only loaded at
# run time, and without them the window cannot open.
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_DEPENDS "qt6-qpa-plugins")
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS "hicolor-icon-theme")

include(CPack)
