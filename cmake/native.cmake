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
