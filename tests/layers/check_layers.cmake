# Script mode (cmake -DSRC=<src folder> -P check_layers.cmake): fails when a source file includes
# a header of a higher layer. The layers, lowest first:
#   support < records < db < core < services < commands < host < app
# A file may include headers of its own layer and of the layers below it; src/main.cpp stands
# above them all.
set(layers support records db core services commands host app)

function(layer_of path out)
  string(REGEX MATCH "^[^/]+" top "${path}")
  list(FIND layers "${top}" index)
  set(${out} ${index} PARENT_SCOPE)
endfunction()

file(GLOB_RECURSE sources RELATIVE ${SRC} ${SRC}/*.h ${SRC}/*.cpp)
set(faults 0)
foreach(source IN LISTS sources)
  layer_of("${source}" own)
  if(own EQUAL -1)
    continue()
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
    endif()
  endforeach()
endforeach()
message("${faults} includes against the layer order")
if(faults GREATER 0)
  message(FATAL_ERROR "the include order is broken")
endif()
