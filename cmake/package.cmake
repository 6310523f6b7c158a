# Installing like a Debian program: the program and its tools in bin, the manual pages
# compressed, the desktop entry and its icon, the samples as examples, the copyright and the
# changelog where Debian keeps them; and the .deb made of that by CPack (make deb).
include(GNUInstallDirs)
set(GZ_DIR ${CMAKE_BINARY_DIR}/gz)
file(MAKE_DIRECTORY ${GZ_DIR})

# gzip -9n: no name and no time inside, so the same page gives the same bytes.
function(gpsview_gzip source out)
  add_custom_command(OUTPUT ${out}
    COMMAND gzip -9nc ${source} > ${out}
    DEPENDS ${source}
    COMMENT "Compressing ${source}")
endfunction()

set(GPSVIEW_PAGES gpsview receiver_sim link_sim gpx2log)
set(compressed "")
foreach(page ${GPSVIEW_PAGES})
  gpsview_gzip(${CMAKE_SOURCE_DIR}/docs/${page}.1 ${GZ_DIR}/${page}.1.gz)
  list(APPEND compressed ${GZ_DIR}/${page}.1.gz)
  install(FILES ${GZ_DIR}/${page}.1.gz DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
endforeach()
gpsview_gzip(${CMAKE_SOURCE_DIR}/docs/debian/changelog ${GZ_DIR}/changelog.gz)
list(APPEND compressed ${GZ_DIR}/changelog.gz)
add_custom_target(compressed_docs ALL DEPENDS ${compressed})

install(TARGETS gpsview receiver_sim link_sim gpx2log RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
install(FILES docs/gpsview.desktop DESTINATION ${CMAKE_INSTALL_DATADIR}/applications)
install(FILES docs/gpsview.svg DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/scalable/apps)
install(FILES docs/gpsview.png DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/48x48/apps)

set(GPSVIEW_DOC_DIR ${CMAKE_INSTALL_DATADIR}/doc/gpsview)
install(FILES docs/debian/copyright DESTINATION ${GPSVIEW_DOC_DIR})
# A native package: its changelog is changelog.gz.
install(FILES ${GZ_DIR}/changelog.gz DESTINATION ${GPSVIEW_DOC_DIR})
install(FILES samples/kent-run.log samples/drive.script samples/CREDITS.md samples/gpsview.conf.example
  DESTINATION ${GPSVIEW_DOC_DIR}/examples)
if(EXISTS ${CMAKE_SOURCE_DIR}/samples/captures)
  install(DIRECTORY samples/captures DESTINATION ${GPSVIEW_DOC_DIR}/examples)
endif()

# docs/gpsview.png is made from docs/gpsview.svg, and checked in so that building needs no
# SVG renderer: convert -background none -density 96 gpsview.svg -resize 48x48 -depth 8 -strip
# PNG32:gpsview.png (ImageMagick).

# The .deb. Its dependencies come from dpkg-shlibdeps; every file belongs to root.
set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME gpsview)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_CONTACT "gpsview developers <gpsview-devel@example.org>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "display and logger for a hand-held GPS receiver")
# The synopsis is the summary; these lines follow it, each under 80 columns for lintian.
set(CPACK_DEBIAN_PACKAGE_DESCRIPTION "gpsview reads a GPS receiver's fixed-column records, NMEA 0183 sentences
or a gpsd's reports (serial port, TCP or gpsd) and shows each fix on a
640 x 200 screen with an 80 x 25 text grid: time, position, height, speed
and heading, the track on a grid, the receiver's channels, a sky view and
the way to waypoints. It logs the records, takes the operator's comments,
relays beacons to a packet-radio device (also APRS through a KISS TNC) and
replays its own logs, in a window or headless for scripts.
.
The package also holds simulators of a receiver and of a packet-radio
controller, a GPX-to-log converter and a sample drive to replay.")
set(CPACK_DEBIAN_PACKAGE_SECTION science)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_HOMEPAGE "https://gpsview.example.org/")
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_SUGGESTS "gpsd, direwolf")
set(CPACK_STRIP_FILES ON)
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_INSTALL_DEFAULT_DIRECTORY_PERMISSIONS
  OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE WORLD_READ WORLD_EXECUTE)
set(CPACK_PACKAGE_DIRECTORY ${CMAKE_BINARY_DIR}/package)
include(CPack)
