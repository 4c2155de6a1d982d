# The host's libraries for the Windows build of the plugin, without OBS Studio's own
# (MSVC) development files: Debian's libobs headers, with the MinGW answers in
# src/plugin/mingw/include, and import libraries that dlltool makes from .def files
# listing the functions the plugin calls. A call missing from a .def fails the link, so
# the import table names only obs.dll, obs-frontend-api.dll and Windows' own DLLs.
set(TEVRA_OBS_HEADERS /usr/include/obs CACHE PATH "libobs headers (Debian's libobs-dev)")
if(NOT EXISTS "${TEVRA_OBS_HEADERS}/obs-module.h")
	message(FATAL_ERROR "No libobs headers at '${TEVRA_OBS_HEADERS}'; run ./tevra setup")
endif()
find_program(TEVRA_DLLTOOL ${TEVRA_MINGW_TRIPLE}-dlltool REQUIRED)

# obs_import_library(TARGET DLL DEF): TARGET links DLL through an import library made now
# (and again whenever DEF changes) from DEF.
function(obs_import_library target dll def)
	set(library ${CMAKE_BINARY_DIR}/obs-imports/lib${target}.dll.a)
	file(MAKE_DIRECTORY ${CMAKE_BINARY_DIR}/obs-imports)
	execute_process(COMMAND ${TEVRA_DLLTOOL} -d ${def} -D ${dll} -l ${library}
		RESULT_VARIABLE failed)
	if(failed)
		message(FATAL_ERROR "dlltool could not make an import library from ${def}")
	endif()
	set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${def})
	add_library(OBS::${target} UNKNOWN IMPORTED GLOBAL)
	set_target_properties(OBS::${target} PROPERTIES
		IMPORTED_LOCATION ${library}
		INTERFACE_INCLUDE_DIRECTORIES
			"${PROJECT_SOURCE_DIR}/src/plugin/mingw/include;${TEVRA_OBS_HEADERS}")
endfunction()
