# Programs of a Windows build run here under Wine: the builder during a cross build, the tests of
# both builds. Wine keeps its Windows in a prefix folder (WINEPREFIX, or ~/.wine) and sets one up on
# its first start there, with a page of messages that no setting silences and a wait of half a
# minute or more, which a test would take for the program's own output or time. So the prefix is
# set up here, once, quietly, while configuring, and everything the build runs under Wine is given
# that prefix, whatever the shell it is run from later says (and Wine's diagnostics are turned off
# for it: WINEDEBUG=-all).

find_program(QUORVEL_WINE NAMES wine wine64)
if(NOT QUORVEL_WINE)
    message(FATAL_ERROR
        "Wine is not installed; it runs the programs of a Windows build here "
        "(bash scripts/setup.sh windows installs it)")
endif()

# Sets `result` to the Wine prefix in which this build runs programs, after setting it up if that
# has not been done yet.
function(quorvel_wine_prefix result)
    # The first configure's prefix stays the build's, whatever shell configures it again (as a
    # build does by itself when a CMakeLists.txt changes).
    if(QUORVEL_WINE_PREFIX)
        set(prefix "${QUORVEL_WINE_PREFIX}")
        set(named_by QUORVEL_WINE_PREFIX)
    elseif(DEFINED ENV{WINEPREFIX} AND NOT "$ENV{WINEPREFIX}" STREQUAL "")
        set(prefix "$ENV{WINEPREFIX}")
        set(named_by WINEPREFIX)
    else()
        set(prefix "$ENV{HOME}/.wine")
        set(named_by HOME)
    endif()
    if(NOT IS_ABSOLUTE "${prefix}")
        message(FATAL_ERROR
            "The Wine prefix '${prefix}' (from ${named_by}) is not an absolute path, and Wine "
            "takes no other")
    endif()
    set(QUORVEL_WINE_PREFIX "${prefix}" CACHE PATH
        "Wine prefix in which the build runs programs (at first WINEPREFIX, or ~/.wine)")
    # Wine writes the registry as its server ends, a few seconds after the first start; until
    # then the prefix is not set up.
    if(NOT EXISTS "${prefix}/system.reg")
        file(MAKE_DIRECTORY "${prefix}")
        set(log "${CMAKE_BINARY_DIR}/wine-prefix-setup.log")
        message(STATUS "Setting up the Wine prefix ${prefix}")
        # Into a file, not a pipe: the services Wine starts keep its output open while its server
        # runs, and a pipe would then never end. Without the installers of Wine's .NET and HTML
        # stand-ins, which nothing here needs.
        execute_process(
            COMMAND ${CMAKE_COMMAND} -E env WINEDEBUG=-all "WINEPREFIX=${prefix}"
                    "WINEDLLOVERRIDES=mscoree,mshtml=" ${QUORVEL_WINE} wineboot --init
            OUTPUT_FILE "${log}"
            ERROR_FILE "${log}"
            RESULT_VARIABLE status
            TIMEOUT 300)
        if(NOT status EQUAL 0)
            message(FATAL_ERROR
                "Wine could not set up its prefix ${prefix} (${status}); what it said is in ${log}")
        endif()
    endif()
    set(${result} "${prefix}" PARENT_SCOPE)
endfunction()
