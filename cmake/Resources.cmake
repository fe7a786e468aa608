# Fonts and product assets, compiled into a target as Qt resources.
#
# Fonts ":/fonts/<file>": copied at configure time from the installed Debian font packages into the build tree,
# with a .qrc generated there, so no third-party binary is committed. They go through rcc's two-pass "big
# resources" mode: the 11 MB emoji font as generated C++ takes about 30 s to compile, as a patched object file
# well under a second. The product registers them through registerAppFonts(), which also initialises them.
#
# Assets ":/assets/<folder>/<file>": everything under assets/images, assets/icons and assets/sounds.

set(TERVANIS_FONT_FILES
    # file                          folder under /usr/share/fonts          Debian package
    "Inter-Regular.otf|opentype/inter|fonts-inter"
    "Inter-Medium.otf|opentype/inter|fonts-inter"
    "Inter-SemiBold.otf|opentype/inter|fonts-inter"
    "Inter-Bold.otf|opentype/inter|fonts-inter"
    "MaterialIcons-Regular.ttf|truetype/material-design-icons-iconfont|fonts-material-design-icons-iconfont"
    "NotoColorEmoji.ttf|truetype/noto|fonts-noto-color-emoji")

function(tervanis_add_resources target)
    set(font_dir ${CMAKE_CURRENT_BINARY_DIR}/resources/fonts)
    set(qrc_entries "")
    foreach(entry IN LISTS TERVANIS_FONT_FILES)
        string(REPLACE "|" ";" fields "${entry}")
        list(GET fields 0 font_file)
        list(GET fields 1 font_folder)
        list(GET fields 2 font_package)
        string(MAKE_C_IDENTIFIER "TERVANIS_FONT_${font_file}" cache_var)
        find_file(${cache_var} ${font_file} PATHS /usr/share/fonts/${font_folder} NO_DEFAULT_PATH)
        if(NOT ${cache_var})
            message(FATAL_ERROR "${font_file} not found: install the Debian package ${font_package} "
                                "(scripts/setup.sh installs every package in scripts/packages.txt)")
        endif()
        configure_file(${${cache_var}} ${font_dir}/${font_file} COPYONLY)
        string(APPEND qrc_entries "        <file>${font_file}</file>\n")
    endforeach()
    file(CONFIGURE OUTPUT ${font_dir}/tervanis_fonts.qrc CONTENT
         "<RCC>\n    <qresource prefix=\"/fonts\">\n${qrc_entries}    </qresource>\n</RCC>\n")
    # Stored uncompressed, so the fonts are registered straight from the mapped resource data.
    qt_add_big_resources(font_objects ${font_dir}/tervanis_fonts.qrc OPTIONS --no-compress)
    target_sources(${target} PRIVATE ${font_objects})

    file(GLOB asset_files CONFIGURE_DEPENDS
         ${PROJECT_SOURCE_DIR}/assets/images/*
         ${PROJECT_SOURCE_DIR}/assets/icons/*
         ${PROJECT_SOURCE_DIR}/assets/sounds/*)
    # Uncompressed too (about 100 kB more in the program): the first window reads the tray icon, and unpacking
    # it brought the decompressor's code into memory for 4 kB.
    qt_add_resources(${target} tervanis_assets PREFIX "/assets" BASE ${PROJECT_SOURCE_DIR}/assets FILES ${asset_files}
        OPTIONS --no-compress)
endfunction()
