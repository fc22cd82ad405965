# Build settings shared by every target of the project.
#
# Machine code (what runs on the bare machine or inside the kernel proper) is
# built freestanding. Each boot routine is also built into a static library for
# the 32-bit host so that unit tests can drive it with fakes behind its seams.

add_library(project_warnings INTERFACE)
target_compile_options(project_warnings INTERFACE -Wall -Wextra -Werror)

# Sanitizers for the host side only: every static library and program takes
# these flags, while object libraries (everything the image, the 16-bit stage,
# the kernel proper and the modules are made of) never do, so the machine
# code stays byte for byte what the plain build makes.
set(HOST_SANITIZE_FLAGS "" CACHE STRING "compile and link flags for every host library and program")
if(HOST_SANITIZE_FLAGS)
  separate_arguments(host_sanitize_flags UNIX_COMMAND "${HOST_SANITIZE_FLAGS}")
  string(REPLACE "," "$<COMMA>" host_sanitize_compile_flags "${host_sanitize_flags}")
  add_compile_options("$<$<AND:$<COMPILE_LANGUAGE:C,CXX>,$<NOT:$<STREQUAL:$<TARGET_PROPERTY:TYPE>,OBJECT_LIBRARY>>>:${host_sanitize_compile_flags}>")
  add_link_options(${host_sanitize_flags})
endif()

# Freestanding i386 code: no exceptions, RTTI, stack protector, vector or x87
# registers, global constructors or runtime library. Low physical addresses
# (the BIOS data area at 0x400) are real memory here, not null pointers.
add_library(machine_freestanding INTERFACE)
target_compile_options(machine_freestanding INTERFACE
  -m32 -march=i686 -ffreestanding -fno-exceptions -fno-rtti
  -fno-stack-protector -mgeneral-regs-only -fno-threadsafe-statics
  -fno-asynchronous-unwind-tables -fno-unwind-tables -fno-common
  -fno-tree-loop-distribute-patterns -nostdinc++ --param=min-pagesize=0
  $<$<COMPILE_LANGUAGE:CXX>:-fno-use-cxa-atexit>)
target_link_libraries(machine_freestanding INTERFACE project_warnings)
# Debug information names the checkout "." and the build tree "build" (the
# later map wins for a build tree inside the checkout), so that no machine
# object, nor a module or kernel proper that carries it whole, depends on
# where the clone lies. gdb started in the checkout finds the sources there.
set(machine_debug_prefix_maps -fdebug-prefix-map=${PROJECT_SOURCE_DIR}=. -fdebug-prefix-map=${CMAKE_BINARY_DIR}=build)
target_compile_options(machine_freestanding INTERFACE ${machine_debug_prefix_maps})

# The image's own code runs wherever it is loaded.
add_library(boot_machine_options INTERFACE)
# One section per variable, so that the image's linker script can place the
# few the image layout fixes.
target_compile_options(boot_machine_options INTERFACE -fPIE -fvisibility=hidden -fdata-sections)
target_compile_definitions(boot_machine_options INTERFACE BOOT_MACHINE=1)
target_include_directories(boot_machine_options INTERFACE ${PROJECT_SOURCE_DIR}/boot/include)
target_link_libraries(boot_machine_options INTERFACE machine_freestanding)

# Host builds keep the loops of the image's memory routines as loops, so the
# tests run the same copies the machine does.
add_library(boot_hosted_options INTERFACE)
target_compile_options(boot_hosted_options INTERFACE -fno-tree-loop-distribute-patterns)
target_compile_definitions(boot_hosted_options INTERFACE BOOT_HOSTED=1)
target_include_directories(boot_hosted_options INTERFACE ${PROJECT_SOURCE_DIR}/boot/include)
target_link_libraries(boot_hosted_options INTERFACE project_warnings)

# boot_component(NAME SOURCES... [MACHINE_ONLY src...] [HOSTED_ONLY src...])
# makes NAME_machine (objects for the image) and NAME_hosted (a static library
# for host tests) from one set of sources.
function(boot_component name)
  cmake_parse_arguments(arg "" "" "SOURCES;MACHINE_ONLY;HOSTED_ONLY;DEPENDS" ${ARGN})
  add_library(${name}_machine OBJECT ${arg_SOURCES} ${arg_MACHINE_ONLY})
  target_link_libraries(${name}_machine PUBLIC boot_machine_options)
  add_library(${name}_hosted STATIC ${arg_SOURCES} ${arg_HOSTED_ONLY})
  target_link_libraries(${name}_hosted PUBLIC boot_hosted_options)
  foreach(dep IN LISTS arg_DEPENDS)
    target_link_libraries(${name}_machine PUBLIC ${dep}_machine)
    target_link_libraries(${name}_hosted PUBLIC ${dep}_hosted)
  endforeach()
