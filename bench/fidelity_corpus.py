"""Gathers the Markdown corpus that bench/fidelity runs over.

    python3 fidelity_corpus.py OUT_DIR [--repo REPO]

Three sources, each in its own folder under OUT_DIR:

- generated/: documents made here, several per construct class that a
  rendered editor tends to rewrite (list markers and delimiters, reference
  links, escapes-to-be, fences and their info strings, breaks, setext
  headings, tables, hard breaks, inline HTML with entities, display math,
  pictures, empty items, line ends, a byte-order mark, tabs, front matter,
  Russian text and more), each around plain paragraphs that can be edited,
  and mixed documents that combine several classes at random;
- debian/: the Markdown files Debian packages installed under /usr/share/doc
  (gzipped ones unpacked);
- node_modules/: the READMEs of the page's packages.

Identical texts are kept once. The output is deterministic for one machine.
A MANIFEST file lists every file with its source and class. Nothing here is
committed: the third-party texts stay on the machine that has them.
"""

import argparse
import gzip
import hashlib
import os
import random
import shutil
import sys

SEED = 15

ENGLISH = (
    "the plan for this week starts with a short review of what we learned and then moves on to "
    "the harder questions about the design of the storage layer and how it keeps old notes "
    "readable for years while new tools come and go around it every reader should be able to "
    "follow the argument without the pictures but they help a lot when the numbers get large "
    "we measured the time it takes to open a folder with many files and found that most of it "
    "goes into reading names rather than contents which surprised everyone on the team"
).split()

RUSSIAN = (
    "план на эту неделю начинается с короткого обзора того что мы узнали а затем переходит к "
    "более трудным вопросам об устройстве хранилища и о том как оно сохраняет старые заметки "
    "читаемыми многие годы пока новые программы приходят и уходят каждый читатель должен "
    "понимать рассуждение без картинок но они очень помогают когда числа становятся большими"
).split()


class Doc:
    """Blocks joined by blank lines; line ends, BOM and final line feed applied at the end."""

    def __init__(self, rng, russian=False):
        self.rng = rng
        self.russian = russian
        self.blocks = []

    def words(self, n):
        pool = RUSSIAN if self.russian else ENGLISH
        start = self.rng.randrange(len(pool))
        return " ".join(pool[(start + i) % len(pool)] for i in range(n))

    def sentence(self, n=None):
        text = self.words(n or self.rng.randint(6, 14))
        return text[0].upper() + text[1:] + "."

    def para(self, sentences=None, wrap=False):
        parts = [self.sentence() for _ in range(sentences or self.rng.randint(1, 3))]
        return "\n".join(parts) if wrap else " ".join(parts)

    def add(self, *blocks):
        self.blocks.extend(blocks)
        return self

    def prose(self, n=1):
        for _ in range(n):
            self.blocks.append(self.para(wrap=self.rng.random() < 0.3))
        return self

    def text(self, separator="\n\n"):
        return separator.join(self.blocks) + "\n"


def finish(text, crlf=False, bom=False, final_lf=True):
    if not final_lf:
        text = text.rstrip("\n")
    if crlf:
        text = text.replace("\n", "\r\n")
    data = text.encode("utf-8")
    return (b"\xef\xbb\xbf" + data) if bom else data


# ---- construct classes: each returns the blocks that show the construct ----


def c_bullets(d):
    marker = d.rng.choice("-*+")
    items = [f"{marker} {d.words(d.rng.randint(2, 6))}" for _ in range(d.rng.randint(2, 5))]
    if d.rng.random() < 0.5:
        items.insert(1, f"    {marker} {d.words(3)}" if marker != "*" else f"  {marker} {d.words(3)}")
    return ["\n".join(items)]


def c_ordered(d):
    delim = d.rng.choice([")", ".", ")"])
    start = d.rng.choice([1, 1, 3, 4, 10])
    items = [f"{start + i}{delim} {d.words(d.rng.randint(2, 6))}" for i in range(d.rng.randint(2, 4))]
    if d.rng.random() < 0.4:
        items = [f"1{delim} {d.words(3)}" for _ in items]
    return ["\n".join(items)]


