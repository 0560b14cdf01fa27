# Checks that the executable exports every function of the embedding interface.
# Usage: cmake -DLISTER="nm;-D" -DEXECUTABLE=path -P check_exports.cmake
set(expected
    il2cpp_init il2cpp_domain_get il2cpp_thread_attach il2cpp_domain_assembly_open
    il2cpp_assembly_get_image il2cpp_class_from_name il2cpp_class_get_method_from_name
    il2cpp_runtime_invoke il2cpp_thread_detach)
execute_process(COMMAND ${LISTER} ${EXECUTABLE}
    OUTPUT_VARIABLE listing RESULT_VARIABLE result)
if(NOT result EQUAL 0)
    message(FATAL_ERROR "${LISTER} ${EXECUTABLE} failed: ${result}")
endif()
foreach(name IN LISTS expected)
    if(NOT listing MATCHES "[ \t]${name}\n")
        message(FATAL_ERROR "${name} is not exported from ${EXECUTABLE}")
    endif()
endforeach()
message(STATUS "the embedding interface is exported")
