#!/usr/bin/env python3
"""Checks which folders of src/ include which.

Every folder directly under src/ declares in cmake/feature-edges.txt the
other folders (or single headers of them) that its files may include. The
check fails when a file includes a folder or header its folder does not
declare, when a folder other than window/ includes window/, when a folder
under src/ has no line at all, and when the declared edges run in a circle
(a folder reaching itself through others). Declared edges that no file uses
any more are listed, so the list can shrink with the code.

The files of the widget-free core library are listed in
cmake/core-library.txt; one of them including a file of src/ that is not on
that list fails the check too (the build would only notice at link time, in
a test that links the core alone).

Usage: check-feature-edges.py [SOURCE_DIR]   (default: the repository root)
"""

import os
import re
import sys

INCLUDE = re.compile(r'^\s*#\s*include\s+"([^"]+)"', re.MULTILINE)
SOURCES = ('.h', '.cpp')
# The window places and wires the features; main() starts the window.
WIRING = {'window', '.'}


def read_edges(path):
    edges = {}
    errors = []
    with open(path, encoding='utf-8') as f:
        for number, line in enumerate(f, 1):
            line = line.split('#', 1)[0].strip()
            if not line:
                continue
            folder, sep, targets = line.partition(':')
            folder = folder.strip()
            if not sep or not folder:
                errors.append('%s:%d: expected "folder: allowed ..."' % (path, number))
                continue
            if folder in edges:
                errors.append('%s:%d: %s is declared twice' % (path, number, folder))
            edges[folder] = set(targets.split())
    return edges, errors


def declared_cycles(edges):
    """Returns the circles of the folder graph the declarations make, each as
    a list of folders [a, b, ..., a]. The wiring folders include anything and
    nothing includes them, so they are left out."""
    graph = {}
    for folder, targets in edges.items():
        if folder in WIRING:
            continue
        graph[folder] = sorted({t.lstrip('~').split('/', 1)[0] for t in targets} - WIRING)

    # Tarjan's strongly connected components, iterative over sorted folders
    # so that the report is the same at every run.
    index, low, on_stack, stack, components = {}, {}, set(), [], []
    counter = [0]

    def connect(start):
        work = [(start, iter(graph.get(start, ())))]
        index[start] = low[start] = counter[0]
        counter[0] += 1
        stack.append(start)
        on_stack.add(start)
        while work:
            node, children = work[-1]
            for child in children:
                if child not in index:
                    index[child] = low[child] = counter[0]
                    counter[0] += 1
                    stack.append(child)
                    on_stack.add(child)
                    work.append((child, iter(graph.get(child, ()))))
                    break
                if child in on_stack:
                    low[node] = min(low[node], index[child])
            else:
                work.pop()
                if work:
                    low[work[-1][0]] = min(low[work[-1][0]], low[node])
                if low[node] == index[node]:
                    component = []
                    while True:
                        member = stack.pop()
                        on_stack.discard(member)
                        component.append(member)
                        if member == node:
                            break
                    components.append(component)

    for folder in sorted(graph):
        if folder not in index:
            connect(folder)

    cycles = []
    for component in components:
        members = set(component)
        first = min(component)
        if len(component) == 1 and first not in graph.get(first, ()):
            continue
        # The shortest way round from the first folder, for the message.
        previous = {first: None}
        queue = [first]
        end = None
        while queue and end is None:
            node = queue.pop(0)
            for child in graph.get(node, ()):
                if child == first:
                    end = node
                    break
                if child in members and child not in previous:
                    previous[child] = node
                    queue.append(child)
        path = [first]
        while end is not None and end != first:
            path.insert(1, end)
            end = previous[end]
        cycles.append(path + [first])
    return sorted(cycles)


def read_core_files(path, src):
    """The files of src/ in the core library, relative to src/ with '/'."""
    files = set()
    errors = []
    if not os.path.exists(path):
        return files, errors
    with open(path, encoding='utf-8') as f:
        for number, line in enumerate(f, 1):
            entry = line.split('#', 1)[0].strip()
            if not entry:
                continue
            if entry.endswith('/'):
                folder = os.path.join(src, entry)
                if not os.path.isdir(folder):
                    errors.append('%s:%d: src/%s does not exist' % (path, number, entry))
                    continue
                files.update(entry + n for n in os.listdir(folder)
                             if n.endswith(SOURCES) and os.path.isfile(os.path.join(folder, n)))
            elif os.path.isfile(os.path.join(src, entry)):
                files.add(entry)
            else:
                errors.append('%s:%d: src/%s does not exist' % (path, number, entry))
    return files, errors


