# The install step: `cmake --install <build> --prefix <prefix>` puts the programs into
# <prefix>/bin and their manual pages into <prefix>/share/man/man1, the platform library into
# <prefix>/lib, a namespace module into <prefix>/lib/tarn, and writes the module's registry
# entries (its COM class and its desktop junction) into the install's own machine registry
# file, <prefix>/etc/tarn/registry.reg, which every installed program reads when
# TARN_REGISTRY_MACHINE names no other.
#
#   tarn_install_program(TARGET DESCRIPTION)
#     Installs the program TARGET into <prefix>/bin and its manual page into
#     <prefix>/share/man/man1. help2man makes the page at build time from what the program
#     itself prints for --help and --version, so the page says what the help says; DESCRIPTION
#     is the page's one-line name.
#
#   tarn_install_namespace_module(TARGET)
#     Installs the module TARGET (a library named <namespace GUID>.so) and registers it.

include(GNUInstallDirs)

set(TARN_INSTALL_MODULE_DIR ${CMAKE_INSTALL_LIBDIR}/tarn)
set(TARN_INSTALL_REGISTRY ${CMAKE_INSTALL_SYSCONFDIR}/tarn/registry.reg)

# Installed programs and modules find the platform library in <prefix>/lib, wherever the
# prefix is.
file(RELATIVE_PATH programs_to_libraries "/${CMAKE_INSTALL_BINDIR}" "/${CMAKE_INSTALL_LIBDIR}")
file(RELATIVE_PATH modules_to_libraries "/${TARN_INSTALL_MODULE_DIR}" "/${CMAKE_INSTALL_LIBDIR}")
set(CMAKE_INSTALL_RPATH "$ORIGIN/${programs_to_libraries}")

find_program(TARN_HELP2MAN help2man REQUIRED)
function(tarn_install_program target description)
  install(TARGETS ${target} RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
  set(page "${CMAKE_CURRENT_BINARY_DIR}/${target}.1")
  # A sanitized build's leak check has nothing to say about printing the help.
  add_custom_command(OUTPUT "${page}"
    COMMAND ${CMAKE_COMMAND} -E env ASAN_OPTIONS=detect_leaks=0
            ${TARN_HELP2MAN} --no-info "--name=${description}" "--output=${page}"
            $<TARGET_FILE:${target}>
    DEPENDS ${target}
    COMMENT "Writing the manual page of ${target}"
    VERBATIM)
  add_custom_target(${target}_manual ALL DEPENDS "${page}")
  install(FILES "${page}" DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
endfunction()

function(tarn_install_namespace_module target)
  set_target_properties(${target} PROPERTIES INSTALL_RPATH "$ORIGIN/${modules_to_libraries}")
  install(TARGETS ${target} LIBRARY DESTINATION ${TARN_INSTALL_MODULE_DIR})
  # The registrar runs from the build tree: install scripts run folder by folder, and the
  # module's folder may come before the registrar's own.
  install(CODE "
    set(prefix \"\${CMAKE_INSTALL_PREFIX}\")
    set(module \"\${prefix}/${TARN_INSTALL_MODULE_DIR}/$<TARGET_FILE_NAME:${target}>\")
    set(registry \"\$ENV{DESTDIR}\${prefix}/${TARN_INSTALL_REGISTRY}\")
    message(STATUS \"Registering: \${module} in \${registry}\")
    execute_process(
      COMMAND \${CMAKE_COMMAND} -E env TARN_REGISTRY_MACHINE=\${registry}
              $<TARGET_FILE:tarn-register-namespace> \${module}
      RESULT_VARIABLE failed OUTPUT_QUIET)
    if(failed)
      message(FATAL_ERROR \"Registering \${module} failed\")
    endif()
  ")
endfunction()
