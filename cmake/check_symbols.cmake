# cmake -DNM=... -DLAYERS=a;b;... -DLIBRARY_<layer>=<its static library>...
#       -P check_symbols.cmake
#
# Fails when an object of a folder's library uses a symbol that is defined
# only in the libraries of folders after it in LAYERS. The include check sees
# what the files say; this sees what the compiler made of them, so a bare
# `extern` declaration or a declaration copied from a header above is caught
# too (the static libraries of all folders resolve each other at the final
# link, which would let either pass). A symbol that a library below defines
# as well (an inline function, a template instance) is not the upper
# folder's, and one that no folder defines is the system's.
# Prints every use: the folder, the object, the symbol and where it is defined.

# The c++filt beside NM, for readable names in the report (optional).
string(REGEX REPLACE "nm$" "c++filt" cxxfilt "${NM}")
if(NOT EXISTS "${cxxfilt}")
  set(cxxfilt "")
endif()

# Reads library `layer`: the symbols its objects define (defined_<symbol>
# holds the levels that define it) and the uses of symbols it does not define
# itself (uses_<layer>: "object symbol" pairs).
macro(read_library layer level)
  execute_process(COMMAND ${NM} -P -g -A ${LIBRARY_${layer}}
    OUTPUT_VARIABLE listing ERROR_VARIABLE problem RESULT_VARIABLE failed)
  if(failed)
    message(FATAL_ERROR "${NM} ${LIBRARY_${layer}}: ${problem}")
  endif()
  # "lib.a[object.obj]: symbol type value size", one line each.
  string(REPLACE "[" "(" listing "${listing}")
  string(REPLACE "]" ")" listing "${listing}")
  string(REPLACE "\n" ";" lines "${listing}")
  set(uses_${layer} "")
  foreach(line IN LISTS lines)
    if(NOT line MATCHES "\\(([^()]+)\\): ([^ ]+) ([A-Za-z])")
      continue()
    endif()
    set(object ${CMAKE_MATCH_1})
    set(symbol ${CMAKE_MATCH_2})
    # U undefined; w and v weak and undefined here.
    if(CMAKE_MATCH_3 MATCHES "^[Uwv]$")
      list(APPEND uses_${layer} "${object} ${symbol}")
    else()
      list(APPEND defined_${symbol} ${level})
    endif()
  endforeach()
endmacro()

set(layers_read "")
foreach(layer ${LAYERS})
  if(LIBRARY_${layer})
    list(FIND LAYERS ${layer} level)
    read_library(${layer} ${level})
    list(APPEND layers_read ${layer})
  endif()
endforeach()

set(errors "")
foreach(layer ${layers_read})
  list(FIND LAYERS ${layer} level)
  list(REMOVE_DUPLICATES uses_${layer})
  foreach(use IN LISTS uses_${layer})
    string(REPLACE " " ";" use "${use}")
    list(GET use 0 object)
    list(GET use 1 symbol)
    set(levels ${defined_${symbol}})
    if(NOT levels)
      continue()  # the system's or the compiler's
    endif()
    list(SORT levels COMPARE NATURAL)
    list(GET levels 0 lowest)
    if(lowest LESS_EQUAL level)
      continue()  # its own, or below it
    endif()
    set(owners "")
    foreach(owner ${levels})
      list(GET LAYERS ${owner} owner_layer)
      list(APPEND owners "${owner_layer}/")
    endforeach()
    list(REMOVE_DUPLICATES owners)
    list(JOIN owners ", " owners)
    set(readable ${symbol})
    if(cxxfilt)
      execute_process(COMMAND ${cxxfilt} ${symbol} OUTPUT_VARIABLE readable OUTPUT_STRIP_TRAILING_WHITESPACE)
    endif()
    string(APPEND errors "\n  ${layer}/ ${object} uses ${readable} (${symbol}), defined only in ${owners}")
  endforeach()
endforeach()

if(errors)
  message(FATAL_ERROR "Symbols against the layer order:${errors}")
endif()