def core_errors(src, core):
    """A core file that includes a file of src/ outside the core."""
    errors = []
    for rel in sorted(core):
        path = os.path.join(src, rel)
        with open(path, encoding='utf-8', errors='replace') as f:
            text = f.read()
        for header in INCLUDE.findall(text):
            # As the compiler looks: beside the file first, then from src/.
            beside = os.path.normpath(os.path.join(os.path.dirname(rel), header))
            if os.path.isfile(os.path.join(src, beside)):
                target = beside
            elif os.path.isfile(os.path.join(src, header)):
                target = os.path.normpath(header)
            else:
                continue
            target = target.replace(os.sep, '/')
            if target not in core:
                errors.append('src/%s includes "%s": src/%s is not in the core library '
                              '(cmake/core-library.txt)' % (rel, header, target))
    return errors


def included_edges(src):
    """Yields (folder, target, file) for each include of another src folder."""
    folders = {d for d in os.listdir(src) if os.path.isdir(os.path.join(src, d))}
    for root, _, files in os.walk(src):
        rel = os.path.relpath(root, src)
        folder = rel.split(os.sep)[0]
        for name in sorted(files):
            if not name.endswith(SOURCES):
                continue
            path = os.path.join(root, name)
            with open(path, encoding='utf-8', errors='replace') as f:
                text = f.read()
            for header in INCLUDE.findall(text):
                first = header.split('/', 1)[0]
                if '/' not in header or first not in folders or first == folder:
                    continue
                # Only headers that are there: a folder of the same name
                # elsewhere on the include path (kelmora-common's hint/) is
                # not a folder of src/.
                if not os.path.exists(os.path.join(src, header)):
                    continue
                yield folder, header, os.path.relpath(path, os.path.dirname(src))


def main():
    root = sys.argv[1] if len(sys.argv) > 1 else os.path.join(os.path.dirname(__file__), '..')
    src = os.path.join(root, 'src')
    edges, errors = read_edges(os.path.join(root, 'cmake', 'feature-edges.txt'))

    for folder in sorted(d for d in os.listdir(src) if os.path.isdir(os.path.join(src, d))):
        if folder not in edges:
            errors.append('src/%s/ has no line in cmake/feature-edges.txt' % folder)
    for folder in sorted(edges):
        if folder != '.' and not os.path.isdir(os.path.join(src, folder)):
            errors.append('cmake/feature-edges.txt names src/%s/, which does not exist' % folder)

    for folder in sorted(edges):
        if folder not in WIRING and any(t == 'window' or t.startswith('window/') for t in edges[folder]):
            errors.append('cmake/feature-edges.txt lets src/%s/ include window/' % folder)

    for cycle in declared_cycles(edges):
        errors.append('cmake/feature-edges.txt declares a circle: %s' % ' -> '.join(cycle))

    core, core_list_errors = read_core_files(
        os.path.join(root, 'cmake', 'core-library.txt'), src)
    errors.extend(core_list_errors)
    errors.extend(core_errors(src, core))

    used = set()
    for folder, header, path in included_edges(src):
        target = header.split('/', 1)[0]
        allowed = edges.get(folder, set())
        if folder in WIRING:
            continue
        if '~' + target in allowed or '~' + header in allowed:
            print('warning: %s includes "%s", an edge being cut' % (path, header))
            used.add((folder, '~' + (target if '~' + target in allowed else header)))
        elif target == 'window':
            errors.append('%s includes "%s": features do not reach into the window' % (path, header))
        elif target in allowed:
            used.add((folder, target))
        elif header in allowed:
            used.add((folder, header))
        else:
            errors.append('%s includes "%s": src/%s/ does not declare %s' % (path, header, folder, target))

    for folder in sorted(edges):
        if folder in WIRING:
            continue
        for target in sorted(edges[folder]):
            if (folder, target) not in used:
                print('note: %s declares %s, which none of its files includes' % (folder, target))

    for error in errors:
        print('error: ' + error)
    if errors:
        print('%d error(s); the allowed edges are in cmake/feature-edges.txt' % len(errors))
        return 1
    print('feature edges: ok')
    return 0


if __name__ == '__main__':
    sys.exit(main())
