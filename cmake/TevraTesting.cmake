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

# tevra_add_test(NAME SOURCES src... [LIBRARIES lib...] [TIMEOUT seconds] [RINGS]
#                [CASES filter...])
# RINGS: the program creates rings (see tevra_lock_rings).
# CASES: the program runs once per GoogleTest filter given, each run a test of its own
# (NAME-1, NAME-2, ...), for programs that can hold only one case's state in a process.
function(tevra_add_test name)
	cmake_parse_arguments(arg "RINGS" "TIMEOUT" "SOURCES;LIBRARIES;CASES" ${ARGN})
	add_executable(${name} ${arg_SOURCES})
	target_link_libraries(${name} PRIVATE ${arg_LIBRARIES} GTest::gtest_main)
	set(tests "")
	if(arg_CASES)
		set(number 0)
		foreach(filter IN LISTS arg_CASES)
			math(EXPR number "${number} + 1")
			add_test(NAME ${name}-${number} COMMAND ${name} --gtest_filter=${filter}
				--gtest_output=xml:${test_results_arg}/${name}-${number}.xml)
			list(APPEND tests ${name}-${number})
		endforeach()
	else()
		add_test(NAME ${name} COMMAND ${name} --gtest_output=xml:${test_results_arg}/${name}.xml)
		set(tests ${name})
	endif()
	if(arg_TIMEOUT)
		set_tests_properties(${tests} PROPERTIES TIMEOUT ${arg_TIMEOUT})
	endif()
	if(arg_RINGS)
		tevra_lock_rings(${tests})
	endif()
endfunction()

# tevra_lock_rings(TEST...): the rings have fixed names, one set per machine (under Wine
# per prefix), so tests that create them never run side by side under ctest -j.
function(tevra_lock_rings)
	set_tests_properties(${ARGN} PROPERTIES RESOURCE_LOCK tevra-rings)
endfunction()
