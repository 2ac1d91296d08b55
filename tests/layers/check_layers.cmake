# Script mode (cmake -DSRC=<src folder> -P check_layers.cmake): fails when a source file includes
# a header of a higher layer. The layers, lowest first:
#   support < records < db < core < services < commands < host < app
# A file may include headers of its own layer and of the layers below it; src/main.cpp stands
# above them all.
#
# Inside services the order is the table of services/README.md: each folder has a level and the
# services folders it may include, all of lower levels. A file of services/X (X may be a
# subfolder such as agent/loop) may include headers of X itself and of the folders X's row
# names; a folder without a row is a fault too.
set(layers support records db core services commands host app)

function(layer_of path out)
  string(REGEX MATCH "^[^/]+" top "${path}")
  list(FIND layers "${top}" index)
  set(${out} ${index} PARENT_SCOPE)
endfunction()

# The services folder of a path under src ("services/agent/loop/x.h" -> "agent/loop"), or "".
function(services_folder_of path out)
  set(folder "")
  if(path MATCHES "^services/(.+)/[^/]+$")
    set(folder "${CMAKE_MATCH_1}")
  endif()
  set(${out} "${folder}" PARENT_SCOPE)
endfunction()

set(faults 0)

# The order of services: rows "| level | `folder` | what it is | `a`, `b` |".
file(STRINGS ${SRC}/services/README.md rows REGEX "^\\|[ ]*[0-9]+[ ]*\\|")
set(services_folders)
foreach(row IN LISTS rows)
  string(REGEX MATCH "^\\|[ ]*([0-9]+)[ ]*\\|[ ]*`([^`]+)`[ ]*\\|[^|]*\\|([^|]*)\\|" found "${row}")
  if(NOT found)
    message("services/README.md: a row of the order does not read as | level | `folder` | … | … |: ${row}")
    math(EXPR faults "${faults} + 1")
    continue()
  endif()
  set(folder "${CMAKE_MATCH_2}")
  string(MAKE_C_IDENTIFIER "${folder}" key)
  list(APPEND services_folders "${folder}")
  set(level_${key} "${CMAKE_MATCH_1}")
  string(REGEX MATCHALL "`[^`]+`" uses "${CMAKE_MATCH_3}")
  string(REPLACE "`" "" uses "${uses}")
  set(uses_${key} "${uses}")
endforeach()
foreach(folder IN LISTS services_folders)
  string(MAKE_C_IDENTIFIER "${folder}" key)
  foreach(used IN LISTS uses_${key})
    string(MAKE_C_IDENTIFIER "${used}" used_key)
    if(NOT DEFINED level_${used_key})
      message("services/README.md: ${folder} may include ${used}, which has no row")
      math(EXPR faults "${faults} + 1")
    elseif(NOT level_${used_key} LESS level_${key})
      message("services/README.md: ${folder} (level ${level_${key}}) may include ${used} "
              "(level ${level_${used_key}}), which is not lower")
      math(EXPR faults "${faults} + 1")
    endif()
  endforeach()
endforeach()

file(GLOB_RECURSE sources RELATIVE ${SRC} ${SRC}/*.h ${SRC}/*.cpp)
foreach(source IN LISTS sources)
  layer_of("${source}" own)
  if(own EQUAL -1)
    continue()
  endif()
  services_folder_of("${source}" own_folder)
  string(MAKE_C_IDENTIFIER "${own_folder}" own_key)
  if(own_folder AND NOT DEFINED level_${own_key})
    message("${source}: the folder services/${own_folder} has no row in services/README.md")
    math(EXPR faults "${faults} + 1")
  endif()
  file(STRINGS ${SRC}/${source} includes REGEX "^[ \t]*#[ \t]*include[ \t]+\"")
  foreach(line IN LISTS includes)
    string(REGEX REPLACE "^[ \t]*#[ \t]*include[ \t]+\"([^\"]+)\".*" "\\1" header "${line}")
    layer_of("${header}" other)
    if(other GREATER own)
      list(GET layers ${own} own_name)
      list(GET layers ${other} other_name)
      message("${source}: ${own_name} includes ${header} of the higher layer ${other_name}")
      math(EXPR faults "${faults} + 1")
      continue()
    endif()
    services_folder_of("${header}" other_folder)
    if(NOT own_folder OR NOT other_folder OR own_folder STREQUAL other_folder
       OR NOT DEFINED level_${own_key})
      continue()
    endif()
    list(FIND uses_${own_key} "${other_folder}" listed)
    if(listed EQUAL -1)
      string(MAKE_C_IDENTIFIER "${other_folder}" other_key)
      set(other_level "no row")
      if(DEFINED level_${other_key})
        set(other_level "level ${level_${other_key}}")
      endif()
      message("${source}: services/${own_folder} (level ${level_${own_key}}) includes ${header} "
              "of services/${other_folder} (${other_level}), which its row in "
              "services/README.md does not name")
      math(EXPR faults "${faults} + 1")
    endif()
  endforeach()
endforeach()
message("${faults} includes against the layer order")
if(faults GREATER 0)
  message(FATAL_ERROR "the include order is broken")
endif()
