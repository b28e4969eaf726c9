# Installing like a desktop application (cmake --install) and the Debian
# package built from the same layout (scripts/package).
include(GNUInstallDirs)
install(TARGETS VornexDoc vornexdoc-fill vornexdoc-createdb vornexdoc-translit RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
# Found there by the application when they are not beside the executable.
install(FILES ${CMAKE_SOURCE_DIR}/lang/rus.lng ${CMAKE_SOURCE_DIR}/lang/kaz.lng
              ${CMAKE_BINARY_DIR}/app/hlp_rus.pdf ${CMAKE_BINARY_DIR}/app/hlp_kaz.pdf
        DESTINATION ${CMAKE_INSTALL_DATADIR}/vornexdoc)
install(FILES ${CMAKE_SOURCE_DIR}/app/vornexdoc.desktop DESTINATION ${CMAKE_INSTALL_DATADIR}/applications)
install(FILES ${CMAKE_SOURCE_DIR}/app/icons/logo.svg
        DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/scalable/apps RENAME vornexdoc.svg)
foreach(size 48 128 256)
  install(FILES ${CMAKE_SOURCE_DIR}/app/icons/vornexdoc-${size}.png
          DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/${size}x${size}/apps RENAME vornexdoc.png)
endforeach()
# The office backend, opened by the programs on first use (found from bin/).
if(VX_DOCGEN_UNO)
  install(TARGETS vornexdoc-uno LIBRARY DESTINATION lib/vornexdoc)
endif()

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME vornexdoc)
set(CPACK_PACKAGE_VENDOR "Vornex")
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "Fills standard documents in Russian and Kazakh from templates")
set(CPACK_PACKAGE_DESCRIPTION
  "Vornex Doc keeps word-processor templates, a field dictionary and the documents made from them in one Firebird database and fills the templates in LibreOffice Writer.")
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_MAINTAINER "Vornex Doc developers <doc@vornex.invalid>")
set(CPACK_DEBIAN_PACKAGE_SECTION office)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
# Named by hand: the client library and the embedded engine, Qt with its
# platform and picture plugins and its Russian texts, the word processor in
# Russian and Kazakh with their spelling dictionaries and its UNO libraries,
# fonts with Kazakh letters.
set(CPACK_DEBIAN_PACKAGE_DEPENDS
  "libc6, libstdc++6, libqt6core6, libqt6gui6, libqt6widgets6, libqt6network6, libqt6svg6, qt6-qpa-plugins, libfbclient2, firebird3.0-server-core, firebird3.0-common, libzip4, libpugixml1v5, libdeflate0, libreoffice-writer, libreoffice-l10n-ru, libreoffice-l10n-kk, hunspell-ru, hunspell-kk, qt6-translations-l10n, libuno-cppu3, libuno-sal3, libuno-cppuhelpergcc3-3, libuno-salhelpergcc3-3, fonts-dejavu-core, fonts-liberation2")
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS "adwaita-icon-theme")
set(CPACK_DEBIAN_PACKAGE_SUGGESTS "firebird3.0-server")
include(CPack)
