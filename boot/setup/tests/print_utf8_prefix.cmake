# cmake -DTEXT=TEXT -DLIMIT=N -P print_utf8_prefix.cmake prints, on standard
# error, what utf8_prefix keeps of TEXT within N bytes, as setup_part cuts a
# version text.
include(${CMAKE_CURRENT_LIST_DIR}/../utf8_prefix.cmake)
utf8_prefix(prefix "${TEXT}" ${LIMIT})
message("${prefix}")
