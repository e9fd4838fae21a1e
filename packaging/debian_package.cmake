# The Debian package: `cpack -G DEB` in the build folder makes
# poiconv_VERSION_ARCH.deb from the install rules.
set(CPACK_PACKAGE_NAME poiconv)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "converter of POI files for navigation devices")
if(POICONV_BUILD_GUI)
  set(package_contents "The package holds the command line program poiconv, with its bash completion,
and the window poiconv-gui, which also steps through a file record by record.")
else()
  set(package_contents "The package holds the command line program poiconv, with its bash completion.")
endif()
set(CPACK_PACKAGE_DESCRIPTION
    "poiconv converts files of points of interest (POIs) between the DAT, CSV
and ASC kinds that navigation devices read, and GPX, KML (KMZ to read) and
GeoJSON. While converting it can turn geographic degrees into spherical
Mercator metres or back, and drop every POI outside a box around Germany.
Device texts pass through as Windows-1252 bytes; coordinates are written with
the same digits on every machine and under every locale. It also draws a
file's POIs on a map, as a PNG, SVG or PDF picture.

${package_contents}")
set(CPACK_STRIP_FILES ON)

set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
# No one person maintains the package: the address is a placeholder under the
# reserved .invalid domain (lintian rejects a host without a domain).
set(CPACK_DEBIAN_PACKAGE_MAINTAINER "poiconv developers <poiconv@poiconv.invalid>")
set(CPACK_DEBIAN_PACKAGE_SECTION utils)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
# The dependencies are the packages of the libraries the programs link, as
# dpkg-shlibdeps finds them (Qt's X11 platform plugin comes with libqt6gui6).
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
# libxml2, libzip and libproj are opened when needed, not linked, so
# dpkg-shlibdeps does not see them: their packages are added by hand.
get_property(opened_libraries GLOBAL PROPERTY POICONV_OPENED_LIBRARIES)
set(opened_packages "")
foreach(library IN LISTS opened_libraries)
  execute_process(COMMAND dpkg-query -S "${library}" OUTPUT_VARIABLE owner
    OUTPUT_STRIP_TRAILING_WHITESPACE RESULT_VARIABLE status ERROR_QUIET)
  if(status EQUAL 0 AND owner MATCHES "^([^:]+)")
    list(APPEND opened_packages "${CMAKE_MATCH_1}")
  endif()
endforeach()
list(JOIN opened_packages ", " CPACK_DEBIAN_PACKAGE_DEPENDS)
set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION ON)

include(CPack)
