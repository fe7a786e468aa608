# Writes the linker's dynamic list of the symbols the media module imports (-DMODULE, -DNM, -DOUTPUT). The
# executable exports those of them it defines (the kit's); the rest come from the module's own libraries.
execute_process(COMMAND ${NM} -D --undefined-only --format=posix ${MODULE}
    OUTPUT_VARIABLE listing RESULT_VARIABLE status)
if(NOT status EQUAL 0)
    message(FATAL_ERROR "${NM} could not read ${MODULE}")
endif()
string(REPLACE "\n" ";" lines "${listing}")
set(body "")
foreach(line IN LISTS lines)
    if(line MATCHES "^([^ @]+)")
        string(APPEND body "    ${CMAKE_MATCH_1};\n")
    endif()
endforeach()
set(content "{\n${body}};\n")
if(EXISTS ${OUTPUT})
    file(READ ${OUTPUT} previous)
endif()
# Unchanged imports leave the file alone, so the executable is not linked again for nothing.
if(NOT previous STREQUAL content)
    file(WRITE ${OUTPUT} "${content}")
endif()
