# Installs the kit's headers under include/kivo/ with their folder names, each of the kit's own
# includes made <kivo/...>: a door's include path then holds only include/, so that a door's
# own "core/text.h" or "util/..." never stands in for the kit's. Not installed: the gauge door's
# folder, and the Linux platform's insides, of which a door needs only the platform it installs.
# Run by `cmake --install` with KIVO_SOURCE_DIR and KIVO_HEADER_DESTINATION set.

if(IS_ABSOLUTE "${KIVO_HEADER_DESTINATION}")
  set(destination "$ENV{DESTDIR}${KIVO_HEADER_DESTINATION}")
else()
  set(destination "$ENV{DESTDIR}${CMAKE_INSTALL_PREFIX}/${KIVO_HEADER_DESTINATION}")
endif()

file(GLOB_RECURSE headers RELATIVE ${KIVO_SOURCE_DIR}/src ${KIVO_SOURCE_DIR}/src/*.h)
list(FILTER headers EXCLUDE REGEX "^app/")
list(FILTER headers EXCLUDE REGEX "^platform/host/")
list(APPEND headers platform/host/host_platform.h)
set(sources "")
foreach(header IN LISTS headers)
  list(APPEND sources "src/${header}")
endforeach()
file(GLOB umbrellas RELATIVE ${KIVO_SOURCE_DIR} ${KIVO_SOURCE_DIR}/include/kivo/*.h)
list(APPEND headers ${umbrellas})
list(APPEND sources ${umbrellas})

foreach(header source IN ZIP_LISTS headers sources)
  string(REGEX REPLACE "^include/kivo/" "" header "${header}")
  file(READ ${KIVO_SOURCE_DIR}/${source} text)
  string(REGEX REPLACE "#include \"([^\"\n]+)\"" "#include <kivo/\\1>" text "${text}")
  set(target "${destination}/${header}")
  # A header left as it was keeps its time: a door built against it is not rebuilt for nothing.
  set(installed "")
  if(EXISTS "${target}")
    file(READ "${target}" installed)
  endif()
  if(installed STREQUAL text)
    message(STATUS "Up-to-date: ${target}")
  else()
    message(STATUS "Installing: ${target}")
    file(WRITE "${target}" "${text}")
  endif()
  list(APPEND CMAKE_INSTALL_MANIFEST_FILES "${target}")
endforeach()
