# Installing the program as a desktop application, and its Debian package.
#
# `cmake --install` puts the program in bin/, and under share/ a desktop entry, the icon at
# 32 x 32 and as SVG, and AppStream metadata, all named by the application id. `cpack` (or the
# `package` target) makes a .deb of the same files for /usr.
include(GNUInstallDirs)

set(QUORVEL_APP_ID "io.github.quorvel.Quorvel")
set(QUORVEL_DATA_DIR "${PROJECT_SOURCE_DIR}/data")
set(QUORVEL_ICON_PNG "${QUORVEL_DATA_DIR}/icons/32x32/${QUORVEL_APP_ID}.png")

# Every library the program links is in the system's own library directories, so the installed
# binary needs no run path (qt_standard_project_setup would give it $ORIGIN/../lib).
set_target_properties(quorvel PROPERTIES INSTALL_RPATH "")
install(TARGETS quorvel RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
install(FILES "${QUORVEL_DATA_DIR}/${QUORVEL_APP_ID}.desktop"
    DESTINATION ${CMAKE_INSTALL_DATADIR}/applications)
install(FILES "${QUORVEL_DATA_DIR}/${QUORVEL_APP_ID}.metainfo.xml"
    DESTINATION ${CMAKE_INSTALL_DATADIR}/metainfo)
install(FILES "${QUORVEL_ICON_PNG}"
    DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/32x32/apps)
install(FILES "${QUORVEL_DATA_DIR}/icons/scalable/${QUORVEL_APP_ID}.svg"
    DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/scalable/apps)
# The captions' font is built into the program; its licence notice goes with it.
install(FILES "${QUORVEL_DATA_DIR}/fonts/quorvel-captions-LICENSE.txt"
    DESTINATION ${CMAKE_INSTALL_DOCDIR})

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME quorvel)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_VENDOR "Quorvel developers")
set(CPACK_PACKAGE_CONTACT "Quorvel developers"
    CACHE STRING "Maintainer of the Debian package")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "small, fast desktop colour picker")
set(CPACK_PACKAGE_DESCRIPTION "Drag one of two screen droppers anywhere over the screen to \
pick two colours and see their mix. Colours are shown as swatches and #RRGGBB codes; seven \
favourite rows keep colours across runs.")
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION graphics)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
# The libraries come from what the program really links: dpkg-shlibdeps (dpkg-dev) reads them
# from the binary and names the packages that provide them, with their minimum versions.
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
# Beyond the linked libraries: Qt's Wayland platform plugin, so Wayland desktops run the program
# natively, and the desktop portal, through which it picks colours there. The Japanese captions'
# font is built into the program, and Qt's xcb platform plugin is in libqt6gui6, which the linked
# libraries already name (qt6-qpa-plugins holds only the VNC and TUIO plugins);
# tests/package/test-package.sh checks these.
set(CPACK_DEBIAN_PACKAGE_DEPENDS "qt6-wayland")
# The colour chooser's title, 色の選択, is drawn by the window manager with the system's fonts,
# not the program's: without a Japanese font it shows as boxes. Qt's own translations give the
# code fields' menu in the user's language.
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS
    "xdg-desktop-portal, fonts-noto-cjk | fonts-ipafont-gothic, qt6-translations-l10n")

include(CPack)
