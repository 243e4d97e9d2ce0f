# SPDX-License-Identifier: MIT
# Read by cpack for each generator: the licence goes into the archives as a
# file of its own, and into the Debian package inside its copyright file.
if(CPACK_GENERATOR STREQUAL "DEB")
  set(CPACK_COMPONENTS_ALL programs docs debian)
elseif(CPACK_GENERATOR STREQUAL "ZIP")
  set(CPACK_COMPONENTS_ALL programs docs)
else()
  set(CPACK_COMPONENTS_ALL programs docs licence)
endif()
# An archive unpacks into a directory of its own; a Debian package into /.
if(CPACK_GENERATOR STREQUAL "DEB")
  set(CPACK_COMPONENT_INCLUDE_TOPLEVEL_DIRECTORY OFF)
endif()
