# Copies the page's static files into the site, with the version in the service worker's cache name, the
# list of documents it keeps for offline play and the module's size for the page's progress bar; copies
# the configuration documents into config/; then writes a gzip (-9) and a brotli (-q 11) copy next to each
# text and module file, for servers that send prepared compressed files (scripts/play.sh does), and the list
# of what they were made from.
file(REMOVE_RECURSE ${SITE}/config)
file(MAKE_DIRECTORY ${SITE}/config)
file(GLOB documents ${CONTENT}/*.json)
set(config_list "")
foreach(doc ${documents})
  get_filename_component(name ${doc} NAME)
  file(COPY ${doc} DESTINATION ${SITE}/config)
  string(APPEND config_list "  'config/${name}',\n")
  # the documents are asked for as soon as the page starts, not once the module runs
  string(APPEND config_preload "<link rel=\"preload\" href=\"config/${name}\" as=\"fetch\" crossorigin>\n")
  file(MD5 ${doc} sum)
  string(APPEND content_sums "${sum}")
endforeach()
file(WRITE ${SITE}/config/.stamp "${content_sums}")
file(SIZE ${SITE}/pondle.wasm WASM_BYTES)
file(MD5 ${SITE}/pondle.wasm WASM_SUM)
file(MD5 ${SITE}/pondle.js JS_SUM)
string(MD5 BUILD_SUM "${WASM_SUM}${JS_SUM}${content_sums}")
string(SUBSTRING "${BUILD_SUM}" 0 12 BUILD_SUM)
# a new build is a new offline cache, so a changed module or document never mixes with an old one
set(CACHE_NAME "pondle-${VERSION}-${BUILD_SUM}")
configure_file(${SOURCE}/sw.js ${SITE}/sw.js @ONLY)
configure_file(${SOURCE}/index.html ${SITE}/index.html @ONLY)
configure_file(${SOURCE}/manifest.webmanifest ${SITE}/manifest.webmanifest @ONLY)
# the game's licence and the notices of the parts by others that the module holds
configure_file(${LICENSE} ${SITE}/LICENSE.txt COPYONLY)
configure_file(${NOTICES} ${SITE}/THIRD-PARTY-NOTICES.txt COPYONLY)
# where the game's server is ({"server": base URL}; empty: none, the game keeps its services in the browser)
configure_file(${SOURCE}/services.json ${SITE}/services.json COPYONLY)

find_program(GZIP gzip REQUIRED)
find_program(BROTLI brotli REQUIRED)
file(GLOB_RECURSE compressible ${SITE}/*.html ${SITE}/*.js ${SITE}/*.wasm ${SITE}/*.json ${SITE}/*.webmanifest)
# .precompressed records what each pair of copies was made from, "MD5 PATH" a line: a server sends a copy only
# while its original still has that digest (file times cannot tell: brotli keeps them only to the second).
set(precompressed "")
foreach(file ${compressible})
  execute_process(COMMAND ${GZIP} -9 -n -k -f ${file} RESULT_VARIABLE gz)
  execute_process(COMMAND ${BROTLI} -q 11 -k -f ${file} RESULT_VARIABLE br)
  if(NOT gz EQUAL 0 OR NOT br EQUAL 0)
    message(FATAL_ERROR "compressing ${file} failed")
  endif()
  file(MD5 ${file} sum)
  file(RELATIVE_PATH name ${SITE} ${file})
  string(APPEND precompressed "${sum} ${name}\n")
endforeach()
file(WRITE ${SITE}/.precompressed "${precompressed}")
