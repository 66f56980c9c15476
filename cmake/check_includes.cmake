# cmake -DSOURCE_DIR=... -DLAYERS=a;b;... -DWINDOW_FREE=a;... -P check_includes.cmake
#
# Fails when a file of a folder in LAYERS includes a header of a folder after
# its own, or when a file of a WINDOW_FREE folder includes a Windows header.
# Prints every offending line.
#
# An include is resolved as the compiler does before its folder is judged:
# "x" first beside the including file, then from the top of the tree (the one
# include directory); <x> from the top of the tree. So "../app/dispatch.h"
# and <app/dispatch.h> count as app/ as much as "app/dispatch.h" does.

set(windows_headers
  windows windowsx winbase windef winuser wingdi winnt winreg winerror
  commctrl commdlg shellapi shlobj shlwapi uxtheme vssym32 objbase ole2 mmsystem)
list(JOIN windows_headers "|" windows_pattern)

# The folder of the tree that `header`, as written in `file`, names; empty
# for a header from outside the tree (the system's, the compiler's).
function(included_folder file quote header result)
  get_filename_component(dir ${file} DIRECTORY)
  set(path "")
  if(quote)
    get_filename_component(beside "${header}" ABSOLUTE BASE_DIR ${dir})
    if(EXISTS "${beside}")
      set(path "${beside}")
    endif()
  endif()
  if(NOT path)
    get_filename_component(path "${header}" ABSOLUTE BASE_DIR ${SOURCE_DIR})
  endif()
  file(RELATIVE_PATH relative ${SOURCE_DIR} "${path}")
  set(folder "")
  if(relative MATCHES "^([^/.][^/]*)/")
    set(folder ${CMAKE_MATCH_1})
  endif()
  set(${result} "${folder}" PARENT_SCOPE)
endfunction()

set(errors "")
foreach(layer ${LAYERS})
  list(FIND LAYERS ${layer} level)
  file(GLOB_RECURSE files ${SOURCE_DIR}/${layer}/*.h ${SOURCE_DIR}/${layer}/*.cpp)
  list(FIND WINDOW_FREE ${layer} window_free)
  foreach(file ${files})
    file(RELATIVE_PATH name ${SOURCE_DIR} ${file})
    file(STRINGS ${file} includes REGEX "^[ \t]*#[ \t]*include")
    foreach(line ${includes})
      if(NOT line MATCHES "#[ \t]*include[ \t]*([<\"])([^>\"]+)[>\"]")
        continue()
      endif()
      set(header "${CMAKE_MATCH_2}")
      if(CMAKE_MATCH_1 STREQUAL "\"")
        set(quote TRUE)
      else()
        set(quote FALSE)
      endif()
      included_folder(${file} ${quote} "${header}" folder)
      list(FIND LAYERS "${folder}" included)
      if(included GREATER level)
        string(APPEND errors "\n  ${name}: ${line} (${folder}/ lies above ${layer}/)")
      endif()
      if(window_free GREATER_EQUAL 0)
        string(TOLOWER "${header}" lower)
        if(lower MATCHES "^(${windows_pattern})\\.h$")
          string(APPEND errors "\n  ${name}: ${line} (${layer}/ is window-free)")
        endif()
      endif()
    endforeach()
  endforeach()
endforeach()

if(errors)
  message(FATAL_ERROR "Includes against the layer order:${errors}")
endif()
