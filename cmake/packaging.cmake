# What an install holds beside the two programs, and the packages built from it.
# The programs themselves are installed by the top-level list; the tool finds brenthusk-cmd
# beside its own executable, so both go into the same bin/ directory.
include(GNUInstallDirs)

install(FILES ${PROJECT_SOURCE_DIR}/README.md ${PROJECT_SOURCE_DIR}/LICENSE
        DESTINATION ${CMAKE_INSTALL_DOCDIR})
if(NOT WIN32)
  install(FILES ${PROJECT_SOURCE_DIR}/docs/brenthusk.1 ${PROJECT_SOURCE_DIR}/docs/brenthusk-cmd.1
          DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
endif()

set(CPACK_PACKAGE_NAME brenthusk)
set(CPACK_PACKAGE_VENDOR "the brenthusk developers")
set(CPACK_PACKAGE_CONTACT "the brenthusk developers")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "assign voxel models to the tiles of a game's data files")
set(CPACK_PACKAGE_DESCRIPTION
    "brenthusk reads the assignment list VOXLIST.LST in a game's directory, patches the game's\
 surface, voxel and tile art files in place, writes a report and deletes the list. It reads no\
 arguments by design.")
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
set(CPACK_DEBIAN_PACKAGE_SECTION games)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)

include(CPack)

# The manual page's rendering and the package's install are checked by scripts in the suite.
if(BRENTHUSK_TESTS AND NOT WIN32)
  add_subdirectory(tests/packaging)
endif()
