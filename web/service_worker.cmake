# Writes the service worker from its template: the list of the page's files to keep and a
# cache name made from their contents.
#   cmake -DFOLDER=... -DFILES="a;b" -DTEMPLATE=kaldir-sw.js.in -DOUTPUT=kaldir-sw.js -P ...
set(hashes "")
set(quoted "")
foreach(file IN LISTS FILES)
  file(SHA256 ${FOLDER}/${file} hash)
  string(APPEND hashes "${file} ${hash}\n")
  list(APPEND quoted "'${file}'")
endforeach()
string(SHA256 version "${hashes}")
string(SUBSTRING ${version} 0 16 KALDIR_CACHE_VERSION)
list(JOIN quoted ",\n  " KALDIR_OFFLINE_FILES)
configure_file(${TEMPLATE} ${OUTPUT} @ONLY)
