# What `cmake --install BUILD --prefix PREFIX` puts under PREFIX for a server host:
#   bin/pondle-server, bin/pondle-backup
#   share/pondle/content/*.json             the documents the server serves and ranks games by
#   share/pondle/names-blocklist.txt        words no chosen name may contain
#   share/pondle/pondle-server.env          the settings to copy to /etc/pondle/pondle-server.env
#   share/pondle/nginx/                     the nginx site and its brotli snippet
#   lib/systemd/system/                     pondle-server.service, pondle-backup.service and .timer
#   share/doc/pondle/                       README, the docs/ pages, CHANGELOG, the licence and notices
# The deploy files name /usr/local (the default prefix); they are installed with PREFIX in its place, so the
# unit starts the installed binary and the settings name the installed content and blocklist.
include(GNUInstallDirs)
set(PONDLE_DEPLOY ${CMAKE_SOURCE_DIR}/deploy)

install(TARGETS pondle-server RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
install(DIRECTORY ${CMAKE_SOURCE_DIR}/content/ DESTINATION ${CMAKE_INSTALL_DATADIR}/pondle/content
        FILES_MATCHING PATTERN "*.json")
install(FILES ${CMAKE_SOURCE_DIR}/server/names-blocklist.txt DESTINATION ${CMAKE_INSTALL_DATADIR}/pondle)
install(FILES ${PONDLE_DEPLOY}/nginx/pondle.conf ${PONDLE_DEPLOY}/nginx/pondle-brotli.conf
        DESTINATION ${CMAKE_INSTALL_DATADIR}/pondle/nginx)

set(PONDLE_DOC_FILES ${CMAKE_SOURCE_DIR}/README.md ${CMAKE_SOURCE_DIR}/LICENSE ${CMAKE_SOURCE_DIR}/THIRD-PARTY-NOTICES.txt)
foreach(optional CHANGELOG.md CONTRIBUTING.md)
  if(EXISTS ${CMAKE_SOURCE_DIR}/${optional})
    list(APPEND PONDLE_DOC_FILES ${CMAKE_SOURCE_DIR}/${optional})
  endif()
endforeach()
install(FILES ${PONDLE_DOC_FILES} DESTINATION ${CMAKE_INSTALL_DOCDIR})
if(EXISTS ${CMAKE_SOURCE_DIR}/docs)
  install(DIRECTORY ${CMAKE_SOURCE_DIR}/docs/ DESTINATION ${CMAKE_INSTALL_DOCDIR}/docs)
endif()

# The files that name installed paths: /usr/local/ becomes the prefix given at install time (the variables
# below are read when `cmake --install` runs, not when the build is configured).
set(PONDLE_PREFIXED
    "pondle-server.service|lib/systemd/system|644"
    "pondle-backup.service|lib/systemd/system|644"
    "pondle-backup.timer|lib/systemd/system|644"
    "pondle-server.env|${CMAKE_INSTALL_DATADIR}/pondle|644"
    "pondle-backup|${CMAKE_INSTALL_BINDIR}|755")
foreach(entry ${PONDLE_PREFIXED})
  string(REPLACE "|" ";" parts "${entry}")
  list(GET parts 0 name)
  list(GET parts 1 destination)
  list(GET parts 2 mode)
  if(mode STREQUAL "755")
    set(permissions "OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE WORLD_READ WORLD_EXECUTE")
  else()
    set(permissions "OWNER_READ OWNER_WRITE GROUP_READ WORLD_READ")
  endif()
  install(CODE "
    file(READ \"${PONDLE_DEPLOY}/${name}\" text)
    string(REPLACE \"/usr/local/\" \"\${CMAKE_INSTALL_PREFIX}/\" text \"\${text}\")
    set(staged \"${CMAKE_BINARY_DIR}/deploy-staged/${name}\")
    file(WRITE \"\${staged}\" \"\${text}\")
    file(INSTALL DESTINATION \"\${CMAKE_INSTALL_PREFIX}/${destination}\" TYPE FILE
         PERMISSIONS ${permissions} FILES \"\${staged}\")")
endforeach()
