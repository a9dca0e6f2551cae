# cmake -D BUILD_DIR=... -D PREFIX=... -D SAMPLES=... -P CheckInstall.cmake
# Installs the build into PREFIX (emptied first), checks that the programs, the desktop entry and
# the icons are where a desktop looks for them, and that the installed tarnwick-db runs.
cmake_minimum_required(VERSION 3.21)
foreach(var BUILD_DIR PREFIX SAMPLES)
    if(NOT DEFINED ${var})
        message(FATAL_ERROR "${var} is not set")
    endif()
endforeach()

file(REMOVE_RECURSE ${PREFIX})
execute_process(COMMAND ${CMAKE_COMMAND} --install ${BUILD_DIR} --prefix ${PREFIX}
                RESULT_VARIABLE rc OUTPUT_QUIET)
if(NOT rc EQUAL 0)
    message(FATAL_ERROR "cmake --install failed: ${rc}")
endif()

set(problems "")
set(expected
    bin/tarnwick
    bin/tarnwick-db
    share/applications/tarnwick.desktop
    share/icons/hicolor/scalable/apps/tarnwick.svg)
foreach(size 16 24 32 48 64 128 256)
    list(APPEND expected share/icons/hicolor/${size}x${size}/apps/tarnwick.png)
endforeach()
foreach(f ${expected})
    if(NOT EXISTS ${PREFIX}/${f})
        list(APPEND problems "missing ${f}")
    endif()
endforeach()

# Nothing else: a stray test program or library in the install tree would end up in the package.
file(GLOB_RECURSE installed RELATIVE ${PREFIX} ${PREFIX}/*)
foreach(f ${installed})
    if(NOT f IN_LIST expected)
        list(APPEND problems "unexpected ${f}")
    endif()
endforeach()

# The entry starts the installed program by name and names the installed icon.
set(entry "")
if(EXISTS ${PREFIX}/share/applications/tarnwick.desktop)
    file(STRINGS ${PREFIX}/share/applications/tarnwick.desktop entry)
endif()
foreach(line "Exec=tarnwick" "Icon=tarnwick" "Type=Application")
    if(NOT line IN_LIST entry)
        list(APPEND problems "tarnwick.desktop has no line ${line}")
    endif()
endforeach()

# The installed companion runs from its new place.
execute_process(COMMAND ${PREFIX}/bin/tarnwick-db check item ${SAMPLES}/item_db.txt
                RESULT_VARIABLE rc OUTPUT_VARIABLE out ERROR_VARIABLE out)
if(NOT rc EQUAL 0)
    list(APPEND problems "installed tarnwick-db check item on the sample ended with ${rc}: ${out}")
endif()

if(problems)
    list(JOIN problems "\n  " text)
    message(FATAL_ERROR "install layout:\n  ${text}")
endif()
