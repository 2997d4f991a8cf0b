# What an install holds beside the two programs, and the packages built from it.
# The programs themselves are installed by the top-level list; the tool finds brenthusk-cmd
# beside its own executable, so both go into the same bin/ directory.
include(GNUInstallDirs)

install(FILES ${PROJECT_SOURCE_DIR}/README.md ${PROJECT_SOURCE_DIR}/LICENSE
        DESTINATION ${CMAKE_INSTALL_DOCDIR})
# Where the README's link to it leads, also once installed.
install(FILES ${PROJECT_SOURCE_DIR}/docs/DEVELOPING.md DESTINATION ${CMAKE_INSTALL_DOCDIR}/docs)
if(NOT WIN32)
  # Debian's form: the manual pages and the changelog gzipped without a name or time stamp,
  # so that the same sources give the same bytes; the copyright file machine-readable.
  set(gzipped_documents)
  foreach(document docs/brenthusk.1 docs/brenthusk-cmd.1 debian/changelog)
    get_filename_component(document_name ${document} NAME)
    set(gzipped ${CMAKE_BINARY_DIR}/gzipped/${document_name}.gz)
    add_custom_command(OUTPUT ${gzipped}
                       COMMAND ${CMAKE_COMMAND} -E make_directory ${CMAKE_BINARY_DIR}/gzipped
                       COMMAND gzip -9nc ${PROJECT_SOURCE_DIR}/${document} > ${gzipped}
                       DEPENDS ${PROJECT_SOURCE_DIR}/${document} VERBATIM)
    list(APPEND gzipped_documents ${gzipped})
  endforeach()
  add_custom_target(gzipped_documents ALL DEPENDS ${gzipped_documents})
  install(FILES ${CMAKE_BINARY_DIR}/gzipped/brenthusk.1.gz ${CMAKE_BINARY_DIR}/gzipped/brenthusk-cmd.1.gz
          DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
  install(FILES ${CMAKE_BINARY_DIR}/gzipped/changelog.gz ${PROJECT_SOURCE_DIR}/debian/copyright
          DESTINATION ${CMAKE_INSTALL_DOCDIR})
endif()

# Debian's checker takes a statically linked program for a mistake; here it is the intent: a
# run then loads no library at its start or at the interpreter's (see src/CMakeLists.txt). This
# is the package's only override.
if(BRENTHUSK_STATIC_PROGRAMS)
  file(WRITE ${CMAKE_BINARY_DIR}/lintian-overrides
       "brenthusk: statically-linked-binary [usr/bin/brenthusk]\n"
       "brenthusk: statically-linked-binary [usr/bin/brenthusk-cmd]\n")
  install(FILES ${CMAKE_BINARY_DIR}/lintian-overrides
          DESTINATION ${CMAKE_INSTALL_DATAROOTDIR}/lintian/overrides RENAME brenthusk)
endif()

set(CPACK_PACKAGE_NAME brenthusk)
set(CPACK_PACKAGE_VENDOR "the brenthusk developers")
# No person's address: a domain under .invalid can never belong to anyone.
set(CPACK_PACKAGE_CONTACT "brenthusk maintainers <maintainers@brenthusk.invalid>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "assign voxel models to the tiles of a game's data files")
# Lines of the extended description stay within 80 columns.
set(CPACK_PACKAGE_DESCRIPTION
    "brenthusk reads the assignment list VOXLIST.LST in a game's directory,
patches the game's surface, voxel and tile art files in place, writes a
report and deletes the list. It reads no arguments by design.")
set(CPACK_RESOURCE_FILE_LICENSE ${PROJECT_SOURCE_DIR}/LICENSE)
set(CPACK_RESOURCE_FILE_README ${PROJECT_SOURCE_DIR}/README.md)
set(CPACK_PACKAGE_CHECKSUM SHA256)
set(CPACK_STRIP_FILES ON)

if(WIN32)
  set(CPACK_GENERATOR ZIP)
else()
  set(CPACK_GENERATOR DEB TGZ)
endif()

# Debian: the package's file name and dependencies as the distribution's own tools give them.
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION utils)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)

include(CPack)

# The manual page's rendering and the package's install are checked by scripts in the suite.
if(BRENTHUSK_TESTS AND NOT WIN32)
  add_subdirectory(tests/packaging)
endif()
