# cmake -DSOURCE_DIR=DIR -DCOMPILER=TEXT -P print_build_banner.cmake prints
# the build banner that a configure of DIR would make, on standard error.
include(${CMAKE_CURRENT_LIST_DIR}/../build_banner.cmake)
build_banner_text(banner ${SOURCE_DIR} "${COMPILER}")
message("${banner}")
