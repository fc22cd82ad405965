# build_banner_text(VAR SOURCE_DIR COMPILER) sets VAR to the text that
# identifies the build: its commit, its compiler and its source date, cut or
# padded to 198 characters. The date is SOURCE_DATE_EPOCH when the
# environment sets it, else the commit's time, never the clock: the same
# sources give the same image.
function(build_banner_text var source_dir compiler)
  execute_process(COMMAND git rev-parse --short=12 HEAD
    WORKING_DIRECTORY ${source_dir}
    OUTPUT_VARIABLE commit OUTPUT_STRIP_TRAILING_WHITESPACE ERROR_QUIET)
  set(text "bootimage commit ${commit} (${compiler})")
  # string(TIMESTAMP) formats SOURCE_DATE_EPOCH instead of the clock when it
  # is set; the commit's time stands in for it only while the date is made.
  if(DEFINED ENV{SOURCE_DATE_EPOCH})
    if(NOT "$ENV{SOURCE_DATE_EPOCH}" MATCHES "^[0-9]+$")
      message(FATAL_ERROR
        "SOURCE_DATE_EPOCH is \"$ENV{SOURCE_DATE_EPOCH}\": it must be a count of seconds since 1970-01-01 UTC")
    endif()
    string(TIMESTAMP date "%Y-%m-%d %H:%M:%S UTC" UTC)
  else()
    execute_process(COMMAND git log -1 --format=%ct
      WORKING_DIRECTORY ${source_dir}
      OUTPUT_VARIABLE commit_time OUTPUT_STRIP_TRAILING_WHITESPACE ERROR_QUIET)
    if(commit_time MATCHES "^[0-9]+$")
      set(ENV{SOURCE_DATE_EPOCH} ${commit_time})
      string(TIMESTAMP date "%Y-%m-%d %H:%M:%S UTC" UTC)
      unset(ENV{SOURCE_DATE_EPOCH})
    endif()
  endif()
  if(DEFINED date)
    string(APPEND text " of ${date}")
  endif()
  string(LENGTH "${text}" length)
  if(length LESS 198)
    math(EXPR fill "198 - ${length}")
    string(REPEAT " " ${fill} padding)
    string(APPEND text "${padding}")
  else()
    string(SUBSTRING "${text}" 0 198 text)
  endif()
  set(${var} "${text}" PARENT_SCOPE)
endfunction()