def c_list_continuation(d):
    marker = d.rng.choice(["-", "*", "1."])
    pad = " " * (len(marker) + 1 + d.rng.choice([0, 1, 2]))
    return [
        f"{marker} {d.words(5)}\n\n{pad}{d.sentence()}\n{pad}{d.sentence()}\n\n"
        f"{marker} {d.words(4)}\n{pad}lazy {d.words(3)}"
    ]


def c_reference_links(d):
    n = d.rng.randint(1, 3)
    body = " ".join(f"See [{d.words(2)}][{i}] and [the {d.words(1)}][ref-{i}]." for i in range(1, n + 1))
    shortcut = d.rng.random() < 0.5
    if shortcut:
        body += f" Also [Shortcut {n}] and [collapsed][]."
    defs = [f"[{i}]: https://example.org/{d.words(1)}/{i}" for i in range(1, n + 1)]
    defs += [f'[ref-{i}]: <https://example.org/ref {i}> "Title {i}"' for i in range(1, n + 1)]
    if shortcut:
        defs += [f"[shortcut {n}]: https://example.org/s", "[collapsed]: https://example.org/c"]
    return [d.sentence() + " " + body, "\n".join(defs)]


def c_toc(d):
    return ["[TOC]", d.sentence() + " [[_TOC_]] stays put."]


def c_dollars(d):
    return [f"The ticket costs $5 and the dinner ${d.rng.randint(10, 99)}, so bring ${d.rng.randint(100, 500)} in total."]


def c_fences(d):
    info = d.rng.choice(["js run", 'smart header="Example"', "{.python .input}", "python", "", "sh title=run.sh", "text  "])
    char = d.rng.choice(["```", "~~~", "````", "~~~~"])
    inner = "```\nnested fence\n```" if char.startswith("`") and len(char) == 4 else "print('hello')\nx = 1"
    return [f"{char}{info}\n{inner}\n{char}"]


def c_indented_code(d):
    return ["    indented code line one\n    indented code line two\n\n    after a blank line"]


def c_breaks(d):
    return [d.rng.choice(["---", "***", "___", "* * *", "- - -", "_____"])]


def c_setext(d):
    title = d.words(3).title()
    under = d.rng.choice(["=", "-"]) * d.rng.choice([3, len(title), len(title) + 4])
    return [f"{title}\n{under}"]


def c_atx_closed(d):
    return [f"## {d.words(2).title()} ##", f"###   {d.words(2)}   ###"]


def c_tables(d):
    padded = d.rng.random() < 0.5
    rows = [["Name", "Count", "Note"], [d.words(1), "12", d.words(2)], [d.words(2), "7", d.words(1)]]
    if padded:
        widths = [max(len(r[i]) for r in rows) for i in range(3)]
        fmt = lambda r: "| " + " | ".join(c.ljust(w) for c, w in zip(r, widths)) + " |"
        sep = "| " + " | ".join(("-" * w) if i != 1 else ("-" * (w - 1) + ":") for i, w in enumerate(widths)) + " |"
    else:
        fmt = lambda r: "|" + "|".join(r) + "|"
        sep = "|---|--:|:-:|"
    lines = [fmt(rows[0]), sep] + [fmt(r) for r in rows[1:]]
    if d.rng.random() < 0.3:
        lines = [l.strip("|") for l in lines]
    return ["\n".join(lines)]


def c_hard_breaks(d):
    return [
        f"{d.sentence()}  \n{d.sentence()}\\\n{d.sentence()}",
        f"{d.sentence()}   \n{d.sentence()}",
    ]


def c_trailing_spaces(d):
    return [f"{d.sentence()} \n{d.sentence()}\t", f"- {d.words(3)} \n- {d.words(2)}  "]


def c_inline_html(d):
    return [
        f"Use <code>a &gt; b</code> and <kbd>Ctrl</kbd>+<kbd>S</kbd>; AT&amp;T&nbsp;rules &copy; 2026 &#x41;.",
        "<div align=\"center\">\n  <img src=\"logo.png\" alt=\"logo\" width=\"120\">\n</div>",
        "<!-- a comment the reader never sees -->",
    ]


def c_lt_in_text(d):
    return [f"When a < b and x<y, 3 <= 4, the arrow -> and <not a tag and a\\*b\\* and 2 * 3 * 4."]


def c_math(d):
    return [
        "$$\nE = mc^2\n$$",
        "$$\n\\begin{pmatrix} a & b \\\\ c & d \\end{pmatrix}\n$$",
        f"Inline $x^2 + y^2$ and {d.sentence()}",
        "$$ \\sum_{i=1}^n i = \\frac{n(n+1)}{2}\n$$\nright after the formula.",
    ]


