#!/usr/bin/env python3
"""Copies the sources (the working tree, without its build trees and git
data) into two folders of unlike names and depths, builds build/bootimage
and every module in each with the default preset, and compares: each product
must be the same in both and carry neither folder's path."""
import argparse
import os
import re
import shutil
import subprocess
import sys
import tempfile


def copy_sources(source_dir, to):
    def leave_out(folder, names):
        if not os.path.samefile(folder, source_dir):
            return []
        return [n for n in names if n == ".git" or os.path.exists(os.path.join(folder, n, "CMakeCache.txt"))]
    shutil.copytree(source_dir, to, symlinks=True, ignore=leave_out)


def build(args, tree):
    """Builds the image and every module in tree; returns the products'
    paths within the build folder."""
    def run(*command):
        subprocess.run(command, cwd=tree, check=True, stdout=subprocess.DEVNULL)
    run(args.cmake, "--preset", "default")
    listing = subprocess.run([args.ninja, "-C", "build", "-t", "targets", "all"], cwd=tree, check=True,
                             stdout=subprocess.PIPE, text=True).stdout
    modules = re.findall(r"^(\w+)_module: phony$", listing, re.MULTILINE)
    run(args.cmake, "--build", "--preset", "default", "-j4", "--target", "bootimage",
        *(name + "_module" for name in modules))
    return ["bootimage"] + ["modules/%s.ko" % name for name in sorted(modules)]


def main():
    parser = argparse.ArgumentParser()
    for option in ["--source-dir", "--cmake", "--ninja"]:
        parser.add_argument(option, required=True)
    args = parser.parse_args()
    failures = []
    with tempfile.TemporaryDirectory(prefix="products-") as scratch:
        trees = [os.path.join(scratch, "a", "src"), os.path.join(scratch, "b", "other", "src")]
        products = []
        for tree in trees:
            copy_sources(args.source_dir, tree)
            products.append(build(args, tree))
        if products[0] != products[1] or len(products[0]) < 2:
            failures.append("products differ or no module: %r, %r" % tuple(products))
        for product in products[0]:
            data = []
            for tree in trees:
                with open(os.path.join(tree, "build", product), "rb") as f:
                    data.append(f.read())
                if tree.encode() in data[-1]:
                    failures.append("%s carries the path of its tree %s" % (product, tree))
            if data[0] != data[1]:
                failures.append("%s differs between the two trees" % product)
    for f in failures:
        print("FAIL:", f)
    print("%d products, %d failed" % (len(products[0]), len(failures)))
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
