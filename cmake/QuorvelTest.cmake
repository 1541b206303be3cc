# Every test carries a label, so a part of the suite runs alone (`ctest -L unit`): unit (no
# display, milliseconds), x11 (a private Xvfb), e2e (the real program), package, fuzz, wayland.

# quorvel_add_gtest(name source... LIBS lib...): one GoogleTest executable run by ctest.
function(quorvel_add_gtest name)
    cmake_parse_arguments(ARG "" "" "LIBS" ${ARGN})
    add_executable(${name} ${ARG_UNPARSED_ARGUMENTS})
    target_link_libraries(${name} PRIVATE ${ARG_LIBS} GTest::gtest_main quorvel_options)
    add_test(NAME ${name} COMMAND ${name})
    set_tests_properties(${name} PROPERTIES LABELS unit)
endfunction()

# quorvel_add_qtest(name source... LIBS lib... [XVFB]): one Qt Test executable. Without XVFB it runs
# on the offscreen platform; with XVFB it runs on a private Xvfb that the wrapper starts and stops.
function(quorvel_add_qtest name)
    cmake_parse_arguments(ARG "XVFB" "" "LIBS" ${ARGN})
    add_executable(${name} ${ARG_UNPARSED_ARGUMENTS})
    target_link_libraries(${name} PRIVATE ${ARG_LIBS} Qt6::Test quorvel_options)
    if(ARG_XVFB)
        add_test(NAME ${name} COMMAND ${PROJECT_SOURCE_DIR}/tests/with-xvfb.sh $<TARGET_FILE:${name}>)
        set_tests_properties(${name} PROPERTIES LABELS x11)
    else()
        add_test(NAME ${name} COMMAND ${name})
        set_tests_properties(${name} PROPERTIES ENVIRONMENT "QT_QPA_PLATFORM=offscreen" LABELS unit)
    endif()
endfunction()
