# kuv_add_module(<Name> SOURCES ... [LIBS ...])
# One loadable component module "<Name>.so" in the components folder, with the
# module skeleton (exports, per-module allocator) and only the module exports visible.
function(kuv_add_module name)
  cmake_parse_arguments(M "TEST" "" "SOURCES;LIBS" ${ARGN})
  add_library(${name} MODULE ${M_SOURCES})
  target_link_libraries(${name} PRIVATE kuvmodule ${M_LIBS})
  if(M_TEST)
    set(outdir ${KUV_TEST_MODULES_DIR})
  else()
    set(outdir ${KUV_COMPONENTS_DIR})
    set_property(GLOBAL APPEND PROPERTY KUV_COMPONENT_MODULES ${name})
  endif()
  set_target_properties(${name} PROPERTIES
    PREFIX ""
    LIBRARY_OUTPUT_DIRECTORY ${outdir}
    CXX_VISIBILITY_PRESET hidden
    VISIBILITY_INLINES_HIDDEN ON)
  target_link_options(${name} PRIVATE
    -Wl,--version-script=${KUV_MODULE_MAP}
    -Wl,--no-undefined)
  set_property(TARGET ${name} APPEND PROPERTY LINK_DEPENDS ${KUV_MODULE_MAP})
endfunction()

# kuv_add_component(<Name> SOURCES ... [LIBS ...])
# A component module: kuv_add_module with the component base.
function(kuv_add_component name)
  cmake_parse_arguments(C "" "" "SOURCES;LIBS" ${ARGN})
  kuv_add_module(${name} SOURCES ${C_SOURCES} LIBS kuvbase ${C_LIBS})
endfunction()
