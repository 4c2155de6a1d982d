# GoogleTest from Debian's source package, built in every tree (MinGW included), and one
# way to declare a test program: each writes an XML report that ./tevra adds up, because
# ctest alone sees a program of many cases as a single test.
enable_testing()
set(INSTALL_GTEST OFF CACHE BOOL "" FORCE)
set(BUILD_GMOCK OFF CACHE BOOL "" FORCE)
add_subdirectory(/usr/src/googletest ${CMAKE_BINARY_DIR}/googletest EXCLUDE_FROM_ALL)

set(TEVRA_TEST_RESULTS ${CMAKE_BINARY_DIR}/test-results)
# Under Wine a path without a drive letter is taken as relative; Z: is the Linux root.
if(WIN32)
	set(test_results_arg Z:${TEVRA_TEST_RESULTS})
else()
	set(test_results_arg ${TEVRA_TEST_RESULTS})
endif()

# tevra_add_test(NAME SOURCES src... [LIBRARIES lib...] [TIMEOUT seconds])
function(tevra_add_test name)
	cmake_parse_arguments(arg "" "TIMEOUT" "SOURCES;LIBRARIES" ${ARGN})
	add_executable(${name} ${arg_SOURCES})
	target_link_libraries(${name} PRIVATE ${arg_LIBRARIES} GTest::gtest_main)
	add_test(NAME ${name} COMMAND ${name} --gtest_output=xml:${test_results_arg}/${name}.xml)
	if(arg_TIMEOUT)
		set_tests_properties(${name} PROPERTIES TIMEOUT ${arg_TIMEOUT})
	endif()
endfunction()

# tevra_win64_program(VAR TARGET): the 64-bit build of program TARGET, for Windows tests
# that run a 64-bit host beside a client of either architecture. The 32-bit tree takes it
# from the 64-bit tree beside it (build/win64 for build/win32), which ./tevra builds first.
function(tevra_win64_program var target)
	if(CMAKE_SYSTEM_PROCESSOR STREQUAL "i686")
		string(REPLACE "win32" "win64" tree "${CMAKE_BINARY_DIR}")
		set(${var} ${tree}/bin/${target}.exe PARENT_SCOPE)
	else()
		set(${var} $<TARGET_FILE:${target}> PARENT_SCOPE)
	endif()
endfunction()
