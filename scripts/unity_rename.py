#!/usr/bin/env python3
"""Renames file-local names that clash when the unity build puts two sources into one translation unit.

Builds the batched libraries (dev preset) and, for each "redefinition of", "conflicting declaration" of an
{anonymous}::NAME, or "call of overloaded NAME(...) is ambiguous" at FILE:LINE, prefixes NAME in FILE with the
file's stem (sms_view.cpp: rowFor -> smsViewRowFor), then builds again until nothing clashes. Renames only: a
name is replaced as a whole word, never after ".", "->" or "::", nor inside a string literal. Run from the repository root; a tree that builds
is left alone. Usage: python3 scripts/unity_rename.py [--log FILE]   (--log: read compiler output from FILE)"""
import collections, os, re, subprocess, sys

BUILD = 'build/dev'
TARGETS = ['tervanis_kit', 'tervanis_lib', 'tervanis_test_support']
ANON = r"(?:redefinition of|conflicting declaration) ‘[^’]*\{anonymous\}::([A-Za-z_0-9:]+)"
PATTERNS = [
    re.compile(r"(\S+?\.cpp):\d+:\d+: error: " + ANON),
    re.compile(r"(\S+?\.cpp):\d+:\d+: error: call of overloaded ‘([A-Za-z_0-9]+)\("),
]

def build_log():
    env = dict(os.environ, CCACHE_BASEDIR=os.getcwd(), CCACHE_NOHASHDIR='1')
    subprocess.run(['cmake', '--preset', 'dev'], env=env, check=True, stdout=subprocess.DEVNULL)
    jobs = os.environ.get('JOBS', '3')
    out = subprocess.run(['cmake', '--build', BUILD, '-j', jobs, '--target', *TARGETS, '--', '-k', '0'],
                         env=env, capture_output=True, text=True)
    return out.returncode, out.stdout + out.stderr

def clashes(log):
    found = collections.defaultdict(set)
    for line in log.splitlines():
        for pattern in PATTERNS:
            m = pattern.match(line)
            if m:
                path = os.path.relpath(os.path.normpath(os.path.join(BUILD, m.group(1))))
                found[path].add(m.group(2).split('::')[0])
    return found

def new_name(path, name):
    words = os.path.splitext(os.path.basename(path))[0].split('_')
    camel = words[0] + ''.join(w.capitalize() for w in words[1:])
    if re.match(r'k[A-Z]', name):
        return 'k' + camel[0].upper() + camel[1:] + name[1:]
    if name[0].isupper():
        return camel[0].upper() + camel[1:] + name
    return camel + name[0].upper() + name[1:]

def code_only(src, match, new):
    # A name inside a string literal is text the program uses (a header, a key): it stays as it is.
    line = src[src.rfind('\n', 0, match.start()) + 1:match.start()]
    if line.replace('\\"', '').count('"') % 2:
        print(f'  left alone inside a string: {line.strip()}{match.group(0)}')
        return match.group(0)
    return new

def rename(found):
    for path, names in sorted(found.items()):
        src = open(path).read()
        for name in sorted(names):
            new = new_name(path, name)
            src = re.sub(r'(?<![\w.>:])' + re.escape(name) + r'\b', lambda m: code_only(src, m, new), src)
            print(f'{path}: {name} -> {new}')
        open(path, 'w').write(src)

def main():
    if len(sys.argv) == 3 and sys.argv[1] == '--log':
        rename(clashes(open(sys.argv[2]).read()))
        return
    for _ in range(10):
        code, log = build_log()
        found = clashes(log)
        if not found:
            if code != 0:
                sys.stdout.write('\n'.join(l for l in log.splitlines() if 'error:' in l) + '\n')
                sys.exit('build fails for another reason than a clashing file-local name')
            return
        rename(found)
    sys.exit('still clashing after 10 rounds')

if __name__ == "__main__":
    main()
