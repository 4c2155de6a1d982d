# ./tevra builds three trees side by side in build/ (native, win64, win32) and puts the
# Windows packages beside them (package). Some targets and tests use another tree's
# files: the 32-bit DLL in the installer, the other word size's programs in the tests.

# tevra_sibling_tree(VAR NAME): the folder NAME beside this build tree. A suite that uses
# a program of it skips what needs that program while it is not built.
function(tevra_sibling_tree var name)
	get_filename_component(dir ${CMAKE_BINARY_DIR}/../${name} ABSOLUTE)
	set(${var} ${dir} PARENT_SCOPE)
endfunction()

# tevra_win64_program(VAR TARGET): the 64-bit build of program TARGET, for Windows tests
# that run a 64-bit host beside a client of either architecture. The 32-bit tree takes it
# from the 64-bit tree beside it (build/win64 for build/win32), which ./tevra builds first.
function(tevra_win64_program var target)
	if(CMAKE_SYSTEM_PROCESSOR STREQUAL "i686")
		tevra_sibling_tree(tree win64)
		set(${var} ${tree}/bin/${target}.exe PARENT_SCOPE)
	else()
		set(${var} $<TARGET_FILE:${target}> PARENT_SCOPE)
	endif()
endfunction()
