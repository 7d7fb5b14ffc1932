# The release archive tarnwerk-<version>-win32.zip: the program, its help file and a German and an
# English read-me, in one folder. Built by scripts/release (cpack in the build folder).
set(tarnwerk_package_dir ${CMAKE_CURRENT_LIST_DIR})

if(TARGET tarnwerk)
  install(TARGETS tarnwerk RUNTIME DESTINATION . COMPONENT Tarnwerk)
endif()
if(TARGET tarnwerk_help)
  install(FILES ${CMAKE_BINARY_DIR}/bin/tarnwerk.chm DESTINATION . COMPONENT Tarnwerk)
endif()
install(FILES ${tarnwerk_package_dir}/LIESMICH.txt ${tarnwerk_package_dir}/README.txt DESTINATION . COMPONENT Tarnwerk)

set(CPACK_GENERATOR ZIP)
set(CPACK_PACKAGE_NAME tarnwerk)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_FILE_NAME tarnwerk-${PROJECT_VERSION}-win32)
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "Tarnwerk 1.0c: e-mail addresses for web pages, hidden from address harvesters")
# Only what this file installs, whatever else the tree may install.
set(CPACK_ARCHIVE_COMPONENT_INSTALL ON)
set(CPACK_COMPONENTS_ALL Tarnwerk)
set(CPACK_COMPONENTS_GROUPING ALL_COMPONENTS_IN_ONE)
set(CPACK_INCLUDE_TOPLEVEL_DIRECTORY ON)
set(CPACK_COMPONENT_INCLUDE_TOPLEVEL_DIRECTORY ON)
set(CPACK_STRIP_FILES ON)
# cpack installs what is built already; packing does not build the whole tree (tests included) first.
set(CMAKE_SKIP_INSTALL_ALL_DEPENDENCY TRUE)
include(CPack)

# The archive holds exactly the program, the help file and the two read-me files, and the read-me
# files are Windows text (CRLF; the German one in Windows-1252).
if(TARGET tarnwerk AND TARGET tarnwerk_help)
  find_package(Python3 COMPONENTS Interpreter QUIET)
  if(Python3_FOUND)
    add_test(NAME package_archive
             COMMAND ${Python3_EXECUTABLE} ${tarnwerk_package_dir}/check_archive.py
                     ${CMAKE_COMMAND} ${CMAKE_BINARY_DIR} tarnwerk-${PROJECT_VERSION}-win32)
  endif()
elseif(TARGET tarnwerk AND BUILD_TESTING)
  tarnwerk_add_skipped_test(package_archive "built without chmcmd: the archive would lack its help file")
endif()
