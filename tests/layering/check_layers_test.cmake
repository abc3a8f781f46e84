# Shows that the layering check catches each kind of fault: a small tree is written with
# one clean file and one file per fault, and the check must name exactly the faulty ones.
#   cmake -DCHECKER=<CheckLayers.cmake> -DWORK_DIR=<scratch folder> -P check_layers_test.cmake
file(REMOVE_RECURSE "${WORK_DIR}")
function(write path text)
    file(WRITE "${WORK_DIR}/${path}" "${text}\n")
endfunction()

write(util/text.h "#pragma once")
write(net/detail/curl_handle.h "#include \"util/text.h\"")
write(tasks/task_store.cpp "#include \"net/http_request.h\"\n#include \"dedup/sign_header.h\"\n#include <vector>")
write(tests/net/curl_handle_test.cpp "#include \"net/detail/curl_handle.h\"\n#include \"tests/support/temp_dir.h\"")
write(app/qt/main_window.cpp "#include <QWidget>\n#include \"app/application.h\"")
# The faults, one each.
write(util/upward.cpp "#include \"net/http_request.h\"")
write(dedup/neighbour.cpp "#include \"tasks/task_store.h\"")
write(tasks/internal.cpp "#include \"net/detail/curl_handle.h\"")
write(form/widget.cpp "#include <QLabel>")
write(app/test_code.cpp "#include \"tests/support/temp_dir.h\"")
write(app/downward.cpp "#include \"app/qt/main_window.h\"")
write(session/CMakeLists.txt "target_link_libraries(x PUBLIC Qt6::Widgets)")
write(tasks/spawn.cpp "#include <spawn.h>\n#include <ctime>")
# The system's headers belong to platform/ and to tests.
write(platform/child_process.cpp "#include <spawn.h>\n#include <sys/wait.h>")
write(tests/tasks/process_test.cpp "#include <unistd.h>")

execute_process(COMMAND "${CMAKE_COMMAND}" -DSOURCE_DIR=${WORK_DIR} -P "${CHECKER}"
    RESULT_VARIABLE result OUTPUT_VARIABLE output ERROR_VARIABLE output)
if(result EQUAL 0)
    message(FATAL_ERROR "the check passed a tree with faults:\n${output}")
endif()
foreach(expected
        "8 layering problems"
        "util/upward.cpp: includes net/http_request.h"
        "dedup/neighbour.cpp: includes tasks/task_store.h"
        "tasks/internal.cpp: includes net/detail/curl_handle.h, internal to net/"
        "form/widget.cpp: includes <QLabel> outside the Qt view"
        "app/test_code.cpp: program code includes test code"
        "app/downward.cpp: includes app/qt/main_window.h"
        "session/CMakeLists.txt: links Qt Widgets outside the Qt view"
        "tasks/spawn.cpp: includes <spawn.h> outside platform/")
    string(FIND "${output}" "${expected}" at)
    if(at EQUAL -1)
        message(FATAL_ERROR "expected \"${expected}\" in the check's answer:\n${output}")
    endif()
endforeach()
message(STATUS "the check named each fault and nothing else")
