# Build rules of the Windows build: the helpers of ProductRules.cmake for real Windows programs.
#
# The same product CMakeLists serve both builds through vornat_link_system_libraries and
# vornat_add_program; on this host they link our Win32 subset, here the system's DLLs.

# Only the libraries each target names are linked, so that its list is the set of
# system DLLs it may import from.
set(CMAKE_C_STANDARD_LIBRARIES "")
set(CMAKE_CXX_STANDARD_LIBRARIES "")
# The compiler's runtime (libstdc++, libgcc, winpthread) goes into each program, so that
# it runs on a bare Windows, and under Wine, without DLLs beside it.
add_link_options(-static)

# vornat_use_windows_wchar(<target>): nothing to do, the compiler's wchar_t is Windows' 2 bytes.
function(vornat_use_windows_wchar target)
endfunction()

# vornat_link_system_libraries(<target> <dll>...): the import libraries of the named system DLLs.
function(vornat_link_system_libraries target)
    target_link_libraries(${target} PUBLIC ${ARGN})
endfunction()

# vornat_add_program(<name> SOURCES ... LIBS ... [RESOURCES <script.rc>]): a GUI-subsystem
# program in bin/, with its resource script compiled by windres. The script names its
# files (bitmaps, icons, the manifest) relative to its own folder.
function(vornat_add_program name)
    cmake_parse_arguments(P "" "RESOURCES" "SOURCES;LIBS" ${ARGN})
    add_executable(${name} WIN32 ${P_SOURCES} ${P_RESOURCES})
    target_link_libraries(${name} PRIVATE ${P_LIBS})
    if(P_RESOURCES)
        get_filename_component(folder ${P_RESOURCES} DIRECTORY)
        set_source_files_properties(${P_RESOURCES} PROPERTIES INCLUDE_DIRECTORIES ${folder})
    endif()
    set_target_properties(${name} PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/bin)
endfunction()

# vornat_add_library(<name> SOURCES ... LIBS ... DEFINITION <file.def> [RESOURCES <script.rc>]):
# a DLL in bin/ whose exports, by name and ordinal, are those of its module definition file,
# with its resource script compiled by windres.
function(vornat_add_library name)
    cmake_parse_arguments(L "" "DEFINITION;RESOURCES" "SOURCES;LIBS" ${ARGN})
    add_library(${name} SHARED ${L_SOURCES} ${L_DEFINITION} ${L_RESOURCES})
    target_link_libraries(${name} PRIVATE ${L_LIBS})
    # The definition file names the standard-call functions without their decoration (_Name@4).
    target_link_options(${name} PRIVATE -Wl,--enable-stdcall-fixup)
    if(L_RESOURCES)
        get_filename_component(folder ${L_RESOURCES} DIRECTORY)
        set_source_files_properties(${L_RESOURCES} PROPERTIES INCLUDE_DIRECTORIES ${folder})
    endif()
    set_target_properties(${name} PROPERTIES PREFIX "" RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/bin)
endfunction()

# The Wine session of the tree's tests (VORNAT_WINE_RUN and VORNAT_WINE_PREFIX come from
# the toolchain): started before CTest runs the first test and ended after the last,
# whichever tests were chosen.
file(WRITE ${CMAKE_BINARY_DIR}/CTestCustom.cmake
     "set(CTEST_CUSTOM_PRE_TEST \"${VORNAT_WINE_RUN} ${VORNAT_WINE_PREFIX} --start\")\n"
     "set(CTEST_CUSTOM_POST_TEST \"${VORNAT_WINE_RUN} ${VORNAT_WINE_PREFIX} --stop\")\n")
