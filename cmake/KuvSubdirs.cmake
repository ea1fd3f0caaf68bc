# kuv_add_subdirectories(): adds every direct subfolder that has a CMakeLists.txt,
# so that a new module or family only needs its own folder.
function(kuv_add_subdirectories)
  file(GLOB children CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*/CMakeLists.txt)
  list(SORT children)
  foreach(child ${children})
    get_filename_component(dir ${child} DIRECTORY)
    add_subdirectory(${dir})
  endforeach()
endfunction()
