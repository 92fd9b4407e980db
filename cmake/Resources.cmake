# w32_add_resources(<target> <script.rc>): compiles a resource script with w32-rc
# at build time and adds the generated source to <target>. The source registers
# the resources, when the module loads, for the module that <target> builds, so
# it must be added to the program or shared library itself (not to a static
# library, whose unreferenced objects the linker would drop).
function(w32_add_resources target script)
    get_filename_component(script ${script} ABSOLUTE)
    get_filename_component(stem ${script} NAME_WE)
    set(out ${CMAKE_CURRENT_BINARY_DIR}/${target}_${stem}_resources.cpp)
    add_custom_command(OUTPUT ${out}
        COMMAND w32-rc --depfile ${out}.d ${script} ${out}
        DEPENDS w32-rc ${script}
        DEPFILE ${out}.d
        COMMENT "Compiling the resources of ${stem}.rc for ${target}"
        VERBATIM)
    target_sources(${target} PRIVATE ${out})
    set_source_files_properties(${out} PROPERTIES
        INCLUDE_DIRECTORIES ${CMAKE_SOURCE_DIR}/platform/rc)
endfunction()
