# Serving the door without socat: a systemd socket-activated pair, an inetd line and the
# per-call program both start, in share/kivo/serve. They name the installed programs, so they
# are written at install time, for the prefix installed to.

# kivo-door-watch.conf: a drop-in that gives the calls one user, so that a sysop can watch them.
set(KIVO_SERVE_FILES kivo-door.socket kivo-door@.service kivo-door-watch.conf kivo-door.inetd
                     kivo-door-call)
install(CODE "
  set(KIVO_BINDIR \"\${CMAKE_INSTALL_PREFIX}/${CMAKE_INSTALL_BINDIR}\")
  set(KIVO_DATADIR \"\${CMAKE_INSTALL_PREFIX}/${CMAKE_INSTALL_DATADIR}/kivo\")
  set(KIVO_CALL \"\${KIVO_DATADIR}/serve/kivo-door-call\")
  foreach(file ${KIVO_SERVE_FILES})
    set(target \"\$ENV{DESTDIR}\${KIVO_DATADIR}/serve/\${file}\")
    message(STATUS \"Installing: \${target}\")
    configure_file(\"${CMAKE_CURRENT_SOURCE_DIR}/share/serve/\${file}.in\" \"\${target}\" @ONLY)
  endforeach()
")
