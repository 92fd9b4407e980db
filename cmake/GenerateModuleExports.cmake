# Turns a module definition file into the exports of a host shared object (run with cmake -P):
#
#   cmake -DDEFINITION=<file.def> -DSOURCE=<out.cpp> -DSCRIPT=<out.map> -P GenerateModuleExports.cmake
#
# SOURCE defines the object's ordinal table (platform/kernel32/moduleexports.h); SCRIPT is the
# linker version script that keeps the listed names, the table and DllMain visible and hides
# everything else. The definition file's EXPORTS lines are "name" or "name @ordinal"; text after
# a ";" is a comment; the other statements (LIBRARY, DESCRIPTION, ...) do not change the exports.
cmake_minimum_required(VERSION 3.25)
file(STRINGS ${DEFINITION} lines)
set(in_exports FALSE)
set(names "")
set(ordinals "")
set(rows "")
foreach(line IN LISTS lines)
    string(REGEX REPLACE ";.*" "" line "${line}")
    string(STRIP "${line}" line)
    if(line STREQUAL "")
        continue()
    elseif(line MATCHES "^EXPORTS$")
        set(in_exports TRUE)
    elseif(line MATCHES "^(LIBRARY|NAME|DESCRIPTION|VERSION|STACKSIZE|HEAPSIZE|SECTIONS)([ \t]|$)")
        set(in_exports FALSE)
    elseif(NOT in_exports)
        message(FATAL_ERROR "${DEFINITION}: unknown statement: ${line}")
    elseif(line MATCHES "^([A-Za-z_][A-Za-z0-9_]*)([ \t]+@[ \t]*([0-9]+))?$")
        set(name ${CMAKE_MATCH_1})
        set(ordinal "${CMAKE_MATCH_3}")
        if(name IN_LIST names)
            message(FATAL_ERROR "${DEFINITION}: ${name} is exported twice")
        endif()
        list(APPEND names ${name})
        if(NOT ordinal STREQUAL "")
            if(ordinal LESS 1 OR ordinal GREATER 65535 OR ordinal IN_LIST ordinals)
                message(FATAL_ERROR "${DEFINITION}: ${name} has the ordinal ${ordinal}, "
                                    "which is out of range or given twice")
            endif()
            list(APPEND ordinals ${ordinal})
            string(APPEND rows "    {${ordinal}, \"${name}\"},\n")
        endif()
    else()
        message(FATAL_ERROR "${DEFINITION}: an export this build cannot carry: ${line}")
    endif()
endforeach()

get_filename_component(definition_name ${DEFINITION} NAME)
file(WRITE ${SOURCE}
     "// Generated from ${definition_name}: the ordinals of the module's exports.\n"
     "#include \"moduleexports.h\"\n\n"
     "extern \"C\" __attribute__((visibility(\"default\"))) const k32::OrdinalExport\n"
     "    w32_ordinal_exports[] = {\n${rows}    {0, nullptr}};\n")
set(globals "")
foreach(name IN LISTS names ITEMS DllMain w32_ordinal_exports)
    string(APPEND globals "    ${name};\n")
endforeach()
file(WRITE ${SCRIPT} "/* Generated from ${definition_name}: the names the module exports. */\n"
     "{\n  global:\n${globals}  local:\n    *;\n};\n")
