# The shape of a network file, worked out from its size and its trailer.
#
# The file is raw little-endian numbers: int16 hidden weights [768][H], hidden
# biases [H], output weights [B][2H], int32 output biases [B]; (768H + H +
# 2HB) * 2 + 4B bytes, which tell H and B. A file may end with a 16-byte
# trailer after them, which says how its inputs are read:
#
#   bytes  0-7   "TORVIKNN"
#   bytes  8-11  the trailer's version, 1 (uint32)
#   bytes 12-15  the inputs (uint32): 0 as a file without a trailer reads
#                them; 1 mirrored, each view's squares turned over across the
#                d/e line while its king stands on the e- to h-files
#
# A file without one (the older ones) is read as it always was. A file whose
# size fits no shape, with or without a trailer, or whose trailer is not one
# of these, stops the configure.
#
# As a script, it prints the shape of the file TORVIK_NETWORK:
#
#   cmake -DTORVIK_NETWORK=net.nnue -P cmake/TorvikNetwork.cmake

set(TORVIK_NETWORK_TRAILER_BYTES 16)
# The trailer's bytes in hex, by the inputs they stand for.
set(TORVIK_NETWORK_TRAILER_PLAIN "544f5256494b4e4e0100000000000000")
set(TORVIK_NETWORK_TRAILER_MIRRORED "544f5256494b4e4e0100000001000000")

# Sets, in the caller's scope, TORVIK_NETWORK_SIZE (the file's bytes),
# TORVIK_NETWORK_HIDDEN, TORVIK_NETWORK_BUCKETS, TORVIK_NETWORK_MIRRORED (0 or
# 1) and TORVIK_NETWORK_TRAILER (its bytes: 0 or 16).
function(torvik_network_shape file)
  if(NOT EXISTS "${file}" OR IS_DIRECTORY "${file}")
    message(FATAL_ERROR "TORVIK_NETWORK: no file '${file}'")
  endif()
  file(SIZE "${file}" size)
  set(shapes "")
  set(sizes "")
  unset(found_hidden)
  foreach(hidden 256 512 768 1024)
    foreach(buckets 1 8)
      math(EXPR bytes "(768 * ${hidden} + ${hidden} + 2 * ${hidden} * ${buckets}) * 2 + 4 * ${buckets}")
      math(EXPR marked "${bytes} + ${TORVIK_NETWORK_TRAILER_BYTES}")
      list(APPEND shapes "${bytes} or ${marked} (hidden ${hidden}, output buckets ${buckets})")
      list(APPEND sizes ${bytes} ${marked})
      if(size EQUAL bytes OR size EQUAL marked)
        set(found_hidden ${hidden})
        set(found_buckets ${buckets})
        set(weights ${bytes})
      endif()
    endforeach()
  endforeach()
  set(distinct_sizes ${sizes})
  list(REMOVE_DUPLICATES distinct_sizes)
  if(NOT distinct_sizes STREQUAL sizes)
    message(FATAL_ERROR "two network shapes have the same size: ${shapes}")
  endif()
  if(NOT DEFINED found_hidden)
    list(JOIN shapes ", " shapes)
    message(FATAL_ERROR "${file}: ${size} bytes, not the size of a network this build reads "
                        "(the weights alone, or with the ${TORVIK_NETWORK_TRAILER_BYTES}-byte trailer); "
                        "the sizes: ${shapes}")
  endif()
  set(mirrored 0)
  set(trailer 0)
  if(size GREATER weights)
    set(trailer ${TORVIK_NETWORK_TRAILER_BYTES})
    file(READ "${file}" marker OFFSET ${weights} LIMIT ${trailer} HEX)
    string(TOLOWER "${marker}" marker)
    if(marker STREQUAL TORVIK_NETWORK_TRAILER_MIRRORED)
      set(mirrored 1)
    elseif(NOT marker STREQUAL TORVIK_NETWORK_TRAILER_PLAIN)
      message(FATAL_ERROR "${file}: the ${trailer} bytes after the weights (${marker}) are not a trailer "
                          "this build reads: \"TORVIKNN\", version 1, inputs 0 (plain) or 1 (mirrored), "
                          "i.e. ${TORVIK_NETWORK_TRAILER_PLAIN} or ${TORVIK_NETWORK_TRAILER_MIRRORED}")
    endif()
  endif()
  set(TORVIK_NETWORK_SIZE ${size} PARENT_SCOPE)
  set(TORVIK_NETWORK_HIDDEN ${found_hidden} PARENT_SCOPE)
  set(TORVIK_NETWORK_BUCKETS ${found_buckets} PARENT_SCOPE)
  set(TORVIK_NETWORK_MIRRORED ${mirrored} PARENT_SCOPE)
  set(TORVIK_NETWORK_TRAILER ${trailer} PARENT_SCOPE)
endfunction()

if(CMAKE_SCRIPT_MODE_FILE STREQUAL CMAKE_CURRENT_LIST_FILE)
  torvik_network_shape("${TORVIK_NETWORK}")
  message("hidden ${TORVIK_NETWORK_HIDDEN}, output buckets ${TORVIK_NETWORK_BUCKETS}, "
          "mirrored ${TORVIK_NETWORK_MIRRORED}, trailer ${TORVIK_NETWORK_TRAILER}")
endif()
