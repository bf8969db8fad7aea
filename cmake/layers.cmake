# Each layer of src/ is a library whose include folder (in the build tree)
# holds links to its own source folders and files alone. A layer sees its own
# headers and those of the layers it links, so including a header of a layer
# above it fails to compile.
#
#   tarvix_layer(target PATHS platform/core ...)   paths relative to src/
function(tarvix_layer target)
  cmake_parse_arguments(PARSE_ARGV 1 arg "" "" "PATHS")
  set(scope ${CMAKE_BINARY_DIR}/layers/${target})
  foreach(path IN LISTS arg_PATHS)
    set(link ${scope}/${path})
    set(source ${CMAKE_SOURCE_DIR}/src/${path})
    if(IS_SYMLINK ${link})
      file(READ_SYMLINK ${link} current)
      if(NOT current STREQUAL source)
        file(REMOVE ${link})
      endif()
    endif()
    if(NOT IS_SYMLINK ${link})
      get_filename_component(parent ${link} DIRECTORY)
      file(MAKE_DIRECTORY ${parent})
      file(CREATE_LINK ${source} ${link} SYMBOLIC)
    endif()
  endforeach()
  get_target_property(type ${target} TYPE)
  if(type STREQUAL INTERFACE_LIBRARY)
    target_include_directories(${target} INTERFACE ${scope})
  else()
    target_include_directories(${target} PUBLIC ${scope})
    target_link_libraries(${target} PRIVATE tarvix_warnings)
  endif()
endfunction()

# A part of the engine's shared library: an object library over the .cpp files
# of the given folders, seeing them and the parts it LINKS. The engine's
# library (src/platform/CMakeLists.txt) takes every part's objects.
#
#   tarvix_engine_part(target PATHS platform/widgets LINKS tarvix_engine_face)
function(tarvix_engine_part target)
  cmake_parse_arguments(PARSE_ARGV 1 arg "" "" "PATHS;LINKS")
  set(sources)
  foreach(path IN LISTS arg_PATHS)
    file(GLOB found CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/src/${path}/*.cpp)
    list(APPEND sources ${found})
  endforeach()
  add_library(${target} OBJECT ${sources})
  set_target_properties(${target} PROPERTIES POSITION_INDEPENDENT_CODE ON)
  tarvix_layer(${target} PATHS ${arg_PATHS})
  target_link_libraries(${target} PUBLIC ${arg_LINKS} PRIVATE nlohmann_json::nlohmann_json)
  set_property(GLOBAL APPEND PROPERTY TARVIX_ENGINE_PARTS ${target})
endfunction()
