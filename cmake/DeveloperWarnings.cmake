# The warnings that developer mode builds the project's own targets with,
# whatever preset (or none) configured the build: GCC, Clang and AppleClang
# share one list, MSVC has its own, with the switches that make it follow
# the standard. Whether a warning is an error is the preset's choice
# (CMAKE_COMPILE_WARNING_AS_ERROR), and GoogleTest's own code, built in a
# folder of its own, gets none of this.

set(RESUME_CLONE_WARNINGS_GCC_CLANG
    -Wall -Wextra -Wpedantic -Wshadow -Wconversion -Wsign-conversion -Wnon-virtual-dtor -Wold-style-cast
    -Woverloaded-virtual -Wcast-qual -Wformat=2 -Wundef -Wcast-align -Wnull-dereference -Wdouble-promotion
    -Wimplicit-fallthrough -Wextra-semi -Wunused)
set(RESUME_CLONE_WARNINGS_MSVC
    /W4 /w14165 /w44242 /w44254 /w44263 /w34265 /w34287 /w44296 /w44365 /w44388 /w44464 /w14545 /w14546 /w14547
    /w14549 /w14555 /w34619 /w34640 /w24826 /w14905 /w14906 /w14928 /w45038 /diagnostics:caret /permissive-
    /volatile:iso /Zc:inline /Zc:preprocessor /Zc:enumTypes /Zc:lambda /Zc:__cplusplus /Zc:externConstexpr
    /Zc:throwingNew)

# Gives every target defined in the given folders (the project's root,
# examples/, tests/) the warnings of its compiler.
function(resume_clone_warn_in)
    if(MSVC)
        set(warnings ${RESUME_CLONE_WARNINGS_MSVC})
    else()
        set(warnings ${RESUME_CLONE_WARNINGS_GCC_CLANG})
    endif()
    foreach(folder IN LISTS ARGN)
        get_property(targets DIRECTORY "${folder}" PROPERTY BUILDSYSTEM_TARGETS)
        foreach(target IN LISTS targets)
            get_target_property(type ${target} TYPE)
            if(type MATCHES "^(EXECUTABLE|STATIC_LIBRARY|SHARED_LIBRARY|OBJECT_LIBRARY)$")
                target_compile_options(${target} PRIVATE ${warnings})
            endif()
        endforeach()
    endforeach()
endfunction()
