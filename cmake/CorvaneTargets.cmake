# Shared compile settings and the helpers that declare the project's targets.

add_library(corvane_warnings INTERFACE)
target_compile_options(corvane_warnings INTERFACE -Wall -Wextra -Wpedantic
    $<$<BOOL:${CORVANE_WERROR}>:-Werror>)

# corvane_layer(NAME <target> [PUBLIC <deps>...] [PRIVATE <deps>...])
# One static library per folder, built from the .cpp files of the calling folder.
# Headers are included as "<folder>/<file>.h" from the source root.
function(corvane_layer)
    cmake_parse_arguments(ARG "" "NAME" "PUBLIC;PRIVATE" ${ARGN})
    file(GLOB sources CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp)
    if(sources)
        add_library(${ARG_NAME} STATIC ${sources})
        target_include_directories(${ARG_NAME} PUBLIC ${PROJECT_SOURCE_DIR})
        target_link_libraries(${ARG_NAME} PUBLIC ${ARG_PUBLIC} PRIVATE corvane_warnings ${ARG_PRIVATE})
    else()
        # A folder whose first sources have not landed yet still exists as a target,
        # so the layers above can name it.
        add_library(${ARG_NAME} INTERFACE)
        target_include_directories(${ARG_NAME} INTERFACE ${PROJECT_SOURCE_DIR})
        target_link_libraries(${ARG_NAME} INTERFACE ${ARG_PUBLIC})
    endif()
endfunction()

# corvane_test_suite(NAME <exe> LIBS <libs>... [WITH_CURL] [PROPERTIES <properties>...])
# One GoogleTest executable per folder from the *_test.cpp files of the calling folder.
# WITH_CURL adds the environment that sets libcurl up once for the whole executable. It is
# compiled into the suite itself: from a static library its unreferenced registration
# would never be linked. Every test carries its suite's name as a label, so a run can pick
# whole suites (ctest -L) although the discovered test names do not say where they come from.
function(corvane_test_suite)
    cmake_parse_arguments(ARG "WITH_CURL" "NAME" "LIBS;PROPERTIES" ${ARGN})
    file(GLOB sources CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp)
    if(NOT sources)
        return()
    endif()
    if(ARG_WITH_CURL)
        list(APPEND sources ${PROJECT_SOURCE_DIR}/tests/support/environments/curl_environment.cpp)
        list(APPEND ARG_LIBS corvane_net)
    endif()
    add_executable(${ARG_NAME} ${sources})
    set_target_properties(${ARG_NAME} PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/tests)
    target_include_directories(${ARG_NAME} PRIVATE ${PROJECT_SOURCE_DIR})
    target_link_libraries(${ARG_NAME} PRIVATE corvane_warnings ${ARG_LIBS} GTest::gtest GTest::gmock GTest::gtest_main)
    target_compile_definitions(${ARG_NAME} PRIVATE
        CORVANE_TEST_DATA_DIR="${CMAKE_CURRENT_SOURCE_DIR}/data"
        CORVANE_BINARY_DIR="${CMAKE_BINARY_DIR}")
    gtest_discover_tests(${ARG_NAME} DISCOVERY_MODE PRE_TEST DISCOVERY_TIMEOUT 60
        PROPERTIES TIMEOUT 300 LABELS ${ARG_NAME} ${ARG_PROPERTIES})
endfunction()
