"""The notes tree the folder-search benchmark reads, once; later runs reuse it.

It is the listing benchmark's notes tree (listing_tree.py) with two planted
words, so that a full walk has a known number of hits: a Latin and a Cyrillic
word on 300 lines each of visible Markdown notes (in any letter case, one per
line), plus decoys in places every tool must skip (.git, .vault,
node_modules, .txt files). The copy shares the listing tree's files through
hard links; only the files that get a planted word are written anew.

    python3 search_tree.py OUT_DIR      prints the tree's root
"""

import os
import random
import shutil
import subprocess
import sys

sys.dont_write_bytecode = True
sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import listing_tree  # noqa: E402

VERSION = 2
LATIN_WORD = "kumquat"
CYRILLIC_WORD = "смородина"
HITS_EACH = 300
# A word of the notes' own vocabulary: thousands of lines hold it.
COMMON_WORD = "coffee"


def is_searched(rel_dir: str, name: str) -> bool:
    parts = [p for p in rel_dir.split(os.sep) if p and p != "."]
    if any(p.startswith(".") or p == "node_modules" for p in parts) or name.startswith("."):
        return False
    return name.lower().endswith((".md", ".markdown"))


def searched_files(root: str) -> list[str]:
    """Every file the search reads, sorted (for a reproducible choice)."""
    out = []
    for folder, dirs, files in os.walk(root):
        rel = os.path.relpath(folder, root)
        dirs[:] = [d for d in dirs if not d.startswith(".") and d != "node_modules"]
        out += [os.path.join(folder, f) for f in files if is_searched(rel, f)]
    return sorted(out)


def rewrite(path: str, text: str) -> None:
    """New contents under a new inode, so the listing tree's file stays as it is."""
    tmp = path + ".planting"
    with open(tmp, "w", encoding="utf-8") as f:
        f.write(text)
    os.replace(tmp, path)


def plant(root: str, rng: random.Random) -> None:
    files = searched_files(root)
    lines_of: dict[str, list[str]] = {}
    taken: set[tuple[str, int]] = set()
    for word in (LATIN_WORD, CYRILLIC_WORD):
        planted = 0
        while planted < HITS_EACH:
            path = rng.choice(files)
            lines = lines_of.setdefault(path, open(path, encoding="utf-8").read().split("\n"))
            n = rng.randrange(1, len(lines))
            if not lines[n].strip() or (path, n) in taken:
                continue
            taken.add((path, n))
            words = lines[n].split(" ")
            words.insert(rng.randrange(len(words) + 1), listing_tree.variant(word, rng))
            lines[n] = " ".join(words)
            planted += 1
    for path, lines in lines_of.items():
        rewrite(path, "\n".join(lines))

    # Decoys: places no tool may read.
    # (No hidden files here: the globs of ripgrep's and grep's command lines take
    # hidden files in, and the count check would differ.)
    decoys = [os.path.join(root, ".git", f"{LATIN_WORD}.md"), os.path.join(root, ".vault", f"{CYRILLIC_WORD}.md")]
    modules = [os.path.join(d, "node_modules") for d, dirs, _ in os.walk(root) if "node_modules" in dirs]
    decoys += [os.path.join(m, f"{CYRILLIC_WORD}-{LATIN_WORD}.md") for m in modules]
    decoys += [os.path.join(os.path.dirname(f), f"{LATIN_WORD}-{CYRILLIC_WORD}.txt") for f in files[::2000]]
    for path in decoys:
        with open(path + ".planting", "w", encoding="utf-8") as f:
            f.write(f"{LATIN_WORD} {CYRILLIC_WORD} {COMMON_WORD}\n" * 5)
        os.replace(path + ".planting", path)


def ensure(out: str) -> str:
    root = os.path.join(out, "search-tree")
    done = os.path.join(out, f"search-tree-v{VERSION}-on-listing-v{listing_tree.VERSION}.done")
    if os.path.exists(done):
        return root
    source, _flat = listing_tree.ensure(out)
    shutil.rmtree(root, ignore_errors=True)
    print("planting the search benchmark's words (once) ...", file=sys.stderr)
    subprocess.run(["cp", "-al", source, root], check=True)
    plant(root, random.Random(8))
    open(done, "w").close()
    return root


if __name__ == "__main__":
    print(ensure(os.path.abspath(sys.argv[1])))
