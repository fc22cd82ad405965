# utf8_prefix(VAR TEXT LIMIT) sets VAR to the longest start of TEXT that has
# at most LIMIT bytes and does not end inside a UTF-8 character: a character
# that the cut would split is left out whole (string(SUBSTRING) counts bytes
# and would split it). Bytes that are not UTF-8 are cut where they stand.
function(utf8_prefix var text limit)
  string(LENGTH "${text}" length)
  set(cut ${limit})
  if(length GREATER limit)
    string(HEX "${text}" hex)
    # Back from the first byte cut off, over continuation bytes (10xxxxxx),
    # to the lead byte of their character: at most 3 bytes before the cut.
    foreach(back RANGE 0 3)
      math(EXPR at "${limit} - ${back}")
      if(at LESS 0)
        break()
      endif()
      math(EXPR hex_at "2 * ${at}")
      string(SUBSTRING "${hex}" ${hex_at} 2 byte)
      math(EXPR byte "0x${byte}" OUTPUT_FORMAT DECIMAL)
      if(byte GREATER_EQUAL 128 AND byte LESS 192)
        continue()
      endif()
      # A lead byte's 1 bits before its first 0 bit count its character's
      # bytes (110xxxxx 2, 1110xxxx 3, 11110xxx 4); 11111xxx leads nothing.
      set(size 1)
      if(byte LESS 248)
        foreach(lead_at_least 192 224 240)
          if(byte GREATER_EQUAL lead_at_least)
            math(EXPR size "${size} + 1")
          endif()
        endforeach()
      endif()
      math(EXPR end "${at} + ${size}")
      if(back GREATER 0 AND end GREATER limit)
        set(cut ${at})
      endif()
      break()
    endforeach()
  endif()
  string(SUBSTRING "${text}" 0 ${cut} prefix)
  set(${var} "${prefix}" PARENT_SCOPE)
endfunction()
