"""Builds the notes tree the listing benchmark walks, once; later runs reuse it.

The tree looks like a real notes folder: about 20,000 Markdown notes (.md and
some .markdown, about 5 KB each, Russian and English text) in 1,100 folders
down to depth 6, plain-text files beside them, a .git and a .vault folder,
hidden files, and node_modules folders full of .md files. Two words, one Latin
and one Cyrillic, each appear in about 800 visible names (in any letter case)
and also in hidden and node_modules names, which every tool must skip.

    python3 listing_tree.py OUT_DIR      prints the tree's root and the flat folder
"""

import os
import random
import shutil
import sys

VERSION = 1
LATIN_WORD = "quartz"
CYRILLIC_WORD = "журнал"

ENGLISH = (
    "meeting notes plan project draft review weekly summary ideas backlog design research "
    "reading list travel budget recipe garden health workout journal book film music "
    "release roadmap interview retro standup client invoice contract report analysis "
    "architecture database network server deploy incident postmortem onboarding handbook "
    "guide tutorial lecture course exam thesis paper chapter outline sketch todo inbox "
    "archive personal family home car finance taxes insurance school kids holiday "
    "birthday gift shopping groceries kitchen coffee tea morning evening night spring "
    "summer autumn winter january march june october notes log daily monthly yearly "
    "goals habits tracker reflection lessons learned questions answers faq api spec "
    "frontend backend mobile testing security privacy performance metrics dashboard"
).split()

RUSSIAN = (
    "заметки план проект черновик обзор неделя итоги идеи задачи дизайн исследование "
    "список чтение поездка бюджет рецепт сад здоровье тренировка дневник книга фильм "
    "музыка релиз встреча интервью ретро клиент счёт договор отчёт анализ архитектура "
    "база сеть сервер выкладка инцидент разбор адаптация справочник руководство урок "
    "лекция курс экзамен диплом статья глава набросок дела входящие архив личное семья "
    "дом машина финансы налоги страховка школа дети отпуск подарок покупки кухня кофе "
    "чай утро вечер ночь весна лето осень зима январь март июнь октябрь день месяц год "
    "цели привычки трекер размышления уроки вопросы ответы безопасность метрики"
).split()

DEPTH_COUNTS = {1: 12, 2: 70, 3: 250, 4: 380, 5: 258, 6: 130}  # 1,100 folders
NOTES = 20_000
TEXT_FILES = 1_500
NOTE_SIZE = 5_000


def variant(word: str, rng: random.Random) -> str:
    return rng.choice([word, word.capitalize(), word.upper()])


def words(rng: random.Random, count: int) -> list[str]:
    vocabulary = ENGLISH if rng.random() < 0.5 else RUSSIAN
    return [rng.choice(vocabulary) for _ in range(count)]


def note_name(rng: random.Random, token: str | None) -> str:
    parts = words(rng, rng.randint(1, 4))
    if rng.random() < 0.5:
        parts = [p.capitalize() if i == 0 else p for i, p in enumerate(parts)]
    if token:
        parts.insert(rng.randrange(len(parts) + 1), variant(token, rng))
    sep = rng.choice([" ", "-", "_"])
    name = sep.join(parts)
    if rng.random() < 0.25:
        name = f"{rng.randint(2015, 2026)}-{rng.randint(1, 12):02}-{rng.randint(1, 28):02} {name}"
    return name


def paragraph_pool(rng: random.Random) -> list[str]:
    pool = []
    for _ in range(300):
        sentences = []
        for _ in range(rng.randint(3, 7)):
            s = words(rng, rng.randint(6, 16))
            sentences.append(" ".join(s).capitalize() + ".")
        pool.append(" ".join(sentences))
    return pool


def note_text(rng: random.Random, title: str, pool: list[str]) -> bytes:
    out = [f"# {title}\n"]
    size = len(out[0].encode())
    target = int(NOTE_SIZE * rng.uniform(0.8, 1.2))
    while size < target:
        p = rng.choice(pool)
        if rng.random() < 0.15:
            p = "- " + p[:80] + "\n- " + p[80:160]
        out.append("\n" + p + "\n")
        size += len(out[-1].encode())
    return "".join(out).encode()


def unique(name: str, taken: set[str], ext: str = "") -> str:
    """The name with the extension, numbered when the folder has it already."""
    candidate, n = name + ext, 2
    while candidate.lower() in taken:
        candidate = f"{name} {n}{ext}"
        n += 1
    taken.add(candidate.lower())
    return candidate


