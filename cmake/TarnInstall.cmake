# The install step: `cmake --install <build> --prefix <prefix>` puts the programs into
# <prefix>/bin, a namespace module into <prefix>/lib/tarn, and writes the module's registry
# entries (its COM class and its desktop junction) into the install's own machine registry
# file, <prefix>/etc/tarn/registry.reg. The installed emulator reads that file when
# TARN_REGISTRY_MACHINE names no other.
#
#   tarn_install_namespace_module(TARGET)
#     Installs the module TARGET (a library named <namespace GUID>.so) and registers it.

include(GNUInstallDirs)

set(TARN_INSTALL_MODULE_DIR ${CMAKE_INSTALL_LIBDIR}/tarn)
set(TARN_INSTALL_REGISTRY ${CMAKE_INSTALL_SYSCONFDIR}/tarn/registry.reg)

function(tarn_install_namespace_module target)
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
