# Keeps the folders the layers they claim to be. Run as
#   cmake -DSOURCE_DIR=<tree> -P CheckLayers.cmake
# and fails, naming every offending line, when
#   - a file includes a header of a higher layer, or of a neighbour of its own layer
#     that the list below does not name;
#   - a file outside its folder (and that folder's tests) includes a folder's detail/
#     header, its internal surface;
#   - program code includes anything of tests/;
#   - anything but the Qt view (app/qt/, its tests, the window benches) includes a Qt
#     header or links Qt Widgets.
#   - program code outside platform/ includes a header of the operating system (POSIX,
#     Linux or Windows): a port replaces platform/ and nothing else.
# Benchmarks measure any piece and the whole window, so they may include any layer.

if(NOT SOURCE_DIR)
    message(FATAL_ERROR "usage: cmake -DSOURCE_DIR=<source tree> -P CheckLayers.cmake")
endif()

# What each folder may include besides itself, lowest layer first.
# platform/ is the floor: it uses nothing of the project, so even util/ reaches the
# system through it.
set(lower_platform "")
set(lower_util platform)
set(lower_net util platform)
set(lower_browser util platform)
set(lower_form util platform)
set(layer3 util platform net browser form)
set(lower_session ${layer3})
set(lower_dedup ${layer3} session)
set(lower_tasks ${layer3} session dedup)
set(lower_collect ${layer3} session dedup tasks)
set(lower_authorfilter ${layer3} session dedup)
set(lower_app ${layer3} session dedup tasks collect authorfilter)
set(lower_app/qt ${lower_app} app)
set(lower_tools util platform net)
set(lower_support ${layer3} session)
# The operating system's own headers, which only platform/ includes.
set(system_headers "unistd\\.h|fcntl\\.h|spawn\\.h|poll\\.h|signal\\.h|dirent\\.h|pwd\\.h|time\\.h|pthread\\.h|sys/[a-z_/]+\\.h|linux/[a-z_/]+\\.h|windows\\.h|io\\.h")
set(program_folders util platform net browser form session dedup tasks collect authorfilter app/qt app tools)

# The folder (layer) a path below the tree belongs to: "app/qt", "tests/<folder>" keeps
# the folder it tests, "support" for tests/support, "bench"; empty for anything else.
function(folder_of path out)
    set(folder "")
    if(path MATCHES "^tests/support/")
        set(folder support)
    elseif(path MATCHES "^tests/(app/qt|[a-z]+)/")
        set(folder "tests/${CMAKE_MATCH_1}")
    elseif(path MATCHES "^bench/")
        set(folder bench)
    elseif(path MATCHES "^app/qt/")
        set(folder app/qt)
    elseif(path MATCHES "^([a-z]+)/")
        list(FIND program_folders "${CMAKE_MATCH_1}" index)
        if(index GREATER -1)
            set(folder "${CMAKE_MATCH_1}")
        endif()
    endif()
    set(${out} "${folder}" PARENT_SCOPE)
endfunction()

get_filename_component(SOURCE_DIR "${SOURCE_DIR}" ABSOLUTE)
set(files "")
foreach(top IN LISTS program_folders ITEMS tests)
    file(GLOB_RECURSE found RELATIVE "${SOURCE_DIR}"
        "${SOURCE_DIR}/${top}/*.h" "${SOURCE_DIR}/${top}/*.cpp" "${SOURCE_DIR}/${top}/CMakeLists.txt")
    list(APPEND files ${found})
endforeach()
list(REMOVE_DUPLICATES files)
set(problems "")
foreach(path IN LISTS files)
    folder_of("${path}" home)
    if(home STREQUAL "" OR home STREQUAL "bench")
        continue()
    endif()
    set(tested "")
    if(home MATCHES "^tests/(.*)$")
        set(tested "${CMAKE_MATCH_1}")
    endif()
    set(is_view FALSE)
    if(home STREQUAL "app/qt" OR tested STREQUAL "app/qt")
        set(is_view TRUE)
    endif()

    file(STRINGS "${SOURCE_DIR}/${path}" lines)
    if(path MATCHES "CMakeLists.txt$")
        if(NOT is_view)
            foreach(line IN LISTS lines)
                if(line MATCHES "Qt6::Widgets" AND NOT line MATCHES "^ *#")
                    list(APPEND problems "${path}: links Qt Widgets outside the Qt view")
                endif()
            endforeach()
        endif()
        continue()
    endif()

    foreach(line IN LISTS lines)
        if(line MATCHES "^ *# *include *<(Q[A-Za-z]*|Qt[A-Za-z]*/[^>]*)>" AND NOT is_view)
            list(APPEND problems "${path}: includes <${CMAKE_MATCH_1}> outside the Qt view")
        endif()
        if(line MATCHES "^ *# *include *<(${system_headers})>" AND tested STREQUAL ""
           AND NOT home STREQUAL "platform" AND NOT home STREQUAL "support")
            list(APPEND problems "${path}: includes <${CMAKE_MATCH_1}> outside platform/")
        endif()
        if(NOT line MATCHES "^ *# *include *\"([^\"]+)\"")
            continue()
        endif()
        set(header "${CMAKE_MATCH_1}")
        folder_of("${header}" target)
        if(target STREQUAL "")
            continue()
        endif()
        if(target MATCHES "^tests/" OR target STREQUAL "support")
            if(tested STREQUAL "" AND NOT home STREQUAL "support")
                list(APPEND problems "${path}: program code includes test code ${header}")
            endif()
            continue()
        endif()
        set(user "${home}")
        if(tested)
            set(user "${tested}")
        endif()
        if(header MATCHES "^${target}/detail/" AND NOT user STREQUAL target)
            list(APPEND problems "${path}: includes ${header}, internal to ${target}/")
            continue()
        endif()
        if(user STREQUAL target)
            continue()
        endif()
        list(FIND lower_${user} "${target}" index)
        if(index EQUAL -1)
            list(APPEND problems
                "${path}: includes ${header} (${target}/ is above ${user}/ or not one it may use)")
        endif()
    endforeach()
endforeach()

list(LENGTH problems count)
if(count GREATER 0)
    list(JOIN problems "\n  " text)
    message(FATAL_ERROR "${count} layering problems:\n  ${text}")
endif()
list(LENGTH files checked)
message(STATUS "layering holds in ${checked} files")