def c_pictures(d):
    return [
        "![Векторы](img/vectors.png)",
        f'![{d.words(3)}](img/a.png "A title") and {d.sentence()}',
        "![](img/empty-alt.png)",
    ]


def c_empty_items(d):
    return ["1. first\n2.\n3. third", "- \n- second\n-"]


def c_task_lists(d):
    return [f"- [ ] {d.words(3)}\n- [x] {d.words(2)}\n- [X] {d.words(2)}"]


def c_tabs(d):
    return [f"-\t{d.words(2)}\n-\t{d.words(3)}", f"\tcode with a tab\n\tsecond line", f"{d.words(2)}\tafter a tab."]


def c_emphasis(d):
    return [
        "*foo **bar *baz* bim** bop*",
        f"_{d.words(2)}_ and __{d.words(2)}__ and *{d.words(1)}* and **{d.words(1)}** and ***{d.words(1)}***.",
    ]


def c_links(d):
    return [
        f"Empty [](https://example.org/empty) and [a link](https://example.org \"t\") <https://example.org/auto> "
        f"and www.example.org and mail me@example.org and [**bold** link](/x).",
        "[]()",
    ]


def c_footnotes(d):
    return [f"{d.sentence()}[^1] {d.sentence()}[^note]", "[^1]: A footnote.", "[^note]:\n        code in a footnote\n\n    more text"]


def c_blockquote(d):
    return [f"> {d.sentence()}\nlazy continuation {d.words(2)}\n>\n> > nested {d.words(2)}"]


def c_strike(d):
    return [f"~~{d.words(2)}~~ and ~{d.words(1)}~ here."]


def c_blank_runs(d):
    return [d.para() + "\n\n\n", d.para()]


def c_escapes(d):
    return [r"Literal \* star, \_ underscore, \# hash, \[bracket\], \\ backslash and 1\. not a list."]


CLASSES = {
    "bullets": c_bullets,
    "ordered": c_ordered,
    "list-continuation": c_list_continuation,
    "reference-links": c_reference_links,
    "toc": c_toc,
    "dollars": c_dollars,
    "fences": c_fences,
    "indented-code": c_indented_code,
    "breaks": c_breaks,
    "setext": c_setext,
    "atx-closed": c_atx_closed,
    "tables": c_tables,
    "hard-breaks": c_hard_breaks,
    "trailing-spaces": c_trailing_spaces,
    "inline-html": c_inline_html,
    "lt-in-text": c_lt_in_text,
    "math": c_math,
    "pictures": c_pictures,
    "empty-items": c_empty_items,
    "task-lists": c_task_lists,
    "tabs": c_tabs,
    "emphasis": c_emphasis,
    "links": c_links,
    "footnotes": c_footnotes,
    "blockquote": c_blockquote,
    "strike": c_strike,
    "blank-runs": c_blank_runs,
    "escapes": c_escapes,
}

FRONT_MATTER = "---\ntitle: Notes\ntags: [a, b]\n---\n"
YAML_DOTS = "---\ntitle: Book\nversion: 0.31\n...\n"


def document(rng, construct, russian=False):
    """Prose, the construct, the middle paragraph, the construct again, prose."""
    d = Doc(rng, russian)
    d.add(f"# {d.words(3).title()}").prose(rng.randint(1, 2))
    d.add(*construct(d))
    d.prose(1)
    d.add(*construct(d))
    d.prose(rng.randint(1, 2))
    return d


