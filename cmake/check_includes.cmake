# cmake -DSOURCE_DIR=... -DLAYERS=a;b;... -DWINDOW_FREE=a;... -P check_includes.cmake
#
# Fails when a file of a folder in LAYERS includes a header of a folder after
# its own, or when a file of a WINDOW_FREE folder includes a Windows header.
# Prints every offending line.

set(windows_headers
  windows windowsx winbase windef winuser wingdi winnt winreg winerror
  commctrl commdlg shellapi shlobj shlwapi uxtheme vssym32 objbase ole2 mmsystem)
list(JOIN windows_headers "|" windows_pattern)

set(errors "")
foreach(layer ${LAYERS})
  list(FIND LAYERS ${layer} level)
  file(GLOB_RECURSE files ${SOURCE_DIR}/${layer}/*.h ${SOURCE_DIR}/${layer}/*.cpp)
  list(FIND WINDOW_FREE ${layer} window_free)
  foreach(file ${files})
    file(RELATIVE_PATH name ${SOURCE_DIR} ${file})
    file(STRINGS ${file} includes REGEX "^[ \t]*#[ \t]*include")
    foreach(line ${includes})
      if(line MATCHES "#[ \t]*include[ \t]*\"([A-Za-z0-9_]+)/")
        list(FIND LAYERS ${CMAKE_MATCH_1} included)
        if(included GREATER level)
          string(APPEND errors "\n  ${name}: ${line} (${CMAKE_MATCH_1}/ lies above ${layer}/)")
        endif()
      endif()
      if(window_free GREATER_EQUAL 0)
        string(TOLOWER "${line}" lower)
        if(lower MATCHES "#[ \t]*include[ \t]*<(${windows_pattern})\\.h>")
          string(APPEND errors "\n  ${name}: ${line} (${layer}/ is window-free)")
        endif()
      endif()
    endforeach()
  endforeach()
endforeach()

if(errors)
  message(FATAL_ERROR "Includes against the layer order:${errors}")
endif()
