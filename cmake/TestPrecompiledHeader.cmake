# One precompiled header for every test executable: the Qt Test, Widgets, JSON and coroutine headers that most
# of a test's debug compile spends its time parsing are compiled once, in a small target of their own, and each
# test reuses the result. Only system headers go in, so a change to the product does not rebuild it.

# Off by default: on this kind of virtual machine the 244 MB header costs as much system time (page faults) as
# it saves in parsing; measured: 220 against 213 CPU-s for ten test units and their links.
option(TERVANIS_TEST_PCH "Compile the tests against one shared precompiled header" OFF)

set(TERVANIS_TEST_PCH_HEADERS
    <memory> <optional> <functional> <chrono>
    <QTest> <QSignalSpy> <QAbstractItemModelTester>
    <QCoreApplication> <QObject> <QString> <QStringList> <QList> <QHash> <QMap> <QPointer> <QTimer>
    <QDateTime> <QUrl> <QFile> <QDir> <QTemporaryDir> <QProcess>
    <QJsonObject> <QJsonArray> <QJsonDocument> <QJsonValue>
    <QApplication> <QWidget> <QFrame> <QDialog> <QLabel> <QPushButton> <QToolButton> <QLineEdit>
    <QAbstractListModel> <QStyledItemDelegate> <QVBoxLayout> <QHBoxLayout>
    <QCoroTask>)


# ccache caches compiles that use a precompiled header only when told that the header's time stamps and
# time macros may be ignored; the object still depends on the header's contents.
if(CCACHE_PROGRAM)
    set(TERVANIS_TEST_PCH_LAUNCHER env
        "CCACHE_SLOPPINESS=pch_defines,time_macros,include_file_mtime,include_file_ctime" ${CCACHE_PROGRAM})
else()
    set(TERVANIS_TEST_PCH_LAUNCHER "")
endif()

# A header the compiler cannot use (other flags) is an error, not a silently slower build.
set(TERVANIS_TEST_PCH_OPTIONS -Werror=invalid-pch)

# tervanis_test_pch_owner(<target> <link libraries...>): the small executable that compiles the header. It links
# what the tests link, so it is compiled with their flags (the compiler refuses a header made with other ones).
function(tervanis_test_pch_owner target)
    if(NOT TERVANIS_TEST_PCH)
        return()
    endif()
    set(main "${CMAKE_CURRENT_BINARY_DIR}/${target}_main.cpp")
    file(CONFIGURE OUTPUT "${main}" CONTENT "int main() { return 0; }\n")
    add_executable(${target} ${main})
    target_link_libraries(${target} PRIVATE ${ARGN})
    set_target_properties(${target} PROPERTIES AUTOMOC OFF CXX_COMPILER_LAUNCHER "${TERVANIS_TEST_PCH_LAUNCHER}")
    target_precompile_headers(${target} PRIVATE ${TERVANIS_TEST_PCH_HEADERS})
    target_compile_options(${target} PRIVATE ${TERVANIS_TEST_PCH_OPTIONS})
endfunction()

# tervanis_use_test_pch(<target> <owner> <source>): <target> reuses the owner's header unless <source> must not.
function(tervanis_use_test_pch target owner source)
    if(NOT TERVANIS_TEST_PCH)
        return()
    endif()
    file(STRINGS "${source}" c_headers REGEX "${TERVANIS_C_HEADER_INCLUDE_REGEX}")
    if(c_headers)
        return()
    endif()
    target_precompile_headers(${target} REUSE_FROM ${owner})
    # Tests include their own moc output, so the generated moc unit is empty: loading the header would be its
    # whole cost.
    set_source_files_properties("${CMAKE_CURRENT_BINARY_DIR}/${target}_autogen/mocs_compilation.cpp"
        TARGET_DIRECTORY ${target} PROPERTIES SKIP_PRECOMPILE_HEADERS ON)
    set_target_properties(${target} PROPERTIES CXX_COMPILER_LAUNCHER "${TERVANIS_TEST_PCH_LAUNCHER}")
    target_compile_options(${target} PRIVATE ${TERVANIS_TEST_PCH_OPTIONS})
endfunction()
