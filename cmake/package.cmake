# The Debian package of an installation under /usr (scripts/package runs CPack on a release
# build): build/release/tavlin_<version>_amd64.deb. The runtime dependencies are worked out
# by dpkg-shlibdeps from the shared libraries the program links.
set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME tavlin)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_VENDOR "Tavlin")
set(CPACK_PACKAGE_CONTACT "Tavlin <soporte@tavlin.example>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY
    "Responde, cita y envía mensajes en X con tus plantillas y un solo disparador")
string(CONCAT CPACK_PACKAGE_DESCRIPTION
  "Tavlin compone un mensaje a partir de tus plantillas (spintax, marcadores, un emoji al "
  "azar, el enlace del post que promocionas) y lo pega o lo escribe en la caja de respuesta "
  "del navegador al pulsar el disparador. Cada envío se cuenta, se espacia y se registra.")
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_MAINTAINER "${CPACK_PACKAGE_CONTACT}")
set(CPACK_DEBIAN_PACKAGE_SECTION net)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
include(CPack)