def generated(rng):
    out = []
    for name, construct in CLASSES.items():
        for v in range(4):
            russian = v == 3
            out.append((f"{name}-{v + 1}", finish(document(rng, construct, russian).text())))
    # The file-level classes, each over several constructs.
    shapes = [
        ("crlf", dict(crlf=True)),
        ("no-final-lf", dict(final_lf=False)),
        ("bom", dict(bom=True)),
        ("crlf-bom-no-final-lf", dict(crlf=True, bom=True, final_lf=False)),
    ]
    names = list(CLASSES)
    for label, shape in shapes:
        for v in range(6):
            construct = CLASSES[names[rng.randrange(len(names))]]
            out.append((f"{label}-{v + 1}", finish(document(rng, construct, v % 3 == 2).text(), **shape)))
    for v in range(6):
        body = document(rng, CLASSES[rng.choice(names)]).text()
        out.append((f"front-matter-{v + 1}", finish(FRONT_MATTER + ("" if v % 2 else "\n") + body)))
    for v in range(4):
        body = document(rng, CLASSES[rng.choice(names)]).text()
        out.append((f"yaml-dots-{v + 1}", finish(YAML_DOTS + "\n" + body + "\n---\n\n" + Doc(rng).para() + "\n")))
    for v in range(4):
        d = document(rng, CLASSES[rng.choice(names)])
        out.append((f"late-rule-{v + 1}", finish("---\n" + d.text() + "\n---\n\n" + d.para() + "\n")))
    for v in range(6):
        out.append((f"russian-{v + 1}", finish(Doc(rng, True).add("Заголовок\n=========").prose(5).text())))
    # Mixed documents: several classes in one file, any line ends.
    for v in range(40):
        d = Doc(rng, rng.random() < 0.25)
        d.add(f"# {d.words(2).title()}").prose(1)
        for name in rng.sample(names, rng.randint(3, 7)):
            d.add(*CLASSES[name](d))
            d.prose(1)
        shape = dict(crlf=rng.random() < 0.15, bom=rng.random() < 0.05, final_lf=rng.random() > 0.1)
        out.append((f"mixed-{v + 1:02d}", finish(d.text(), **shape)))
    return out


def debian_docs():
    found = []
    for base, dirs, files in os.walk("/usr/share/doc"):
        dirs.sort()
        for f in sorted(files):
            low = f.lower()
            if not any(low.endswith(s) for s in (".md", ".markdown", ".md.gz", ".markdown.gz")):
                continue
            p = os.path.join(base, f)
            try:
                with open(p, "rb") as fh:
                    data = fh.read()
                if low.endswith(".gz"):
                    data = gzip.decompress(data)
            except (OSError, EOFError, gzip.BadGzipFile):
                continue
            rel = os.path.relpath(p, "/usr/share/doc")
            found.append((rel.removesuffix(".gz"), data))
    return found


def module_readmes(repo):
    root = os.path.join(repo, "page", "node_modules")
    found = []
    for base, dirs, files in os.walk(root):
        dirs.sort()
        for f in sorted(files):
            if f.lower() in ("readme.md", "readme.markdown"):
                p = os.path.join(base, f)
                with open(p, "rb") as fh:
                    found.append((os.path.relpath(p, root), fh.read()))
    return found


def flat(rel):
    return rel.replace(os.sep, "--")


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n")[0])
    parser.add_argument("out")
    parser.add_argument("--repo", default=os.path.dirname(os.path.dirname(os.path.abspath(__file__))))
    args = parser.parse_args()
    if os.path.exists(args.out):
        shutil.rmtree(args.out)
    seen = set()
    manifest = []

    def put(folder, name, data, source):
        digest = hashlib.sha256(data).hexdigest()
        if digest in seen or not data.strip():
            return
        try:
            data.decode("utf-8")
        except UnicodeDecodeError:
            return
        seen.add(digest)
        if not name.lower().endswith((".md", ".markdown")):
            name += ".md"
        path = os.path.join(args.out, folder, name)
        os.makedirs(os.path.dirname(path), exist_ok=True)
        with open(path, "wb") as fh:
            fh.write(data)
        manifest.append(f"{folder}/{name}\t{source}\t{len(data)}")

    rng = random.Random(SEED)
    for name, data in generated(rng):
        put("generated", name, data, "class " + name.rsplit("-", 1)[0])
    for rel, data in debian_docs():
        put("debian", flat(rel), data, "/usr/share/doc/" + rel)
    for rel, data in module_readmes(args.repo):
        put("node_modules", flat(rel), data, "page/node_modules/" + rel)
    with open(os.path.join(args.out, "MANIFEST"), "w") as fh:
        fh.write("\n".join(manifest) + "\n")
    counts = {}
    for line in manifest:
        counts[line.split("/", 1)[0]] = counts.get(line.split("/", 1)[0], 0) + 1
    print(f"{len(manifest)} files in {args.out}: " + ", ".join(f"{k} {v}" for k, v in counts.items()))


if __name__ == "__main__":
    sys.exit(main())
