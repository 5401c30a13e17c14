# Install rules: the shared library with its SONAME links and its type library,
# the public headers, the corvane command, the Python client, the man page, the
# bash completion, the CMake package (corvane::corvane) and corvane.pc, under the
# GNU install folders.
# The .deb (cmake/package.cmake) packs exactly these files.
include(GNUInstallDirs)
include(CMakePackageConfigHelpers)

set(CORVANE_INSTALL_CMAKEDIR "${CMAKE_INSTALL_LIBDIR}/cmake/corvane" CACHE STRING
    "Where the CMake package files go, under the prefix")
# Debian's folder for modules every python3 finds (under the /usr prefix).
set(CORVANE_INSTALL_PYTHONDIR "lib/python3/dist-packages" CACHE STRING
    "Where the Python client (the corvane package) goes, under the prefix")
set(CORVANE_INSTALL_BASHCOMPDIR "${CMAKE_INSTALL_DATADIR}/bash-completion/completions"
    CACHE STRING "Where the bash completion goes, under the prefix")

# The library, its headers and the exported target.
target_include_directories(corvane PUBLIC
  $<BUILD_INTERFACE:${PROJECT_BINARY_DIR}/include>
  $<INSTALL_INTERFACE:${CMAKE_INSTALL_INCLUDEDIR}>)
install(TARGETS corvane EXPORT corvaneTargets
  LIBRARY DESTINATION ${CMAKE_INSTALL_LIBDIR})
# Its type library, beside it, where self-registration looks for it.
install(FILES resources/corvane.tlb DESTINATION ${CMAKE_INSTALL_LIBDIR})
install(FILES
    include/corvane/automation.h
    include/corvane/language.h
    include/corvane/merge_word_xml.h
    include/corvane/merge_job.h
    include/corvane/template_tools.h
    ${PROJECT_BINARY_DIR}/include/corvane/version.h
  DESTINATION ${CMAKE_INSTALL_INCLUDEDIR}/corvane)
install(EXPORT corvaneTargets NAMESPACE corvane::
  DESTINATION ${CORVANE_INSTALL_CMAKEDIR})
configure_package_config_file(cmake/corvaneConfig.cmake.in
  ${PROJECT_BINARY_DIR}/corvaneConfig.cmake
  INSTALL_DESTINATION ${CORVANE_INSTALL_CMAKEDIR})
# 0.x releases keep the SONAME libcorvane.so.0, so any 0.y satisfies 0.x.
write_basic_package_version_file(${PROJECT_BINARY_DIR}/corvaneConfigVersion.cmake
  VERSION ${PROJECT_VERSION} COMPATIBILITY SameMajorVersion)
install(FILES
    ${PROJECT_BINARY_DIR}/corvaneConfig.cmake
    ${PROJECT_BINARY_DIR}/corvaneConfigVersion.cmake
  DESTINATION ${CORVANE_INSTALL_CMAKEDIR})

# corvane.pc names the prefix it is installed under, which `cmake --install
# --prefix` and cpack choose only at install time: it is written then, straight
# into its place (two installs at once share no file of the build tree).
set(CORVANE_PC_PREFIX "@CORVANE_PC_PREFIX@")
configure_file(cmake/corvane.pc.in ${PROJECT_BINARY_DIR}/pkgconfig/corvane.pc.in @ONLY)
install(CODE "
  set(CORVANE_PC_PREFIX \"\${CMAKE_INSTALL_PREFIX}\")
  set(corvane_pc \"\$ENV{DESTDIR}\${CMAKE_INSTALL_PREFIX}/${CMAKE_INSTALL_LIBDIR}/pkgconfig/corvane.pc\")
  message(STATUS \"Installing: \${corvane_pc}\")
  configure_file(\"${PROJECT_BINARY_DIR}/pkgconfig/corvane.pc.in\" \"\${corvane_pc}\" @ONLY)
  list(APPEND CMAKE_INSTALL_MANIFEST_FILES \"\${corvane_pc}\")")

# The command.
install(TARGETS corvane_cli RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})

# The Python client: its modules, the version fixed in _version.py, and in
# _install.py where the library installed with it lies, relative to the package
# so that the whole tree can move.
file(RELATIVE_PATH corvane_python_library
  "/${CORVANE_INSTALL_PYTHONDIR}/corvane"
  "/${CMAKE_INSTALL_LIBDIR}/libcorvane.so.${PROJECT_VERSION_MAJOR}")
file(WRITE ${PROJECT_BINARY_DIR}/python/corvane/_version.py
  "__version__ = \"${PROJECT_VERSION}\"\n")
file(WRITE ${PROJECT_BINARY_DIR}/python/corvane/_install.py
  "# The library installed with this copy of the client, relative to its folder.\n"
  "LIBRARY = \"${corvane_python_library}\"\n")
install(DIRECTORY python/corvane DESTINATION ${CORVANE_INSTALL_PYTHONDIR}
  FILES_MATCHING PATTERN "*.py"
  PATTERN "_version.py" EXCLUDE
  PATTERN "__pycache__" EXCLUDE)
install(FILES
    ${PROJECT_BINARY_DIR}/python/corvane/_version.py
    ${PROJECT_BINARY_DIR}/python/corvane/_install.py
  DESTINATION ${CORVANE_INSTALL_PYTHONDIR}/corvane)

# The manual page, compressed as Debian keeps them, and the bash completion.
find_program(CORVANE_GZIP gzip REQUIRED)
add_custom_command(OUTPUT ${PROJECT_BINARY_DIR}/man/corvane.1.gz
  COMMAND ${CMAKE_COMMAND} -E make_directory ${PROJECT_BINARY_DIR}/man
  COMMAND ${CORVANE_GZIP} -9 -n -c ${PROJECT_SOURCE_DIR}/man/corvane.1
          > ${PROJECT_BINARY_DIR}/man/corvane.1.gz
  DEPENDS ${PROJECT_SOURCE_DIR}/man/corvane.1
  COMMENT "Compressing the manual page")
add_custom_target(corvane_man ALL DEPENDS ${PROJECT_BINARY_DIR}/man/corvane.1.gz)
install(FILES ${PROJECT_BINARY_DIR}/man/corvane.1.gz DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
install(FILES completion/corvane DESTINATION ${CORVANE_INSTALL_BASHCOMPDIR})

install(FILES LICENSE README.md DESTINATION ${CMAKE_INSTALL_DOCDIR})
