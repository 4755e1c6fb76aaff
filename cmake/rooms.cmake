# One static library per room of src/ (and per half of a window room: its
# window-free code and its Qt code), each linking only the rooms below it.
# The link alone does not stop a file from including a header of a room
# above it, so every library is also checked, at build time, against the
# rooms it declares: an include that runs up stops the build with the file
# and the include named.
#
#   tallyrow_room(<library> ROOM <folder> [QT] SOURCES <file>... [USES <library>...])
#
# A header belongs to the library that builds the .cpp of the same name; a
# header without one belongs to its room's Qt half when it includes a Qt
# header, to the window-free half otherwise. Window-free libraries may not
# include Qt at all.

set_property(GLOBAL PROPERTY TALLYROW_ROOM_LIBRARIES "")

function(tallyrow_room name)
  cmake_parse_arguments(PARSE_ARGV 1 ARG "QT" "ROOM" "SOURCES;USES")
  add_library(${name} STATIC ${ARG_SOURCES})
  target_include_directories(${name} PUBLIC ${PROJECT_SOURCE_DIR}/src)
  target_link_libraries(${name} PUBLIC ${ARG_USES})
  target_compile_options(${name} PRIVATE ${TALLYROW_WARNINGS})
  if(ARG_QT)
    target_link_libraries(${name} PUBLIC Qt6::Widgets Qt6::PrintSupport Qt6::Network)
    target_compile_definitions(${name} PUBLIC
      TALLYROW_VERSION_MAJOR=${PROJECT_VERSION_MAJOR}
      TALLYROW_VERSION_MINOR=${PROJECT_VERSION_MINOR}
      TALLYROW_VERSION_PATCH=${PROJECT_VERSION_PATCH})
    set_target_properties(${name} PROPERTIES AUTOMOC ON)
  endif()
  set_target_properties(${name} PROPERTIES
    TALLYROW_ROOM ${ARG_ROOM}
    TALLYROW_QT "${ARG_QT}"
    TALLYROW_SOURCES "${ARG_SOURCES}"
    TALLYROW_USES "${ARG_USES}")
  set_property(GLOBAL APPEND PROPERTY TALLYROW_ROOM_LIBRARIES ${name})
endfunction()

# The rooms a library may include: itself and, through the libraries it
# uses, everything below it.
function(tallyrow_room_closure name out)
  set(seen "")
  set(pending ${name})
  while(pending)
    list(POP_FRONT pending current)
    if(current IN_LIST seen OR NOT TARGET ${current})
      continue()
    endif()
    get_target_property(room ${current} TALLYROW_ROOM)
    if(NOT room)
      continue()
    endif()
    list(APPEND seen ${current})
    get_target_property(uses ${current} TALLYROW_USES)
    if(uses)
      list(APPEND pending ${uses})
    endif()
  endwhile()
  set(${out} ${seen} PARENT_SCOPE)
endfunction()

# Called once every room is declared: writes what the check needs to know of
# all libraries and gives each library its check.
function(tallyrow_check_rooms)
  get_property(libraries GLOBAL PROPERTY TALLYROW_ROOM_LIBRARIES)
  set(map "${CMAKE_BINARY_DIR}/rooms/rooms.cmake")
  set(text "set(ROOM_LIBRARIES \"${libraries}\")\n")
  foreach(library IN LISTS libraries)
    get_target_property(room ${library} TALLYROW_ROOM)
    get_target_property(qt ${library} TALLYROW_QT)
    get_target_property(sources ${library} TALLYROW_SOURCES)
    tallyrow_room_closure(${library} closure)
    string(APPEND text "set(ROOM_${library}_ROOM \"${room}\")\n"
                       "set(ROOM_${library}_QT \"${qt}\")\n"
                       "set(ROOM_${library}_SOURCES \"${sources}\")\n"
                       "set(ROOM_${library}_MAY_USE \"${closure}\")\n")
  endforeach()
  file(CONFIGURE OUTPUT ${map} CONTENT "${text}")

  foreach(library IN LISTS libraries)
    get_target_property(room ${library} TALLYROW_ROOM)
    get_target_property(sources ${library} TALLYROW_SOURCES)
    file(GLOB headers CONFIGURE_DEPENDS ${PROJECT_SOURCE_DIR}/src/${room}/*.h)
    list(TRANSFORM sources PREPEND ${PROJECT_SOURCE_DIR}/src/${room}/)
    set(stamp "${CMAKE_BINARY_DIR}/rooms/${library}.checked")
    add_custom_command(
      OUTPUT ${stamp}
      COMMAND ${CMAKE_COMMAND} -DLIBRARY=${library} -DMAP=${map}
              -DSOURCE_ROOT=${PROJECT_SOURCE_DIR}/src -DSTAMP=${stamp}
              -P ${PROJECT_SOURCE_DIR}/cmake/check_room.cmake
      DEPENDS ${sources} ${headers} ${map} ${PROJECT_SOURCE_DIR}/cmake/check_room.cmake
      COMMENT "Checking that ${library} includes only the rooms below it"
      VERBATIM)
    add_custom_target(${library}_includes DEPENDS ${stamp})
    add_dependencies(${library} ${library}_includes)
  endforeach()
endfunction()