endfunction()

# The 16-bit setup stage: real mode, where a pointer is an offset in the one
# segment the stage runs in. Its layout is fixed by its linker script, so no
# position independence; i386 instructions only, as the processor check must
# run on any processor to refuse it.
add_library(setup16_freestanding INTERFACE)
target_compile_options(setup16_freestanding INTERFACE
  -m16 -march=i386 -Os -mpreferred-stack-boundary=2 -ffreestanding -fno-pie -fno-exceptions -fno-rtti
  -fno-stack-protector -mgeneral-regs-only -fno-threadsafe-statics
  -fno-asynchronous-unwind-tables -fno-unwind-tables -fno-common
  -fno-tree-loop-distribute-patterns -nostdinc++ --param=min-pagesize=0
  -ffunction-sections -fdata-sections
  $<$<COMPILE_LANGUAGE:CXX>:-fno-use-cxa-atexit>)
target_compile_definitions(setup16_freestanding INTERFACE BOOT_MACHINE=1)
target_compile_options(setup16_freestanding INTERFACE ${machine_debug_prefix_maps})
target_include_directories(setup16_freestanding INTERFACE ${PROJECT_SOURCE_DIR}/boot/include)
target_link_libraries(setup16_freestanding INTERFACE project_warnings)

# setup16_component(NAME SOURCES... [MACHINE_ONLY src...] [HOSTED_ONLY src...])
# makes NAME_setup16 (16-bit objects for the real-mode part) and NAME_hosted
# (a static library for host tests) from one set of sources. The 16-bit stage
# carries its own builds of the shared routines, with data of its own, so a
# component lists every source it needs rather than depending on the 32-bit
# components.
function(setup16_component name)
  cmake_parse_arguments(arg "" "" "SOURCES;MACHINE_ONLY;HOSTED_ONLY" ${ARGN})
  add_library(${name}_setup16 OBJECT ${arg_SOURCES} ${arg_MACHINE_ONLY})
  target_link_libraries(${name}_setup16 PUBLIC setup16_freestanding)
  add_library(${name}_hosted STATIC ${arg_SOURCES} ${arg_HOSTED_ONLY})
  target_link_libraries(${name}_hosted PUBLIC boot_hosted_options)
endfunction()

# boot_kernel_link_values(NAME KERNEL_ELF path [DEPENDS targets...]) makes the
# object library NAME for the image: the link values of the kernel proper it
# carries (kernel_relocation_limit), generated from that kernel's ELF file.
function(boot_kernel_link_values name)
  cmake_parse_arguments(arg "" "KERNEL_ELF" "DEPENDS" ${ARGN})
  set(source ${CMAKE_CURRENT_BINARY_DIR}/${name}.cc)
  add_custom_command(OUTPUT ${source}
    COMMAND $<TARGET_FILE:kernel_link_values> ${arg_KERNEL_ELF} ${source}
    DEPENDS kernel_link_values ${arg_KERNEL_ELF} ${arg_DEPENDS}
    VERBATIM)
  add_library(${name} OBJECT ${source})
  target_link_libraries(${name} PUBLIC boot_machine_options)
endfunction()

# GoogleTest built for the 32-bit host from Debian's sources.
set(GTEST_SOURCE_DIR /usr/src/googletest CACHE PATH "GoogleTest sources")
if(NOT EXISTS ${GTEST_SOURCE_DIR}/CMakeLists.txt)
  message(FATAL_ERROR "GoogleTest sources not found at ${GTEST_SOURCE_DIR}: run scripts/install-deps")
endif()
set(INSTALL_GTEST OFF CACHE BOOL "" FORCE)
add_subdirectory(${GTEST_SOURCE_DIR} ${CMAKE_BINARY_DIR}/googletest EXCLUDE_FROM_ALL)
include(GoogleTest)

# project_test(NAME SOURCES... LIBS...) builds a GoogleTest program and
# registers its cases with CTest. The cases are listed when CTest starts, not
# as a step of the build: a build stopped between linking and listing would
# otherwise leave a program whose cases CTest never finds. Case names keep
# the parameter's index, since a printed parameter may hold addresses that
# change from one run to the next.
function(project_test name)
  cmake_parse_arguments(arg "" "" "SOURCES;LIBS" ${ARGN})
  add_executable(${name} ${arg_SOURCES})
  target_link_libraries(${name} PRIVATE ${arg_LIBS} GTest::gtest_main GTest::gmock project_warnings)
  gtest_discover_tests(${name} DISCOVERY_MODE PRE_TEST DISCOVERY_TIMEOUT 120 NO_PRETTY_VALUES)
endfunction()
