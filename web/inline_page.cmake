# Writes the page as it is served: index.html with its style sheet and its script written into
# it, so that the browser needs no further round trip before it runs the page's script.
#   cmake -DPAGE=index.html -DSTYLE=kaldir-page.css -DSCRIPT=kaldir-page.js -DOUTPUT=... -P ...
file(READ ${PAGE} page)
file(READ ${STYLE} style)
file(READ ${SCRIPT} script)
# Text that would end (or, in a script, confuse) the element it is written into.
string(TOLOWER "${style}" lowerStyle)
string(TOLOWER "${script}" lowerScript)
if(lowerStyle MATCHES "</style")
  message(FATAL_ERROR "${STYLE} holds \"</style\", which would end the page's <style> early")
endif()
if(lowerScript MATCHES "</script|<script|<!--")
  message(FATAL_ERROR "${SCRIPT} holds \"</script\", \"<script\" or \"<!--\", which a <script> "
                      "element cannot hold as it is")
endif()
set(styleLink "<link rel=\"stylesheet\" href=\"kaldir-page.css\">")
set(scriptTag "<script src=\"kaldir-page.js\"></script>")
foreach(tag IN ITEMS styleLink scriptTag)
  string(FIND "${page}" "${${tag}}" at)
  if(at LESS 0)
    message(FATAL_ERROR "${PAGE} has no ${${tag}} to replace")
  endif()
endforeach()
string(REPLACE "${styleLink}" "<style>\n${style}</style>" page "${page}")
string(REPLACE "${scriptTag}" "<script>\n${script}</script>" page "${page}")
file(WRITE ${OUTPUT} "${page}")
