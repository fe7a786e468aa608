# Compiles a library's sources in batches, one translation unit per batch: the Qt and coroutine headers that
# every source includes are parsed once per batch instead of once per file, which is most of a debug compile.
# Batches are made per top folder, so a new file only reshuffles its own folder's batches. The batch files include
# the sources by paths relative to an include folder, so they read the same in every clone and ccache shares
# their objects between clones, as it does for single sources.

option(TERVANIS_UNITY_BUILD "Compile the product libraries in batches of sources" ON)
set(TERVANIS_UNITY_BATCH_SIZE 10 CACHE STRING "Sources per batch of a unity-built library")

# A source that includes one of these C libraries' headers, which clash with Qt's keywords (GLib's "signals") or
# define short macros (X11's None and Status), must see them before Qt's: it is never batched or precompiled.
set(TERVANIS_C_HEADER_INCLUDE_REGEX "^#include <(gst|glib|gio|nice|pulse|mpv|xcb|X11)/")

# tervanis_unity_build(<target> <include-root>): every .cpp of <target> under <include-root> goes into a batch.
function(tervanis_unity_build target include_root)
    if(NOT TERVANIS_UNITY_BUILD)
        return()
    endif()
    get_target_property(sources ${target} SOURCES)
    set(by_folder)
    foreach(source IN LISTS sources)
        if(NOT source MATCHES "\\.cpp$" OR NOT IS_ABSOLUTE "${source}")
            continue()
        endif()
        file(RELATIVE_PATH rel "${include_root}" "${source}")
        if(rel MATCHES "^\\.\\./")
            continue()
        endif()
        # Sources that include such C headers stay in translation units of their own.
        file(STRINGS "${source}" c_headers REGEX "${TERVANIS_C_HEADER_INCLUDE_REGEX}")
        if(c_headers)
            continue()
        endif()
        # Batches per top folder (app, core, data, features...), sources in path order.
        string(REGEX REPLACE "/.*" "" folder "${rel}")
        string(MAKE_C_IDENTIFIER "${folder}" key)
        list(APPEND by_folder ${key})
        list(APPEND folder_sources_${key} "${rel}")
    endforeach()
    list(REMOVE_DUPLICATES by_folder)
    set(unity_dir "${CMAKE_CURRENT_BINARY_DIR}/${target}_unity")
    set(batched)
    set(batch_files)
    foreach(key IN LISTS by_folder)
        list(SORT folder_sources_${key})
        set(count 0)
        set(index 0)
        set(content "")
        foreach(rel IN LISTS folder_sources_${key})
            string(APPEND content "#include \"${rel}\"\n")
            list(APPEND batched "${include_root}/${rel}")
            math(EXPR count "${count} + 1")
            if(count EQUAL TERVANIS_UNITY_BATCH_SIZE)
                file(CONFIGURE OUTPUT "${unity_dir}/${key}_${index}.cpp" CONTENT "${content}")
                list(APPEND batch_files "${unity_dir}/${key}_${index}.cpp")
                math(EXPR index "${index} + 1")
                set(count 0)
                set(content "")
            endif()
        endforeach()
        if(count GREATER 0)
            file(CONFIGURE OUTPUT "${unity_dir}/${key}_${index}.cpp" CONTENT "${content}")
            list(APPEND batch_files "${unity_dir}/${key}_${index}.cpp")
        endif()
    endforeach()
    set_source_files_properties(${batched} TARGET_DIRECTORY ${target} PROPERTIES HEADER_FILE_ONLY ON)
    target_sources(${target} PRIVATE ${batch_files})
    # Generated sources: automoc has nothing to find in them (the originals are still scanned).
    # GCC warns of file-local types in coroutine frames once their source is an included file rather than the
    # main file; in a batch every source is one, so the warning says nothing there.
    set_source_files_properties(${batch_files} TARGET_DIRECTORY ${target} PROPERTIES SKIP_AUTOGEN ON
        COMPILE_OPTIONS "-Wno-subobject-linkage")
endfunction()
