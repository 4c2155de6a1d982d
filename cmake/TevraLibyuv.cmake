# libyuv as an imported target: Debian's libyuv-dev natively, and for Windows the static
# build that cmake/build-libyuv-windows.sh keeps beside the FFmpeg build.
if(WIN32)
	set(TEVRA_LIBYUV_PREFIX "" CACHE PATH "Install prefix of the Windows libyuv build")
	if(NOT EXISTS "${TEVRA_LIBYUV_PREFIX}/lib/libyuv.a")
		message(FATAL_ERROR "No Windows libyuv build at '${TEVRA_LIBYUV_PREFIX}'; run ./tevra setup")
	endif()
	add_library(tevra::yuv STATIC IMPORTED GLOBAL)
	set_target_properties(tevra::yuv PROPERTIES
		IMPORTED_LOCATION "${TEVRA_LIBYUV_PREFIX}/lib/libyuv.a"
		INTERFACE_INCLUDE_DIRECTORIES "${TEVRA_LIBYUV_PREFIX}/include")
else()
	# Debian ships no pkg-config file for it.
	find_path(LIBYUV_INCLUDE_DIR libyuv.h REQUIRED)
	find_library(LIBYUV_LIBRARY yuv REQUIRED)
	add_library(tevra::yuv UNKNOWN IMPORTED GLOBAL)
	set_target_properties(tevra::yuv PROPERTIES
		IMPORTED_LOCATION "${LIBYUV_LIBRARY}"
		INTERFACE_INCLUDE_DIRECTORIES "${LIBYUV_INCLUDE_DIR}")
endif()
