# Helpers shared by the build files.

# A GoogleTest binary registered with CTest. Tests that start other processes
# re-run their own binary, so every test gets the path of its binary.
function(vornat_add_test name)
    cmake_parse_arguments(T "" "" "SOURCES;LIBS" ${ARGN})
    add_executable(${name} ${T_SOURCES})
    target_link_libraries(${name} PRIVATE ${T_LIBS} w32_testing)
    # Tests may read the machine's journals and state through the platform's own headers.
    target_include_directories(${name} PRIVATE ${CMAKE_SOURCE_DIR}/platform)
    # The test's own sources keep the host's wchar_t, which GoogleTest and the C++ library are
    # built with, and write wide texts as u"..."; a product source compiled in gets Windows' one.
    foreach(source ${T_SOURCES})
        get_filename_component(path ${source} ABSOLUTE)
        file(RELATIVE_PATH relative ${CMAKE_SOURCE_DIR} ${path})
        if(relative MATCHES "^(support|server|service|installer|launchers)/"
           AND NOT relative MATCHES "/tests/")
            set_property(SOURCE ${source} APPEND PROPERTY COMPILE_OPTIONS -fshort-wchar)
        endif()
    endforeach()
    gtest_discover_tests(${name} DISCOVERY_TIMEOUT 60 PROPERTIES TIMEOUT 300)
endfunction()

# vornat_use_windows_wchar(<target>): Win32 code with Windows' 2-byte wchar_t, so that its
# L"..." texts are the UTF-16 WCHAR texts the system functions take. The Windows compiler's
# wchar_t is that already; the platform's own code sees WCHAR as char16_t.
function(vornat_use_windows_wchar target)
    target_compile_options(${target} PRIVATE -fshort-wchar)
endfunction()

# vornat_link_system_libraries(<target> <dll>...): the system DLLs the target calls. On this
# host our Win32 subset stands in for all of them (cmake/WindowsRules.cmake links the real ones).
# The target is Win32 code, with Windows' wchar_t.
function(vornat_link_system_libraries target)
    target_link_libraries(${target} PUBLIC win32)
    vornat_use_windows_wchar(${target})
endfunction()

# vornat_add_program(<name> SOURCES ... LIBS ... [RESOURCES <script.rc>]): a Windows GUI
# program in bin/, entered through its WinMain, with its resource script compiled by w32-rc.
function(vornat_add_program name)
    cmake_parse_arguments(P "" "RESOURCES" "SOURCES;LIBS" ${ARGN})
    add_executable(${name} ${P_SOURCES})
    target_link_libraries(${name} PRIVATE ${P_LIBS} w32_winmain)
    vornat_use_windows_wchar(${name})
    set_target_properties(${name} PROPERTIES W32_WINDOWS_MODULE TRUE) # the Win32 API alone
    if(P_RESOURCES)
        w32_add_resources(${name} ${P_RESOURCES})
    endif()
    set_target_properties(${name} PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/bin)
endfunction()

# vornat_add_library(<name> SOURCES ... LIBS ... DEFINITION <file.def> [RESOURCES <script.rc>]):
# a DLL in bin/ that a program loads with LoadLibraryA: a host shared object whose exports are
# those of its module definition file, by name and ordinal, entered through its DllMain, with
# its resource script compiled by w32-rc.
include(${CMAKE_CURRENT_LIST_DIR}/ModuleDefinition.cmake)
function(vornat_add_library name)
    cmake_parse_arguments(L "" "DEFINITION;RESOURCES" "SOURCES;LIBS" ${ARGN})
    add_library(${name} SHARED ${L_SOURCES})
    target_link_libraries(${name} PRIVATE ${L_LIBS})
    vornat_use_windows_wchar(${name})
    set_target_properties(${name} PROPERTIES W32_WINDOWS_MODULE TRUE) # the Win32 API alone
    w32_add_module_definition(${name} ${L_DEFINITION})
    if(L_RESOURCES)
        w32_add_resources(${name} ${L_RESOURCES})
    endif()
    set_target_properties(${name} PROPERTIES PREFIX "" LIBRARY_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/bin)
endfunction()

# A Google Benchmark binary; built, never run as a test.
function(vornat_add_benchmark name)
    if(NOT VORNAT_BENCHMARKS)
        return()
    endif()
    cmake_parse_arguments(B "" "" "SOURCES;LIBS" ${ARGN})
    add_executable(${name} ${B_SOURCES})
    target_link_libraries(${name} PRIVATE ${B_LIBS} benchmark::benchmark)
endfunction()

# A platform DLL folder: every .cpp of the folder goes into win32, and every
# tests/*_tests.cpp becomes a test binary <dll>_<name>.
function(w32_dll_folder dll)
    file(GLOB sources CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp)
    target_sources(win32_objects PRIVATE ${sources})
    file(GLOB tests CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/tests/*_tests.cpp)
    foreach(test ${tests})
        get_filename_component(stem ${test} NAME_WE)
        vornat_add_test(${dll}_${stem} SOURCES ${test} LIBS win32)
        target_include_directories(${dll}_${stem} PRIVATE ${CMAKE_CURRENT_SOURCE_DIR}
                                   ${CMAKE_SOURCE_DIR}/platform)
    endforeach()
    file(GLOB benches CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/tests/*_bench.cpp)
    foreach(bench ${benches})
        get_filename_component(stem ${bench} NAME_WE)
        vornat_add_benchmark(${dll}_${stem} SOURCES ${bench} LIBS win32)
        if(TARGET ${dll}_${stem})
            target_include_directories(${dll}_${stem} PRIVATE ${CMAKE_CURRENT_SOURCE_DIR}
                                       ${CMAKE_SOURCE_DIR}/platform)
        endif()
    endforeach()
endfunction()

# The names the platform's own folders build with, as the platform never names the product:
# its tests, Windows' wchar_t for its Win32 test programs, and whether the build is sanitized.
set(W32_SANITIZED ${VORNAT_SANITIZE})
function(w32_add_test name)
    vornat_add_test(${name} ${ARGN})
endfunction()
function(w32_use_windows_wchar target)
    vornat_use_windows_wchar(${target})
endfunction()