def build_tree(root: str, rng: random.Random) -> None:
    pool = paragraph_pool(rng)
    names: dict[str, set[str]] = {root: set()}
    folders: dict[int, list[str]] = {0: [root]}
    for depth, count in DEPTH_COUNTS.items():
        folders[depth] = []
        for _ in range(count):
            parent = rng.choice(folders[depth - 1])
            token = None
            roll = rng.random()
            if roll < 0.015:
                token = LATIN_WORD
            elif roll < 0.03:
                token = CYRILLIC_WORD
            if token:
                name = note_name(rng, token)
            else:
                name = " ".join(words(rng, rng.randint(1, 2))).capitalize()
            name = unique(name, names[parent])
            path = os.path.join(parent, name)
            os.mkdir(path)
            names[path] = set()
            folders[depth].append(path)
    everywhere = [f for level in folders.values() for f in level]

    for _ in range(NOTES):
        folder = rng.choice(everywhere)
        roll = rng.random()
        token = LATIN_WORD if roll < 0.039 else CYRILLIC_WORD if roll < 0.078 else None
        title = note_name(rng, token)
        ext = ".markdown" if rng.random() < 0.1 else ".md"
        name = unique(title, names[folder], ext)
        with open(os.path.join(folder, name), "wb") as f:
            f.write(note_text(rng, title, pool))
    for _ in range(TEXT_FILES):
        folder = rng.choice(everywhere)
        name = unique(note_name(rng, None), names[folder], ".txt")
        with open(os.path.join(folder, name), "w", encoding="utf-8") as f:
            f.write(" ".join(words(rng, 40)) + "\n")

    # Hidden things: a repository, the editor's settings, stray hidden files.
    git = os.path.join(root, ".git")
    for i in range(64):
        obj = os.path.join(git, "objects", f"{i:02x}")
        os.makedirs(obj)
        for j in range(20):
            with open(os.path.join(obj, f"{rng.getrandbits(152):038x}"), "wb") as f:
                f.write(os.urandom(200))
    for name in ("HEAD", "config", "description", f"{LATIN_WORD}.md"):
        with open(os.path.join(git, name), "w") as f:
            f.write("ref: refs/heads/main\n")
    vault = os.path.join(root, ".vault", "plugins", f"{LATIN_WORD}-{CYRILLIC_WORD}")
    os.makedirs(vault)
    for name in ("app.json", "workspace.json", "README.md"):
        with open(os.path.join(vault, name), "w") as f:
            f.write("{}\n")
    for folder in rng.sample(everywhere, 150):
        hidden = rng.choice([".DS_Store", f".{LATIN_WORD}.md", f".{CYRILLIC_WORD}.md", ".draft.md"])
        with open(os.path.join(folder, hidden), "w") as f:
            f.write("hidden\n")

    # Tooling folders whose node_modules hold many .md files.
    for k, folder in enumerate(rng.sample(folders[2] + folders[3], 4)):
        modules = os.path.join(folder, "node_modules")
        for p in range(40):
            package = os.path.join(modules, f"{rng.choice(ENGLISH)}-{LATIN_WORD if p % 3 == 0 else 'lib'}-{k}-{p}")
            os.makedirs(os.path.join(package, "docs"))
            for name in ("README.md", "CHANGELOG.md", "LICENSE"):
                with open(os.path.join(package, name), "w") as f:
                    f.write(f"# {name}\n")
            with open(os.path.join(package, "docs", f"{CYRILLIC_WORD}-{p}.md"), "w") as f:
                f.write("docs\n")


def build_flat(folder: str, rng: random.Random) -> None:
    taken: set[str] = set()
    for i in range(10_000):
        name = unique(note_name(rng, None), taken, "" if i % 100 == 0 else ".md")
        path = os.path.join(folder, name)
        if i % 100 == 0:
            os.mkdir(path)
        else:
            open(path, "wb").close()


def ensure(out: str) -> tuple[str, str]:
    root = os.path.join(out, "notes-tree")
    flat = os.path.join(out, "flat-10000")
    done = os.path.join(out, f"listing-tree-v{VERSION}.done")
    if os.path.exists(done):
        return root, flat
    for path in (root, flat):
        shutil.rmtree(path, ignore_errors=True)
        os.makedirs(path)
    print("generating the benchmark tree (once) ...", file=sys.stderr)
    build_tree(root, random.Random(6))
    build_flat(flat, random.Random(7))
    open(done, "w").close()
    return root, flat


if __name__ == "__main__":
    r, f = ensure(os.path.abspath(sys.argv[1]))
    print(r)
    print(f)
