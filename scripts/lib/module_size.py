"""The web module's sizes against its budget: prints the module's raw, gzip and brotli sizes (the site's
prepared copies) and fails when the brotli copy is larger than the budget file allows.

Usage: python3 scripts/lib/module_size.py SITE_DIR BUDGET_FILE
"""
import glob
import os
import sys


def read_budget(path):
    """The one number of the budget file; lines starting with '#' are its reasons."""
    numbers = [line.strip() for line in open(path, encoding='utf-8')
               if line.strip() and not line.lstrip().startswith('#')]
    if len(numbers) != 1 or not numbers[0].isdigit():
        sys.exit(f'{path}: holds one whole number of bytes (and # comments), not {numbers!r}')
    return int(numbers[0])


def main():
    if len(sys.argv) != 3:
        sys.exit(__doc__.strip())
    site, budget_file = sys.argv[1], sys.argv[2]
    modules = glob.glob(os.path.join(site, 'pondle.*.wasm'))
    if len(modules) != 1:
        sys.exit(f'{site}: expected one pondle.<digest>.wasm, found {len(modules)} (build the web preset first)')
    module = modules[0]
    sizes = {}
    for kind, suffix in (('raw', ''), ('gzip', '.gz'), ('brotli', '.br')):
        if not os.path.exists(module + suffix):
            sys.exit(f'{module}{suffix}: missing (the site build writes it)')
        sizes[kind] = os.path.getsize(module + suffix)
    budget = read_budget(budget_file)
    print(f'{os.path.basename(module)}: {sizes["raw"]:,} B raw, {sizes["gzip"]:,} B gzip, '
          f'{sizes["brotli"]:,} B brotli (budget {budget:,} B brotli)')
    if sizes['brotli'] > budget:
        sys.exit(f'the module is {sizes["brotli"] - budget:,} B over its brotli budget of {budget:,} B: '
                 f'cut it, or raise {budget_file} with the reason in the same commit')


if __name__ == '__main__':
    main()
