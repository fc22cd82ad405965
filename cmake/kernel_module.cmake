# Loadable kernel modules.
#
# kernel_module(NAME SOURCES src... [USES module...] [ALLOW_UNKNOWN])
# builds modules/NAME.ko, an ELF32 i386 relocatable object: the sources built
# freestanding and without position independence, the module record, and the
# version table that tools/modpost.py writes from the symbol-version lists of
# the host (orvik.symvers) and of the modules named in USES. It also writes
# modules/NAME.symvers, the module's own exports for modules built on it.
# An import that nobody exports stops the build unless ALLOW_UNKNOWN is given
# (then the loader refuses the module). The target NAME_module carries the
# object's path in its MODULE_FILE property.

set(ORVIK_MODULE_DIR ${CMAKE_BINARY_DIR}/modules)
set(ORVIK_HOST_SYMVERS ${CMAKE_BINARY_DIR}/host/orvik.symvers)
find_package(Python3 REQUIRED COMPONENTS Interpreter)

function(kernel_module name)
  cmake_parse_arguments(arg "ALLOW_UNKNOWN" "" "SOURCES;USES" ${ARGN})
  set(dir ${ORVIK_MODULE_DIR})
  set(record ${dir}/${name}.record.cc)
  configure_file(${PROJECT_SOURCE_DIR}/cmake/module_record.cc.in ${record} @ONLY)

  add_library(${name}_objects OBJECT ${arg_SOURCES} ${record})
  target_link_libraries(${name}_objects PRIVATE machine_freestanding)
  # Debug sites name their source relative to the tree, wherever it lies.
  target_compile_options(${name}_objects PRIVATE -fno-pie -fno-pic
                         -fmacro-prefix-map=${PROJECT_SOURCE_DIR}/=)
  target_include_directories(${name}_objects PRIVATE ${PROJECT_SOURCE_DIR}/include)
  target_compile_definitions(${name}_objects PRIVATE ORVIK_MODULE_NAME="${name}")
  set_target_properties(${name}_objects PROPERTIES POSITION_INDEPENDENT_CODE OFF)

  add_custom_command(
    OUTPUT ${dir}/${name}.o
    COMMAND ${CMAKE_LINKER} -m elf_i386 -r -o ${dir}/${name}.o $<TARGET_OBJECTS:${name}_objects>
    DEPENDS $<TARGET_OBJECTS:${name}_objects>
    COMMAND_EXPAND_LISTS VERBATIM)

  set(symvers_args --symvers ${ORVIK_HOST_SYMVERS})
  set(symvers_files ${ORVIK_HOST_SYMVERS})
  foreach(used IN LISTS arg_USES)
    list(APPEND symvers_args --symvers ${dir}/${used}.symvers)
    list(APPEND symvers_files ${dir}/${used}.symvers)
  endforeach()
  if(arg_ALLOW_UNKNOWN)
    list(APPEND symvers_args --allow-unknown)
  endif()

  add_custom_command(
    OUTPUT ${dir}/${name}.ko ${dir}/${name}.symvers
    COMMAND ${Python3_EXECUTABLE} ${PROJECT_SOURCE_DIR}/tools/modpost.py
            --object ${dir}/${name}.o --name ${name} ${symvers_args}
            --versions-out ${dir}/${name}.versions --symvers-out ${dir}/${name}.symvers
    COMMAND ${CMAKE_OBJCOPY} --add-section .orvik.versions=${dir}/${name}.versions
            --set-section-flags .orvik.versions=contents,readonly
            ${dir}/${name}.o ${dir}/${name}.ko
    DEPENDS ${dir}/${name}.o ${symvers_files} ${PROJECT_SOURCE_DIR}/tools/modpost.py
    VERBATIM)

  add_custom_target(${name}_module ALL DEPENDS ${dir}/${name}.ko)
  add_dependencies(${name}_module host_symvers)
  foreach(used IN LISTS arg_USES)
    add_dependencies(${name}_module ${used}_module)
  endforeach()
  set_target_properties(${name}_module PROPERTIES MODULE_FILE ${dir}/${name}.ko)
endfunction()

# What a host program links to get the loader and every host service: the
# whole library, so that no export is left behind by the linker.
set(ORVIK_HOST "$<LINK_LIBRARY:WHOLE_ARCHIVE,orvik_host>")
