# The shape of a network file, worked out from its size and its trailer.
#
# The file is raw little-endian numbers: int16 hidden weights [R][H], hidden
# biases [H], output weights [B][2H], int32 output biases [B]; (RH + H + 2HB)
# * 2 + 4B bytes, which tell H, B and R, the input rows: 768 (a piece of a
# colour and kind on a square) or, with king buckets, 4 * 768. A file may end
# with a 16-byte trailer after them, which says how its inputs are read:
#
#   bytes  0-7   "TORVIKNN"
#   bytes  8-11  the trailer's version, 1 (uint32)
#   bytes 12-15  the inputs (uint32): 0 as a file without a trailer reads
#                them; 1 mirrored, each view's squares turned over across the
#                d/e line while its king stands on the e- to h-files; 2
#                mirrored and by king bucket, each view's 768 inputs in the
#                rows of one of 4 buckets by its own king's square (4 * 768
#                rows; the trailer is then needed)
#
# A file without one (the older ones) is read as it always was. A file whose
# size fits no shape, with or without a trailer, or whose trailer is not one
# of these or not one for its size, stops the configure.
#
# As a script, it prints the shape of the file TORVIK_NETWORK:
#
#   cmake -DTORVIK_NETWORK=net.nnue -P cmake/TorvikNetwork.cmake

set(TORVIK_NETWORK_TRAILER_BYTES 16)
# The trailer's bytes in hex, by the inputs they stand for.
set(TORVIK_NETWORK_TRAILER_PLAIN "544f5256494b4e4e0100000000000000")
set(TORVIK_NETWORK_TRAILER_MIRRORED "544f5256494b4e4e0100000001000000")
set(TORVIK_NETWORK_TRAILER_KING_BUCKETS "544f5256494b4e4e0100000002000000")
# The king buckets of a network whose trailer says so.
set(TORVIK_NETWORK_KING_BUCKET_COUNT 4)

# The bytes of a network's weights, of `rows` input rows.
function(torvik_network_weights_bytes out rows hidden buckets)
  math(EXPR bytes "(${rows} * ${hidden} + ${hidden} + 2 * ${hidden} * ${buckets}) * 2 + 4 * ${buckets}")
  set(${out} ${bytes} PARENT_SCOPE)
endfunction()

# Sets, in the caller's scope, TORVIK_NETWORK_SIZE (the file's bytes),
# TORVIK_NETWORK_HIDDEN, TORVIK_NETWORK_BUCKETS, TORVIK_NETWORK_MIRRORED (0 or
# 1), TORVIK_NETWORK_KING_BUCKETS (1, or 4 with king buckets) and
# TORVIK_NETWORK_TRAILER (its bytes: 0 or 16).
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
      torvik_network_weights_bytes(bytes 768 ${hidden} ${buckets})
      math(EXPR marked "${bytes} + ${TORVIK_NETWORK_TRAILER_BYTES}")
      math(EXPR rows "768 * ${TORVIK_NETWORK_KING_BUCKET_COUNT}")
      torvik_network_weights_bytes(king_bytes ${rows} ${hidden} ${buckets})
      math(EXPR king_marked "${king_bytes} + ${TORVIK_NETWORK_TRAILER_BYTES}")
      string(CONCAT shape "${bytes} or ${marked} (hidden ${hidden}, output buckets ${buckets}) "
                          "or ${king_marked} with king buckets")
      list(APPEND shapes "${shape}")
      list(APPEND sizes ${bytes} ${marked} ${king_marked})
      if(size EQUAL bytes OR size EQUAL marked OR size EQUAL king_marked)
        set(found_hidden ${hidden})
        set(found_buckets ${buckets})
        if(size EQUAL king_marked)
          set(weights ${king_bytes})
          set(king_sized 1)
        else()
          set(weights ${bytes})
          set(king_sized 0)
        endif()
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
  set(king_buckets 1)
  set(trailer 0)
  if(size GREATER weights)
    set(trailer ${TORVIK_NETWORK_TRAILER_BYTES})
    file(READ "${file}" marker OFFSET ${weights} LIMIT ${trailer} HEX)
    string(TOLOWER "${marker}" marker)
    if(king_sized)
      if(NOT marker STREQUAL TORVIK_NETWORK_TRAILER_KING_BUCKETS)
        message(FATAL_ERROR "${file}: ${size} bytes, the size of a network of king buckets, but the "
                            "${trailer} bytes after its weights (${marker}) are not the trailer of one: "
                            "\"TORVIKNN\", version 1, inputs 2, i.e. ${TORVIK_NETWORK_TRAILER_KING_BUCKETS}")
      endif()
      set(mirrored 1)
      set(king_buckets ${TORVIK_NETWORK_KING_BUCKET_COUNT})
    elseif(marker STREQUAL TORVIK_NETWORK_TRAILER_MIRRORED)
      set(mirrored 1)
    elseif(marker STREQUAL TORVIK_NETWORK_TRAILER_KING_BUCKETS)
      message(FATAL_ERROR "${file}: its trailer (${marker}) says king buckets, but its ${size} bytes are "
                          "those of 768 input rows; a network of king buckets has "
                          "${TORVIK_NETWORK_KING_BUCKET_COUNT} times as many")
    elseif(NOT marker STREQUAL TORVIK_NETWORK_TRAILER_PLAIN)
      message(FATAL_ERROR "${file}: the ${trailer} bytes after the weights (${marker}) are not a trailer "
                          "this build reads: \"TORVIKNN\", version 1, inputs 0 (plain), 1 (mirrored) or "
                          "2 (king buckets), i.e. ${TORVIK_NETWORK_TRAILER_PLAIN}, "
                          "${TORVIK_NETWORK_TRAILER_MIRRORED} or ${TORVIK_NETWORK_TRAILER_KING_BUCKETS}")
    endif()
  endif()
  set(TORVIK_NETWORK_SIZE ${size} PARENT_SCOPE)
  set(TORVIK_NETWORK_HIDDEN ${found_hidden} PARENT_SCOPE)
  set(TORVIK_NETWORK_BUCKETS ${found_buckets} PARENT_SCOPE)
  set(TORVIK_NETWORK_MIRRORED ${mirrored} PARENT_SCOPE)
  set(TORVIK_NETWORK_KING_BUCKETS ${king_buckets} PARENT_SCOPE)
  set(TORVIK_NETWORK_TRAILER ${trailer} PARENT_SCOPE)
endfunction()

if(CMAKE_SCRIPT_MODE_FILE STREQUAL CMAKE_CURRENT_LIST_FILE)
  torvik_network_shape("${TORVIK_NETWORK}")
  message("hidden ${TORVIK_NETWORK_HIDDEN}, output buckets ${TORVIK_NETWORK_BUCKETS}, "
          "mirrored ${TORVIK_NETWORK_MIRRORED}, king buckets ${TORVIK_NETWORK_KING_BUCKETS}, "
          "trailer ${TORVIK_NETWORK_TRAILER}")
endif()
