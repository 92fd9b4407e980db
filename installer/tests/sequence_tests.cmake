# The installation sequence and its service steps, against the machine's service manager, with
# a test service installed under the names of the database and server programs.
add_executable(installer_test_service test_service.cpp)
target_link_libraries(installer_test_service PRIVATE win32 w32_winmain)
function(sequence_test name)
    installer_test(${name} SOURCES ${ARGN} sequence_machine.cpp ${scm_tests}/scm_testing.cpp
                   LIBS installer_core)
    target_compile_definitions(installer_${name} PRIVATE
        TEST_SERVICE_PROGRAM="$<TARGET_FILE:installer_test_service>")
    add_dependencies(installer_${name} installer_test_service)
endfunction()
sequence_test(service_steps_tests database_services_tests.cpp)
w32_add_resources(installer_service_steps_tests ${CMAKE_SOURCE_DIR}/resources/Installer.rc)
sequence_test(server_service_tests server_service_tests.cpp)
w32_add_resources(installer_server_service_tests ${CMAKE_SOURCE_DIR}/resources/Installer.rc)
sequence_test(installation_sequence_tests installation_sequence_tests.cpp)
w32_add_resources(installer_installation_sequence_tests ${CMAKE_CURRENT_SOURCE_DIR}/wizard_pages.rc)
sequence_test(progress_window_tests progress_window_tests.cpp)
w32_add_resources(installer_progress_window_tests ${CMAKE_CURRENT_SOURCE_DIR}/wizard_pages.rc)
vornat_add_benchmark(installer_installation_sequence_bench
    SOURCES installation_sequence_bench.cpp sequence_machine.cpp ${scm_tests}/scm_testing.cpp
    LIBS installer_core w32_testing)
if(TARGET installer_installation_sequence_bench)
    target_include_directories(installer_installation_sequence_bench PRIVATE
        ${CMAKE_SOURCE_DIR}/installer ${CMAKE_SOURCE_DIR}/platform
        ${CMAKE_SOURCE_DIR}/platform/testing ${scm_tests})
    target_compile_definitions(installer_installation_sequence_bench PRIVATE
        INSTALLER_LIBRARY="$<TARGET_FILE:VornatInstallation>"
        W32_SCM_PROGRAM="$<TARGET_FILE:w32-scm>" W32_TOOL_PATH="$<TARGET_FILE:w32>"
        TEST_SERVICE_PROGRAM="$<TARGET_FILE:installer_test_service>")
    add_dependencies(installer_installation_sequence_bench VornatInstallation w32-scm w32
                     installer_test_service)
endif()
sequence_test(sequence_end_to_end_tests sequence_end_to_end_tests.cpp end_to_end_installation.cpp)
# The service edition's other roads end to end: PostgreSQL through page 4, and a restart.
sequence_test(service_end_to_end_tests service_end_to_end_tests.cpp end_to_end_installation.cpp)
w32_add_resources(installer_service_end_to_end_tests ${CMAKE_CURRENT_SOURCE_DIR}/wizard_pages.rc)
foreach(test sequence_end_to_end_tests service_end_to_end_tests)
    target_compile_definitions(installer_${test} PRIVATE
        VORNAT_LAYOUT_COMMAND="${CMAKE_BINARY_DIR}/bin/w32-layout-installation")
    add_dependencies(installer_${test} VornatService vornat_standin_jar dbservices)
endforeach()
