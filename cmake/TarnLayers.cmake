# The layers' headers: what each library lets the code above it include.
#
#   tarn_layer_headers(TARGET PATH ...)
#     Lets TARGET, and every target that links it, include the headers under each PATH (a
#     folder or one header of the source tree) by their paths in the tree, "platform/com.h".
#
# There is no include path common to the whole tree: a library sees its own headers and those
# of the libraries it links, nothing else. An include of a layer above, which the library does
# not link, finds no file and fails to compile. Each library's include root is a folder of the
# build tree holding links to its PATHs only; call this once per library.

function(tarn_layer_headers target)
  set(root "${CMAKE_BINARY_DIR}/include/${target}")
  # Links left from an earlier configuration would let through what the library no longer
  # offers. Removing a link leaves what it points to.
  file(REMOVE_RECURSE "${root}")
  foreach(path ${ARGN})
    if(NOT EXISTS "${CMAKE_SOURCE_DIR}/${path}")
      message(FATAL_ERROR "tarn_layer_headers(${target}): ${path} is not in the source tree")
    endif()
    get_filename_component(parent "${root}/${path}" DIRECTORY)
    file(MAKE_DIRECTORY "${parent}")
    file(CREATE_LINK "${CMAKE_SOURCE_DIR}/${path}" "${root}/${path}" SYMBOLIC)
  endforeach()
  get_target_property(type ${target} TYPE)
  if(type STREQUAL "INTERFACE_LIBRARY")
    target_include_directories(${target} INTERFACE "${root}")
  else()
    target_include_directories(${target} PUBLIC "${root}")
  endif()
endfunction()
