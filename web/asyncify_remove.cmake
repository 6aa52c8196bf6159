# Writes the functions of the drawing code (src/graphics, src/vga and the canvas picture) for
# the link's ASYNCIFY_REMOVE, one a line: they never wait for a key or for the browser's
# storage, so they are left uninstrumented. The list is read from the libraries' objects at each
# build, so that no name is written down by hand and a renamed function cannot fall out of it.
#   cmake -DNM=llvm-nm -DOBJECTS="a.o|b.o" -DOUTPUT=asyncify-remove.txt -P asyncify_remove.cmake
cmake_minimum_required(VERSION 3.25)
string(REPLACE "|" ";" objects "${OBJECTS}")
execute_process(COMMAND ${NM} --defined-only --demangle ${objects}
                OUTPUT_VARIABLE symbols RESULT_VARIABLE result)
if(NOT result EQUAL 0)
  message(FATAL_ERROR "${NM} could not read the drawing code's objects")
endif()
string(REPLACE "\n" ";" lines "${symbols}")
set(names "")
foreach(line IN LISTS lines)
  # Code the object defines itself (T, or t for internal functions): not the inline and
  # template functions (W) that other code may define as well.
  if(line MATCHES "^[0-9a-fA-F-]* [Tt] (kaldir::.*)$")
    list(APPEND names "${CMAKE_MATCH_1}")
  endif()
endforeach()
list(REMOVE_DUPLICATES names)
list(LENGTH names count)
if(count LESS 20)
  message(FATAL_ERROR "only ${count} functions found in the drawing code's objects")
endif()
list(SORT names)
list(JOIN names "\n" text)
file(WRITE ${OUTPUT}.new "${text}\n")
# Rewritten only when it changed, so that an unchanged list links nothing again.
file(COPY_FILE ${OUTPUT}.new ${OUTPUT} ONLY_IF_DIFFERENT)
file(REMOVE ${OUTPUT}.new)
