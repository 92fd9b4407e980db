# w32_add_module_definition(<target> <file.def>): gives a host shared library the exports that
# the module definition file gives its DLL on Windows: only the listed names are visible, and
# GetProcAddress finds the listed ordinals (platform/kernel32/moduleexports.h).
function(w32_add_module_definition target definition)
    get_filename_component(definition ${definition} ABSOLUTE)
    set(generator ${CMAKE_SOURCE_DIR}/cmake/GenerateModuleExports.cmake)
    set(out ${CMAKE_CURRENT_BINARY_DIR}/${target}_exports)
    add_custom_command(OUTPUT ${out}.cpp ${out}.map
        COMMAND ${CMAKE_COMMAND} -DDEFINITION=${definition} -DSOURCE=${out}.cpp
                -DSCRIPT=${out}.map -P ${generator}
        DEPENDS ${definition} ${generator}
        COMMENT "Generating the exports of ${target}"
        VERBATIM)
    target_sources(${target} PRIVATE ${out}.cpp)
    set_source_files_properties(${out}.cpp PROPERTIES
        INCLUDE_DIRECTORIES ${CMAKE_SOURCE_DIR}/platform/kernel32)
    target_link_options(${target} PRIVATE -Wl,--version-script=${out}.map)
    set_property(TARGET ${target} APPEND PROPERTY LINK_DEPENDS ${out}.map)
endfunction()
