"""Where a web module's code bytes go: reads a module linked with --profiling-funcs (its name section), prints
the largest functions and the code's share per source folder of the game, per library and per kind of code.

Usage: python3 scripts/lib/wasm_size_profile.py MODULE.wasm [TOP] [--brotli]

A function is charged to the first class or namespace in its demangled name that names a header of the game
(src/<folder>/<Class>.h, frontends/web/<Class>.h: one class per header), so a lambda's manager and invoker are
charged to the function the lambda was written in. What names no header of the game is charged to a library:
nlohmann (json), std (libc++), or other (libc, the allocator, the runtime). The link inlines a function called
once into its caller, so a caller's size can hold a whole chain of them.

With --brotli, each folder's share of the brotli-compressed module is also printed: its functions' bodies are
blanked and the module, without its names, compressed again (brotli -q 11, as the site does). Code that repeats
other code (a template's copies, say) compresses to little, so raw bytes overstate what removing it saves.
"""
import collections
import os
import re
import subprocess
import sys


def read_leb(data, pos):
    result = shift = 0
    while True:
        byte = data[pos]
        pos += 1
        result |= (byte & 0x7F) << shift
        shift += 7
        if not byte & 0x80:
            return result, pos


def read_name(data, pos):
    length, pos = read_leb(data, pos)
    return data[pos:pos + length].decode('utf-8', 'replace'), pos + length


def sections(data):
    if data[:4] != b'\0asm':
        sys.exit('not a WebAssembly module')
    pos = 8
    while pos < len(data):
        kind = data[pos]
        size, body = read_leb(data, pos + 1)
        yield kind, data[body:body + size], body, pos
        pos = body + size


def function_sizes(data):
    """(index -> body bytes, index -> name, index -> (offset, bytes) of the body in `data`)."""
    imported = 0
    bodies = []
    places = []
    names = {}
    for kind, body, start, _ in sections(data):
        if kind == 2:  # imports: functions among them come first in the index space
            count, pos = read_leb(body, 0)
            for _ in range(count):
                _, pos = read_name(body, pos)
                _, pos = read_name(body, pos)
                desc = body[pos]
                pos += 1
                if desc == 0:
                    _, pos = read_leb(body, pos)
                    imported += 1
                elif desc == 1:
                    pos += 1
                    flags, pos = read_leb(body, pos)
                    _, pos = read_leb(body, pos)
                    if flags & 1:
                        _, pos = read_leb(body, pos)
                elif desc == 2:
                    flags, pos = read_leb(body, pos)
                    _, pos = read_leb(body, pos)
                    if flags & 1:
                        _, pos = read_leb(body, pos)
                elif desc == 3:
                    pos += 2
                else:  # tags
                    pos += 1
                    _, pos = read_leb(body, pos)
        elif kind == 10:
            count, pos = read_leb(body, 0)
            for _ in range(count):
                size, begin = read_leb(body, pos)
                bodies.append(size + (begin - pos))
                places.append((start + pos, size + (begin - pos)))
                pos = begin + size
        elif kind == 0:
            name, pos = read_name(body, 0)
            if name != 'name':
                continue
            while pos < len(body):
                sub = body[pos]
                size, start = read_leb(body, pos + 1)
                if sub == 1:
                    count, p = read_leb(body, start)
                    for _ in range(count):
                        index, p = read_leb(body, p)
                        names[index], p = read_name(body, p)
                pos = start + size
    sizes = {imported + i: size for i, size in enumerate(bodies)}
    where = {imported + i: place for i, place in enumerate(places)}
    return sizes, names, where


def demangle(names):
    ordered = list(names)
    try:
        out = subprocess.run(['c++filt'], input='\n'.join(names[i] for i in ordered), capture_output=True,
                             text=True, check=True).stdout.split('\n')
    except (OSError, subprocess.CalledProcessError):
        return names
    return {index: out[n] if n < len(out) and out[n] else names[index] for n, index in enumerate(ordered)}


def game_classes(root):
    """Class name -> folder, from the headers of the game and of the page."""
    owners = {}
    for folder in ('src', 'frontends'):
        for base, _, files in os.walk(os.path.join(root, folder)):
            for file in files:
                if file.endswith('.h'):
                    owners.setdefault(file[:-2], os.path.relpath(base, root))
    return owners


