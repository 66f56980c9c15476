# The folders of the program from the bottom up. A folder's library links
# only folders before it in this list, and its files include only headers of
# its own folder and of folders before it. `resources` holds no code: the
# identifiers of its script are for the program's folders after it.
set(VELANTO_LAYERS base imaging show win settings ui resources dialogs saver app)
# The window-free folders: none of their files includes a Windows header.
set(VELANTO_WINDOW_FREE base imaging show)

# Fails the configuration when a folder's library links one at its level or
# above. Run once every folder has been added. Every build then runs the
# target layer_check: the includes of each folder (check_includes.cmake) and
# the symbols its library uses (check_symbols.cmake).
function(velanto_check_layers)
  set(errors "")
  foreach(layer ${VELANTO_LAYERS})
    if(NOT TARGET ${layer})
      continue()
    endif()
    list(FIND VELANTO_LAYERS ${layer} level)
    get_target_property(direct ${layer} LINK_LIBRARIES)
    get_target_property(interface ${layer} INTERFACE_LINK_LIBRARIES)
    foreach(linked IN LISTS direct interface)
      list(FIND VELANTO_LAYERS "${linked}" linked_level)
      if(linked_level GREATER_EQUAL level)
        string(APPEND errors "\n  ${layer} links ${linked}, which is not below it")
      endif()
    endforeach()
  endforeach()
  if(errors)
    message(FATAL_ERROR "Layer order broken:${errors}")
  endif()

  # The includes are checked at every build, so that an edit is caught
  # without a new configuration.
  set(sources "")
  foreach(layer ${VELANTO_LAYERS})
    file(GLOB_RECURSE found CONFIGURE_DEPENDS
      ${CMAKE_SOURCE_DIR}/${layer}/*.h ${CMAKE_SOURCE_DIR}/${layer}/*.cpp)
    list(APPEND sources ${found})
  endforeach()
  set(stamp ${CMAKE_BINARY_DIR}/layers.stamp)
  add_custom_command(OUTPUT ${stamp}
    COMMAND ${CMAKE_COMMAND} -DSOURCE_DIR=${CMAKE_SOURCE_DIR}
      "-DLAYERS=${VELANTO_LAYERS}" "-DWINDOW_FREE=${VELANTO_WINDOW_FREE}"
      -P ${CMAKE_SOURCE_DIR}/cmake/check_includes.cmake
    COMMAND ${CMAKE_COMMAND} -E touch ${stamp}
    DEPENDS ${sources} ${CMAKE_SOURCE_DIR}/cmake/check_includes.cmake
    COMMENT "Checking the includes of each folder against the layer order"
    VERBATIM)

  # The symbols are checked once the libraries are built: what the objects
  # use, whatever their sources say.
  set(libraries "")
  set(library_files "")
  foreach(layer ${VELANTO_LAYERS})
    if(TARGET ${layer})
      get_target_property(type ${layer} TYPE)
      if(type STREQUAL "STATIC_LIBRARY")
        list(APPEND libraries "-DLIBRARY_${layer}=$<TARGET_FILE:${layer}>")
        list(APPEND library_files ${layer})
      endif()
    endif()
  endforeach()
  set(symbol_stamp ${CMAKE_BINARY_DIR}/layer-symbols.stamp)
  add_custom_command(OUTPUT ${symbol_stamp}
    COMMAND ${CMAKE_COMMAND} -DNM=${CMAKE_NM} "-DLAYERS=${VELANTO_LAYERS}" ${libraries}
      -P ${CMAKE_SOURCE_DIR}/cmake/check_symbols.cmake
    COMMAND ${CMAKE_COMMAND} -E touch ${symbol_stamp}
    DEPENDS ${library_files} ${CMAKE_SOURCE_DIR}/cmake/check_symbols.cmake
    COMMENT "Checking the symbols of each folder's library against the layer order"
    VERBATIM)
  add_custom_target(layer_check ALL DEPENDS ${stamp} ${symbol_stamp})
endfunction()
