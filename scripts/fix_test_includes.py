#!/usr/bin/env python3
"""Replaces `#include <QtTest>` in tests with `#include <QTest>` plus the QtCore/QtTest class headers the file names.

<QtTest> pulls in every QtCore header (13 MB), which each test's compile and moc step then parse. Run from the
repository root; files that no longer include <QtTest> are left alone, so a second run changes nothing.
Usage: python3 scripts/fix_test_includes.py [file...]   (default: every .cpp and .h under tests/ and bench/)"""
import os, re, subprocess, sys

def qt_include_dir():
    out = subprocess.run(['pkg-config', '--variable=includedir', 'Qt6Core'], capture_output=True, text=True)
    return out.stdout.strip() or '/usr/include/x86_64-linux-gnu/qt6'

QT = qt_include_dir()

def headers_of_qtest():
    # Every header <QTest> brings in, as the compiler resolves them.
    cmd = ['c++', '-std=c++20', '-fPIC', '-M', '-x', 'c++', '-', '-I' + QT, '-I' + QT + '/QtCore', '-I' + QT + '/QtTest']
    out = subprocess.run(cmd, input='#include <QTest>\n', capture_output=True, text=True, check=True).stdout
    return {os.path.realpath(p) for p in out.replace('\\\n', ' ').split()[1:]}

def sources(args):
    if args:
        return args
    found = []
    for top in ('tests', 'bench'):
        for root, _, files in os.walk(top):
            found += [os.path.join(root, f) for f in files if f.endswith(('.cpp', '.h'))]
    return sorted(found)

def main():
    todo = [p for p in sources(sys.argv[1:]) if '#include <QtTest>\n' in open(p).read()]
    if not todo:
        return
    core = set(os.listdir(QT + '/QtCore'))
    test = set(os.listdir(QT + '/QtTest'))
    brought = headers_of_qtest()

    def comes_with_qtest(cls):
        for module in ('QtCore', 'QtTest'):
            path = QT + '/' + module + '/' + cls
            if os.path.exists(path):
                inner = re.findall(r'#include "([^"]+)"', open(path).read())
                return all(os.path.realpath(QT + '/' + module + '/' + i) in brought for i in inner)
        return False

    for path in todo:
        src = open(path).read()
        used = set(re.findall(r'\bQ[A-Z][A-Za-z0-9]+\b', src))
        have = set(re.findall(r'#include <(Q[A-Za-z0-9]+)>', src))
        add = ['QTest']
        for cls in sorted(used):
            if cls in have or cls == 'QTest' or comes_with_qtest(cls):
                continue
            if cls in test or cls in core:
                add.append(cls)
        src = src.replace('#include <QtTest>\n', ''.join('#include <%s>\n' % c for c in add), 1)
        open(path, 'w').write(src)
        print(path + ': ' + ' '.join(add))

if __name__ == "__main__":
    main()
