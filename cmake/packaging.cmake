# Install rules and the two shipped packages.
#
# The console keeps its settings, data file, self-test log and trace beside its own executable,
# so it must run from a folder the operator can write. Two layouts follow from that:
#   component "system"   (the default install, and the DEB): the binary in lib/glimmercraft,
#                        a launcher in bin that runs a per-user copy of it, desktop entry, icon
#   component "portable" (the TGZ): one folder holding the console, the simulator and a
#                        README, unpacked wherever the operator likes and run from there
# Each generator packs only its own component (see cpackoptions.cmake.in).

set(GLIMMERCRAFT_PACKAGING_DIR ${CMAKE_CURRENT_SOURCE_DIR}/packaging)

install(TARGETS glimmercraft DESTINATION lib/glimmercraft COMPONENT system)
install(TARGETS glimmercraft-sim DESTINATION bin COMPONENT system)
install(PROGRAMS ${GLIMMERCRAFT_PACKAGING_DIR}/glimmercraft.sh
        DESTINATION bin RENAME glimmercraft COMPONENT system)
install(FILES ${GLIMMERCRAFT_PACKAGING_DIR}/glimmercraft.desktop
        DESTINATION share/applications COMPONENT system)
install(FILES ${GLIMMERCRAFT_PACKAGING_DIR}/glimmercraft.svg
        DESTINATION share/icons/hicolor/scalable/apps COMPONENT system)

# Not part of a plain `cmake --install`, which would scatter it over the prefix's top level.
install(TARGETS glimmercraft glimmercraft-sim DESTINATION . COMPONENT portable EXCLUDE_FROM_ALL)
install(FILES ${GLIMMERCRAFT_PACKAGING_DIR}/README.txt DESTINATION . COMPONENT portable EXCLUDE_FROM_ALL)

set(CPACK_PACKAGE_NAME glimmercraft)
set(CPACK_PACKAGE_VENDOR "Glimmercraft console developers")
set(CPACK_PACKAGE_CONTACT "Glimmercraft console developers <glimmercraft-console@example.invalid>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "Control console for the Glimmercraft bench light source")
set(CPACK_SYSTEM_NAME ${CMAKE_SYSTEM_NAME}-${CMAKE_SYSTEM_PROCESSOR})
set(CPACK_GENERATOR TGZ DEB)
set(CPACK_STRIP_FILES ON)
set(CPACK_COMPONENTS_GROUPING ALL_COMPONENTS_IN_ONE)

set(CPACK_DEBIAN_PACKAGE_RELEASE 1)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION science)
# The summary line comes from CPACK_PACKAGE_DESCRIPTION_SUMMARY.
set(CPACK_DEBIAN_PACKAGE_DESCRIPTION
  "Connects to the instrument over its serial line, takes it under remote control,
polls it, switches its SLD channels, records every parameter to a data file and
runs a self test with a report. Also ships glimmercraft-sim, an instrument
simulator on a pseudo-terminal.

The launcher runs the console from a folder of the user's own
(~/.local/share/glimmercraft), where its settings, data file, log and trace are
kept.")
# dpkg-shlibdeps derives Depends from the libraries the binaries link (the Qt 6 runtime).
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)

set(CPACK_PROJECT_CONFIG_FILE ${CMAKE_CURRENT_BINARY_DIR}/CPackOptions.cmake)
configure_file(${CMAKE_CURRENT_LIST_DIR}/cpackoptions.cmake.in ${CPACK_PROJECT_CONFIG_FILE} @ONLY)

include(CPack)