NAMESPACE_FOLDERS = {'scenes': 'src/app/scenes', 'web': 'frontends/web', 'online': 'src/online', 'art': 'src/art',
                     'snapshot': 'src/snapshot', 'replay': 'src/replay', 'text': 'src/text', 'engine': 'src/engine',
                     'platform': 'src/platform', 'memory': 'src/platform/memory', 'cli': 'src/cli'}


def subject_of(name):
    """The function a name is about: a std::function's wrapper is about the lambda it holds."""
    for wrapper in ('__function::__func<', '__function::__alloc_func<', '__function::__default_alloc_func<'):
        if wrapper in name:
            name = name[name.index(wrapper) + len(wrapper):]
            break
    name = name.replace('(anonymous namespace)', 'anon')
    for prefix in ('void ', 'char const* ', 'bool '):  # template functions' names start with their type
        if name.startswith(prefix):
            name = name[len(prefix):]
    return name.split('(', 1)[0]


def owner_of(name, owners):
    subject = subject_of(name)
    if subject.startswith('nlohmann::'):
        return '(nlohmann json)'
    if subject.startswith('std::'):
        return '(libc++)'
    if 'pondle_web' in subject or 'OnAnimationFrame' in subject:
        return 'frontends/web'
    found = None
    for word in re.findall(r'[A-Za-z_][A-Za-z0-9_]*', subject.split('<', 1)[0]):
        if word in owners:
            found = owners[word]
        elif word in NAMESPACE_FOLDERS and found is None:
            found = NAMESPACE_FOLDERS[word]
    if found:
        return found
    if 'pondle' in subject:
        return '(the game, not placed)'
    if 'nlohmann' in name:
        return '(nlohmann json)'
    return '(libc and runtime)'


def kind_of(name):
    if '__function::__func' in name or '__function::__base' in name or '__function::__alloc_func' in name:
        return 'std::function managers and invokers'
    if 'nlohmann' in name:
        return 'nlohmann::json'
    if '::$_' in name or '{lambda' in name or "'lambda" in name:
        return 'lambda bodies'
    return 'other'


def without_names(data):
    """The module without its custom sections (names), as the site ships it."""
    out = bytearray(data[:8])
    for kind, body, start, header in sections(data):
        if kind != 0:
            out += data[header:start + len(body)]
    return bytes(out)


def brotli_size(data):
    return len(subprocess.run(['brotli', '-q', '11', '-c'], input=data, capture_output=True, check=True).stdout)


def main():
    args = [a for a in sys.argv[1:] if a != '--brotli']
    if not args:
        sys.exit(__doc__.strip())
    module = args[0]
    top = int(args[1]) if len(args) > 1 else 40
    root = os.path.join(os.path.dirname(os.path.abspath(__file__)), '..', '..')
    data = open(module, 'rb').read()
    sizes, names, where = function_sizes(data)
    if not names:
        sys.exit(f'{module}: no function names (link it with --profiling-funcs)')
    readable = demangle({index: names.get(index, f'function {index}') for index in sizes})
    total = sum(sizes.values())
    owners = game_classes(root)
    print(f'{module}: {len(data):,} B, code {total:,} B in {len(sizes):,} functions')
    if top:
        print(f'\nThe {top} largest functions (bytes of code):')
    for index in sorted(sizes, key=sizes.get, reverse=True)[:top]:
        print(f'{sizes[index]:>9,}  {readable[index][:160]}')
    for title, key in (('per source folder or library', lambda n: owner_of(n, owners)),
                       ('per kind of code', kind_of)):
        shares = collections.Counter()
        members = collections.defaultdict(list)
        for index, size in sizes.items():
            shares[key(readable[index])] += size
            members[key(readable[index])].append(index)
        compressed = {}
        if '--brotli' in sys.argv:
            base = brotli_size(without_names(data))
            for group, indexes in members.items():
                blanked = bytearray(data)
                for index in indexes:
                    offset, size = where[index]
                    blanked[offset:offset + size] = bytes(size)
                compressed[group] = base - brotli_size(without_names(bytes(blanked)))
            title += f' (the module without names: {base:,} B brotli)'
        print(f'\nCode {title}:')
        for group, size in shares.most_common():
            extra = f'  {compressed[group]:>8,} B brotli' if compressed else ''
            print(f'{size:>9,}  {100 * size / total:5.1f} %  {len(members[group]):>5,} functions{extra}  {group}')


if __name__ == '__main__':
    main()
