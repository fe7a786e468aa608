# Keeps a clean build cheap as the code grows: ccache when present, and a faster linker for the ~110 test
# executables, each of which links the whole product library.

find_program(CCACHE_PROGRAM ccache)
if(CCACHE_PROGRAM)
    set(CMAKE_C_COMPILER_LAUNCHER "${CCACHE_PROGRAM}")
    set(CMAKE_CXX_COMPILER_LAUNCHER "${CCACHE_PROGRAM}")
endif()

# lld (Debian package lld) links the application in about a third of the CPU time of the default ld.bfd
# (measured: 3 s against 10 s of user+sys); every test executable pays that link.
include(CheckLinkerFlag)
set(TERVANIS_LINKER "lld" CACHE STRING "Linker passed as -fuse-ld= when the compiler accepts it (empty: default)")
if(TERVANIS_LINKER)
    check_linker_flag(CXX "-fuse-ld=${TERVANIS_LINKER}" TERVANIS_HAVE_LINKER_${TERVANIS_LINKER})
    if(TERVANIS_HAVE_LINKER_${TERVANIS_LINKER})
        add_link_options("-fuse-ld=${TERVANIS_LINKER}")
        # lld 14 (Debian's) can lose a wake-up in its parallel output writer and wait for good, every thread asleep
        # in the task group (seen: a test executable's link stuck 20 minutes). The build runs many links side by
        # side already, so each link keeps to one thread. A target linked by another linker of its own sets
        # TERVANIS_OWN_LINKER.
        if(TERVANIS_LINKER STREQUAL "lld")
            add_link_options("$<$<NOT:$<BOOL:$<TARGET_PROPERTY:TERVANIS_OWN_LINKER>>>:-Wl,--threads=1>")
        endif()
    else()
        message(STATUS "Linker ${TERVANIS_LINKER} not usable here; using the compiler's default linker")
    endif()
endif()

# Development builds link the product code (kit, product library, test support) as shared libraries: the
# product is linked once, and each of the ~140 test executables links only its own object against it, instead
# of copying the whole debug archive into every test. Release links it statically into the application.
option(TERVANIS_SHARED_PRODUCT "Build the product code as shared libraries (one link for all tests)" OFF)
if(TERVANIS_SHARED_PRODUCT)
    set(TERVANIS_PRODUCT_LIBRARY_TYPE SHARED)
    # An executable is relinked when its own objects change, not each time a library it loads does.
    set(CMAKE_LINK_DEPENDS_NO_SHARED ON)
    # Keep the product libraries loaded even where a test calls none of their functions: their static
    # initialisers register the compiled-in resources (the toolchain links --as-needed by default).
    add_link_options(LINKER:--no-as-needed)
else()
    set(TERVANIS_PRODUCT_LIBRARY_TYPE STATIC)
endif()
