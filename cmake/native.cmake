# The native build: Form1's tests on the fake platform.
find_package(GTest REQUIRED)
include(GoogleTest)

add_library(fake_platform STATIC tests/fake/fake_platform.cpp)
target_include_directories(fake_platform PUBLIC tests)
target_link_libraries(fake_platform PUBLIC form1)

file(GLOB FORM1_TESTS CONFIGURE_DEPENDS tests/*_test.cpp)
add_executable(form1_tests ${FORM1_TESTS})
target_link_libraries(form1_tests PRIVATE fake_platform GTest::gtest_main)
gtest_discover_tests(form1_tests DISCOVERY_TIMEOUT 30)

# The platform contract, checked against the fake.
file(GLOB CONTRACT_TESTS CONFIGURE_DEPENDS tests/contract/*_test.cpp)
add_executable(contract_fake ${CONTRACT_TESTS} tests/contract/harness_fake.cpp)
target_link_libraries(contract_fake PRIVATE fake_platform GTest::gtest_main)
gtest_discover_tests(contract_fake TEST_PREFIX "fake." DISCOVERY_TIMEOUT 30)

# libFuzzer targets, built with clang and the sanitizers (the "fuzz" preset).
option(BUILD_FUZZERS "Build the libFuzzer targets" OFF)
if(BUILD_FUZZERS)
    foreach(target command_line purge backup_path manifest)
        add_executable(fuzz_${target} tests/fuzz/fuzz_${target}.cpp)
        target_link_libraries(fuzz_${target} PRIVATE fake_platform)
        target_link_options(fuzz_${target} PRIVATE -fsanitize=fuzzer)
    endforeach()
endif()

# The check that fails the 32-bit exe's build when its second link dropped
# an unwind entry: passes a whole map (an inline function whose duplicate's
# entry was dropped, a plain function with no entry of its own), names the
# function of a map that lost one.
add_test(NAME unwind_check.whole_map
         COMMAND ${CMAKE_COMMAND} -DMAP=${CMAKE_SOURCE_DIR}/tests/unwind/whole.map
                 -P ${CMAKE_SOURCE_DIR}/cmake/check-unwind-entries.cmake)
add_test(NAME unwind_check.lost_entry
         COMMAND ${CMAKE_COMMAND} -DMAP=${CMAKE_SOURCE_DIR}/tests/unwind/lost.map
                 -P ${CMAKE_SOURCE_DIR}/cmake/check-unwind-entries.cmake)
set_tests_properties(unwind_check.lost_entry PROPERTIES
                     PASS_REGULAR_EXPRESSION "unwind entry the link dropped.*_Z6Unusedv")
