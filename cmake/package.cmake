# The Debian package: `cpack -G DEB` in a build tree (scripts/package does it
# from a clean build) packs what the install rules install, under /usr when the
# tree was configured with CMAKE_INSTALL_PREFIX=/usr.
set(CPACK_PACKAGE_NAME corvane)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_VENDOR "The Corvane developers")
set(CPACK_PACKAGE_CONTACT "The Corvane developers <developers@corvane.invalid>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "merges XML data into word-processing templates")
set(CPACK_PACKAGE_DESCRIPTION
    "Corvane merges the records of an XML file into .docx and .dotx templates, one
document per record, through its own OOXML engine: the corvane command, the
libcorvane.so library with its C++ API and automation interface, its headers,
CMake package and pkg-config file, and the Python client.")
set(CPACK_RESOURCE_FILE_LICENSE ${PROJECT_SOURCE_DIR}/LICENSE)
# Debian's place for the license: /usr/share/doc/corvane/copyright.
install(FILES LICENSE DESTINATION ${CMAKE_INSTALL_DOCDIR} RENAME copyright)
set(CPACK_PACKAGING_INSTALL_PREFIX ${CMAKE_INSTALL_PREFIX})
set(CPACK_STRIP_FILES ON)

set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION text)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
# The libraries the command and libcorvane.so load, as dpkg-shlibdeps finds them.
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
# libcorvane.so.0 gets a shlibs file and the ldconfig trigger.
set(CPACK_DEBIAN_PACKAGE_GENERATE_SHLIBS ON)
set(CPACK_DEBIAN_PACKAGE_GENERATE_SHLIBS_POLICY ">=")
# merge --pdf runs LibreOffice when it is there; the Python client needs python3.
set(CPACK_DEBIAN_PACKAGE_SUGGESTS "libreoffice-writer-nogui | libreoffice-writer, python3")

include(CPack)
