# Run at build time by each room library (see rooms.cmake): stops the build
# when one of the library's files includes a header of a room it does not
# use, or when a window-free library includes Qt.
#
#   cmake -DLIBRARY=<library> -DMAP=<rooms.cmake> -DSOURCE_ROOT=<src> -DSTAMP=<file> -P check_room.cmake

cmake_minimum_required(VERSION 3.25)

include(${MAP})

# The library that owns a header "room/name.h".
function(owner_of header out)
  string(REGEX MATCH "^([a-z_]+)/([A-Za-z0-9_]+)\\.h$" parts "${header}")
  set(room "${CMAKE_MATCH_1}")
  set(stem "${CMAKE_MATCH_2}")
  set(candidates "")
  foreach(library IN LISTS ROOM_LIBRARIES)
    if(ROOM_${library}_ROOM STREQUAL room)
      list(APPEND candidates ${library})
      if("${stem}.cpp" IN_LIST ROOM_${library}_SOURCES)
        set(${out} ${library} PARENT_SCOPE)
        return()
      endif()
    endif()
  endforeach()
  list(LENGTH candidates count)
  if(count EQUAL 0)
    set(${out} "" PARENT_SCOPE)
    return()
  endif()
  if(count EQUAL 1)
    set(${out} ${candidates} PARENT_SCOPE)
    return()
  endif()
  # A header without a .cpp of its own: its half is the one its includes say.
  file(STRINGS ${SOURCE_ROOT}/${header} qtIncludes REGEX "^#include <Q")
  set(usesQt FALSE)
  if(qtIncludes)
    set(usesQt TRUE)
  endif()
  foreach(library IN LISTS candidates)
    if((usesQt AND ROOM_${library}_QT) OR (NOT usesQt AND NOT ROOM_${library}_QT))
      set(${out} ${library} PARENT_SCOPE)
      return()
    endif()
  endforeach()
  list(GET candidates 0 first)
  set(${out} ${first} PARENT_SCOPE)
endfunction()

# Every header of every room, so that an include is known before it is read.
file(GLOB knownHeaders RELATIVE ${SOURCE_ROOT} ${SOURCE_ROOT}/*/*.h)

set(room ${ROOM_${LIBRARY}_ROOM})
set(files "")
foreach(source IN LISTS ROOM_${LIBRARY}_SOURCES)
  list(APPEND files "${room}/${source}")
endforeach()
file(GLOB headers RELATIVE ${SOURCE_ROOT} ${SOURCE_ROOT}/${room}/*.h)
foreach(header IN LISTS headers)
  owner_of(${header} owner)
  if(owner STREQUAL LIBRARY)
    list(APPEND files ${header})
  endif()
endforeach()

set(problems "")
foreach(file IN LISTS files)
  file(STRINGS ${SOURCE_ROOT}/${file} includes REGEX "^#include [\"<]")
  foreach(line IN LISTS includes)
    if(line MATCHES "^#include <Q" AND NOT ROOM_${LIBRARY}_QT)
      string(APPEND problems "  src/${file}: ${line}: ${LIBRARY} is window-free and may not use Qt\n")
    elseif(line MATCHES "^#include \"([a-z_]+/[A-Za-z0-9_]+\\.h)\"")
      set(header ${CMAKE_MATCH_1})
      if(NOT header IN_LIST knownHeaders)
        string(APPEND problems "  src/${file}: ${line}: there is no such header in src/\n")
        continue()
      endif()
      owner_of(${header} owner)
      if(owner AND NOT owner IN_LIST ROOM_${LIBRARY}_MAY_USE)
        string(APPEND problems
               "  src/${file}: ${line}: ${header} belongs to ${owner}, which ${LIBRARY} does not use\n")
      endif()
    endif()
  endforeach()
endforeach()

if(problems)
  message(FATAL_ERROR "An include the rooms do not allow:\n${problems}"
                      "Move the code to the room where it belongs, or, when the room may use it, "
                      "add the library to USES in its CMakeLists.txt.")
endif()
file(TOUCH ${STAMP})
