# The Debian package of tarnwerk-cli: the program, its man page, and the copyright and changelog
# files Debian policy asks of every package. `cpack -G DEB` in the host build folder makes
# tarnwerk-cli_<version>_<arch>.deb; the test package_deb has lintian check it.
set(tarnwerk_package_dir ${CMAKE_CURRENT_LIST_DIR})
if(NOT TARGET tarnwerk-cli-man)
  message(WARNING "Without help2man there is no man page, and no Debian package of tarnwerk-cli")
  return()
endif()

# What Debian policy asks of a package beyond the program and its man page, in a component of its
# own that only the package installs (cmake --install leaves it out): the man page gzipped, and the
# copyright and changelog files under /usr/share/doc/<package>. Compressed at the highest level,
# with no name or time stamp, so that two builds give the same bytes.
set(cli_doc_dir share/doc/tarnwerk-cli)
set(cli_debian_dir ${CMAKE_BINARY_DIR}/packaging)
add_custom_command(
  OUTPUT ${cli_debian_dir}/changelog.gz ${cli_debian_dir}/tarnwerk-cli.1.gz
  COMMAND ${CMAKE_COMMAND} -E make_directory ${cli_debian_dir}
  COMMAND gzip -9 -n -c ${tarnwerk_package_dir}/debian-changelog > ${cli_debian_dir}/changelog.gz
  COMMAND gzip -9 -n -c ${tarnwerk_cli_man_page} > ${cli_debian_dir}/tarnwerk-cli.1.gz
  DEPENDS ${tarnwerk_package_dir}/debian-changelog ${tarnwerk_cli_man_page} tarnwerk-cli-man
  COMMENT "Compressing the package's changelog and man page")
add_custom_target(tarnwerk-cli-debian ALL DEPENDS ${cli_debian_dir}/changelog.gz ${cli_debian_dir}/tarnwerk-cli.1.gz)
install(FILES ${tarnwerk_package_dir}/debian-copyright DESTINATION ${cli_doc_dir} RENAME copyright
        COMPONENT Debian EXCLUDE_FROM_ALL)
install(FILES ${cli_debian_dir}/changelog.gz DESTINATION ${cli_doc_dir} COMPONENT Debian EXCLUDE_FROM_ALL)
install(FILES ${cli_debian_dir}/tarnwerk-cli.1.gz DESTINATION share/man/man1 COMPONENT Debian EXCLUDE_FROM_ALL)

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME tarnwerk-cli)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
# The synopsis, then the extended description (cpack indents its lines).
set(CPACK_DEBIAN_PACKAGE_DESCRIPTION
    "${tarnwerk_cli_summary}
tarnwerk-cli encodes an e-mail address as character references or a script,
lists every address that harvesters find in the pages, feeds, search indexes
and text files of a web site (file:line:column, as grep prints them), and
rewrites pages, feeds and JSON so that no address stands in their bytes while
browsers, feed readers and site search still read the same.")
set(CPACK_DEBIAN_PACKAGE_MAINTAINER "Tarnwerk developers <tarnwerk@packages.invalid>")
set(CPACK_DEBIAN_PACKAGE_SECTION web)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
# The libraries' packages from what the program links (dpkg-shlibdeps).
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
# The top-level domains come from the system's Public Suffix List, kept current by its package
# (libpsl falls back on the list it was built with).
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS publicsuffix)
set(CPACK_STRIP_FILES ON)
# One package of the program, and of the Debian component instead of the plain man page.
set(CPACK_DEB_COMPONENT_INSTALL ON)
set(CPACK_COMPONENTS_ALL tarnwerk-cli Debian)
set(CPACK_COMPONENTS_GROUPING ALL_COMPONENTS_IN_ONE)
# cpack installs what is built already; packing does not build the whole tree (tests included) first.
set(CMAKE_SKIP_INSTALL_ALL_DEPENDENCY TRUE)
include(CPack)

if(BUILD_TESTING)
  find_package(Python3 COMPONENTS Interpreter REQUIRED)
  add_test(NAME package_deb COMMAND ${Python3_EXECUTABLE} ${tarnwerk_package_dir}/check_deb.py ${CMAKE_BINARY_DIR})
  set_tests_properties(package_deb PROPERTIES TIMEOUT 300)
endif()
