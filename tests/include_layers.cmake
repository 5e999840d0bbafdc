# Checks that every folder of src/ includes only itself and the folders
# below it:
#   base          big tables' containers, UTF-8  nothing else
#   platform/pc   the PC's own devices        base
#   platform/dos  DOS on drive C              base, platform/pc
#   platform/host adapters to the real host   base, platform/pc, platform/dos
#   platform      the PC built from its parts base, platform/pc, platform/dos
#   index         index building              base, platform/pc, platform/dos
#   browser       the browser                 base, platform/pc, platform/dos, index
#   app           the driver and main         everything
# Run as: cmake -DSRC=<src folder> -P include_layers.cmake
cmake_minimum_required(VERSION 3.22)
set(allowed_base "base")
set(allowed_platform/pc "base;platform/pc")
set(allowed_platform/dos "base;platform/pc;platform/dos")
set(allowed_platform/host "base;platform/pc;platform/dos;platform/host")
set(allowed_platform "base;platform/pc;platform/dos")
set(allowed_index "base;platform/pc;platform/dos;index")
set(allowed_browser "base;platform/pc;platform/dos;index;browser")
set(allowed_app "base;platform/pc;platform/dos;platform/host;platform;index;browser;app")

set(failures 0)
foreach(folder base platform/pc platform/dos platform/host platform index browser app)
  file(GLOB sources ${SRC}/${folder}/*.h ${SRC}/${folder}/*.cc)
  foreach(source ${sources})
    file(STRINGS ${source} includes REGEX "^#include \"")
    foreach(line ${includes})
      string(REGEX REPLACE "^#include \"([^\"]*)\".*" "\\1" header "${line}")
      get_filename_component(header_folder ${header} DIRECTORY)
      if(NOT "${header_folder}" IN_LIST allowed_${folder})
        file(RELATIVE_PATH shown ${SRC} ${source})
        message(SEND_ERROR "${shown} includes ${header}: ${folder} may include only ${allowed_${folder}}")
        math(EXPR failures "${failures} + 1")
      endif()
    endforeach()
  endforeach()
endforeach()
if(failures EQUAL 0)
  message(STATUS "every include stays within its folder or below")
endif()
