# ./tevra builds three trees side by side in build/ (native, win64, win32) and puts the
# Windows packages beside them (package). Some targets and tests use another tree's
# files: the 32-bit DLL in the installer, the other word size's programs in the tests.

# tevra_sibling_tree(VAR NAME): the folder NAME beside this build tree. A suite that uses
# a program of it skips what needs that program while it is not built.
function(tevra_sibling_tree var name)
	get_filename_component(dir ${CMAKE_BINARY_DIR}/../${name} ABSOLUTE)
	set(${var} ${dir} PARENT_SCOPE)
endfunction()
