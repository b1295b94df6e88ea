# The include order of the sources in src/ and the doors' umbrella, and its "never" rules, as docs/design.md writes
# them down. The build runs this over every source before it compiles any; a broken rule
# fails the build and names the file, the include and the rule.
#
#   cmake -DKIVO_SOURCE_DIR=DIR -P cmake/include_rules.cmake

cmake_minimum_required(VERSION 3.25)

# The room a source path (relative to src/) lives in: its first folder, and for the platform
# the implementation it belongs to.
function(kivo_room path out)
  if(path MATCHES "^platform/(host|sim)/")
    set(${out} "platform/${CMAKE_MATCH_1}" PARENT_SCOPE)
  elseif(path MATCHES "^([a-z]+)/")
    set(${out} "${CMAKE_MATCH_1}" PARENT_SCOPE)
  else()
    set(${out} "" PARENT_SCOPE)
  endif()
endfunction()

# What each room may include from the project, bottom to top. Whatever a room's list leaves
# out, it never includes.
set(kit_rooms session comm term console lang)
set(may_core core)
set(may_platform core platform)
set(may_platform/host core platform platform/host)
set(may_platform/sim core platform platform/sim)
set(may_util core platform util state)
set(may_state core state ${kit_rooms} util)
foreach(room IN LISTS kit_rooms)
  set(may_${room} core platform util state ${kit_rooms})
endforeach()
# The output stages stand beneath the port and the console device: they reach the caller and
# the session only through term/console_actions.h, which the console carries out.
set(may_term core platform util state session term lang)
set(may_app app)
set(rooms core platform platform/host platform/sim util state ${kit_rooms} app)

set(broken "")
file(GLOB_RECURSE sources RELATIVE ${KIVO_SOURCE_DIR}/src
     ${KIVO_SOURCE_DIR}/src/*.h ${KIVO_SOURCE_DIR}/src/*.cpp)
foreach(source IN LISTS sources)
  kivo_room(${source} room)
  if(NOT room IN_LIST rooms)
    list(APPEND broken "src/${source}: a source outside the rooms (${rooms})")
    continue()
  endif()
  file(STRINGS ${KIVO_SOURCE_DIR}/src/${source} includes REGEX "^[ \t]*#[ \t]*include")
  foreach(line IN LISTS includes)
    if(line MATCHES "include[ \t]*\"([^\"]+)\"")
      set(header ${CMAKE_MATCH_1})
      kivo_room(${header} target)
      if(room STREQUAL "app" AND NOT target STREQUAL "app")
        list(APPEND broken "src/${source} includes \"${header}\": a door takes the kit from <kivo/kivo.h>")
      elseif(NOT target IN_LIST may_${room})
        string(REPLACE ";" ", " allowed "${may_${room}}")
        list(APPEND broken "src/${source} includes \"${header}\": ${room} includes only ${allowed}")
      elseif(room STREQUAL "state" AND NOT target STREQUAL "core" AND NOT header MATCHES "_state\\.h$")
        list(APPEND broken
             "src/${source} includes \"${header}\": the state hub includes only each room's *_state.h")
      endif()
    elseif(line MATCHES "include[ \t]*<([^>]+)>")
      set(header ${CMAKE_MATCH_1})
      if(header STREQUAL "kivo/kivo.h")
        if(NOT room STREQUAL "app")
          list(APPEND broken "src/${source} includes <kivo/kivo.h>: only a door includes the umbrella")
        endif()
      elseif(room STREQUAL "app" AND header MATCHES "^kivo/")
        list(APPEND broken "src/${source} includes <${header}>: a door takes the kit from <kivo/kivo.h>")
      elseif(header MATCHES "\\.h$" AND NOT room STREQUAL "platform/host")
        # C++'s own headers have no .h: one that has is the operating system's or a library's.
        list(APPEND broken
             "src/${source} includes <${header}>: only platform/host includes an operating-system header")
      endif()
    endif()
  endforeach()
endforeach()

# The doors' umbrella is installed with the kit's headers, of the Linux platform's only the one
# that installs it: it names nothing else of the platform's insides, nor the gauge door.
file(GLOB umbrellas RELATIVE ${KIVO_SOURCE_DIR} ${KIVO_SOURCE_DIR}/include/kivo/*.h)
foreach(umbrella IN LISTS umbrellas)
  file(STRINGS ${KIVO_SOURCE_DIR}/${umbrella} includes REGEX "^[ \t]*#[ \t]*include")
  foreach(line IN LISTS includes)
    if(NOT line MATCHES "include[ \t]*\"([^\"]+)\"")
      continue()
    endif()
    set(header ${CMAKE_MATCH_1})
    if(header MATCHES "^app/")
      list(APPEND broken "${umbrella} includes \"${header}\": the umbrella never includes the gauge door")
    elseif(header MATCHES "^platform/host/" AND NOT header STREQUAL "platform/host/host_platform.h")
      list(APPEND broken
           "${umbrella} includes \"${header}\": of platform/host only host_platform.h is installed")
    endif()
  endforeach()
endforeach()

# What a door sees is what <kivo/kivo.h> lists, each a public header: a header it lists includes
# of the kit only headers it lists too, so that no internal one comes in behind them.
set(umbrella include/kivo/kivo.h)
if(EXISTS ${KIVO_SOURCE_DIR}/${umbrella})
  file(STRINGS ${KIVO_SOURCE_DIR}/${umbrella} includes REGEX "^[ \t]*#[ \t]*include[ \t]*\"")
  set(listed "")
  foreach(line IN LISTS includes)
    string(REGEX REPLACE ".*include[ \t]*\"([^\"]+)\".*" "\\1" header "${line}")
    list(APPEND listed ${header})
  endforeach()
  foreach(header IN LISTS listed)
    if(NOT EXISTS ${KIVO_SOURCE_DIR}/src/${header})
      continue()
    endif()
    file(STRINGS ${KIVO_SOURCE_DIR}/src/${header} reached REGEX "^[ \t]*#[ \t]*include[ \t]*\"")
    foreach(line IN LISTS reached)
      string(REGEX REPLACE ".*include[ \t]*\"([^\"]+)\".*" "\\1" inner "${line}")
      if(NOT inner IN_LIST listed)
        list(APPEND broken "${umbrella} lists \"${header}\", which includes \"${inner}\": a header \
the umbrella lists includes only headers it lists, so that a door sees only the public ones")
      endif()
    endforeach()
  endforeach()
endif()

if(broken)
  list(JOIN broken "\n  " lines)
  message(FATAL_ERROR "The include rules of docs/design.md are broken:\n  ${lines}")
endif()
