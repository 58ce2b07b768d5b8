#!/usr/bin/env python3
"""Checks the text sources of the shipped word file and dictionaries.

Usage: check_sources.py [DATA_DIR]   (default: the folder of this script)

Reads data/demo.tsv and every data/dictionaries/NAME/*.tsv, prints one line per
problem (file:line: message) and a count of entries per source, and exits with 1
when any problem was found. The format is described in data/README.md.
"""

import re
import sys
import unicodedata
from pathlib import Path

MAX_WORD_BYTES = 240          # the "Word" field is STRING(240)
LATIN = re.compile(r"[A-Za-zÀ-ÿŒœŸ]")
CYRILLIC = re.compile(r"[\u0400-\u04FF]")
WORD_TOKEN = re.compile(r"[^\W\d_]+")
MARKERS = "*_"

# Characters a transcription may use, per dictionary (the demo word file is English).
TRANSCRIPTION = {
    "eng-bul-eng": set(" ,abdefghijklmnprstuvwzæðŋɑɒɔəɜɪʃʊʌʒˈˌːθ"),
    "fra-bul-fra": set(" ,abdefgijklmnopstuvwyzøœɑɔəɛɥɲʁʃʒ\u0303"),
}
TRANSCRIPTION["demo"] = TRANSCRIPTION["eng-bul-eng"]

# Letters a headword may be made of, per dictionary (besides blank, hyphen, apostrophe, dot).
HEADWORD_LETTERS = {
    "eng-bul-eng": re.compile(r"^[a-z\u0430-\u044f\u0450\u045d' .\-]+$"),
    "fra-bul-fra": re.compile(r"^[a-zàâæçéèêëîïôœùûüÿ\u0430-\u044f\u0450\u045d' .\-]+$"),
}


def stored_length(text):
    """Bytes the text takes in an 8-bit field: Windows-1251 when it fits, else UTF-8."""
    try:
        return len(text.encode("cp1251"))
    except UnicodeEncodeError:
        return len(text.encode("utf-8"))


def is_letter(ch):
    return unicodedata.category(ch).startswith("L")


class Checker:
    def __init__(self):
        self.problems = 0

    def report(self, where, message):
        self.problems += 1
        print(f"{where}: {message}")

    def read_lines(self, path):
        """Yields (line number, text) of a source file after checking its encoding and line ends."""
        raw = path.read_bytes()
        if raw.startswith(b"\xef\xbb\xbf"):
            self.report(path, "byte-order mark at the start")
            raw = raw[3:]
        try:
            text = raw.decode("utf-8")
        except UnicodeDecodeError as error:
            self.report(path, f"not valid UTF-8 ({error})")
            return
        if "\r" in text:
            self.report(path, "carriage return found; lines must end with LF only")
        if text and not text.endswith("\n"):
            self.report(path, "last line has no line end")
        for number, line in enumerate(text.split("\n")[:-1] if text else [], start=1):
            yield number, line

    def check_transcriptions(self, where, translation, allowed):
        """Every transcription uses only the phonetic symbols of its language."""
        if allowed is None:
            return
        for inside in re.findall(r"\[([^\]]*)\]", translation):
            stray = sorted(set(inside) - allowed)
            if stray:
                self.report(where, f"transcription [{inside}] holds {''.join(stray)!r}")

    def check_markup(self, where, translation):
        """Transcription brackets and the bold/italic markers of one translation."""
        depth = 0
        for ch in translation:
            if ch == "[":
                depth += 1
                if depth > 1:
                    self.report(where, "nested '['")
                    return
            elif ch == "]":
                depth -= 1
                if depth < 0:
                    self.report(where, "']' without '['")
                    return
        if depth:
            self.report(where, "'[' without ']'")
            return
        outside = re.sub(r"\[[^\]]*\]", "", translation)
        for inside in re.findall(r"\[([^\]]*)\]", translation):
            if any(m in inside for m in MARKERS) or not inside.strip():
                self.report(where, f"transcription [{inside}] is empty or holds a marker")
        for marker in MARKERS:
            pattern = re.escape(marker) + r"([^" + re.escape(MARKERS) + r"]+)" + re.escape(marker)
            rest = re.sub(pattern, "", outside)
            if marker in rest:
                self.report(where, f"unpaired or nested '{marker}'")
            for span in re.findall(pattern, outside):
                if span != span.strip():
                    self.report(where, f"blank inside '{marker}{span}{marker}'")
        for token in WORD_TOKEN.findall(outside):
            if LATIN.search(token) and CYRILLIC.search(token):
                self.report(where, f"word mixes Latin and Cyrillic letters: {token}")

    def check_fields(self, where, line):
        """Returns (word, translation) of a well-formed line, else None."""
        fields = line.split("\t")
        if len(fields) != 2:
            self.report(where, f"{len(fields)} fields, expected 2")
            return None
        word, translation = fields
        for name, value in (("headword", word), ("translation", translation)):
            if not value:
                self.report(where, f"empty {name}")
                return None
            if value != value.strip() or "  " in value:
                self.report(where, f"{name} has surrounding or double blanks")
            if any(unicodedata.category(ch) == "Cc" for ch in value):
                self.report(where, f"{name} holds a control character")
        if stored_length(word) > MAX_WORD_BYTES:
            self.report(where, f"headword longer than {MAX_WORD_BYTES} bytes")
        self.check_markup(where, translation)
        return word, translation

    def check_demo(self, path):
        count = 0
        for number, line in self.read_lines(path):
            where = f"{path}:{number}"
            entry = self.check_fields(where, line)
            if entry is None:
                continue
            count += 1
            word, translation = entry
            if not translation.startswith("["):
                self.report(where, "translation does not start with a transcription")
            self.check_transcriptions(where, translation, TRANSCRIPTION["demo"])
            # The trainer masks every occurrence of the word; a piece of a longer word would be masked too.
            masked_part = translation.split("]", 1)[-1].lower()
            key = word.lower()
            start = masked_part.find(key)
            while start >= 0:
                if start > 0 and is_letter(masked_part[start - 1]):
                    self.report(where, f"'{word}' occurs inside a longer word and would be masked there")
                start = masked_part.find(key, start + 1)
        return count

    def check_dictionary(self, folder):
        letters = HEADWORD_LETTERS.get(folder.name)
        seen = {}
        for path in sorted(folder.glob("*.tsv")):
            for number, line in self.read_lines(path):
                where = f"{path}:{number}"
                entry = self.check_fields(where, line)
                if entry is None:
                    continue
                word, translation = entry
                if word != word.lower():
                    self.report(where, f"headword '{word}' is not in lower case")
                if letters is not None and not letters.match(word):
                    self.report(where, f"headword '{word}' holds letters foreign to this dictionary")
                if LATIN.search(word) and CYRILLIC.search(word):
                    self.report(where, f"headword '{word}' mixes Latin and Cyrillic letters")
                if LATIN.search(word) and not translation.startswith("["):
                    self.report(where, "foreign headword without a transcription first")
                self.check_transcriptions(where, translation, TRANSCRIPTION.get(folder.name))
                if word in seen:
                    self.report(where, f"duplicate headword '{word}' (first at {seen[word]})")
                else:
                    seen[word] = where
        return len(seen)

    def run(self, data):
        counts = []
        demo = data / "demo.tsv"
        if demo.exists():
            counts.append(("demo", self.check_demo(demo)))
        else:
            self.report(demo, "missing")
        dictionaries = data / "dictionaries"
        for folder in sorted(p for p in dictionaries.iterdir() if p.is_dir()):
            counts.append((folder.name, self.check_dictionary(folder)))
        for name, count in counts:
            print(f"{name}: {count} entries")
        print(f"{self.problems} problems")
        return 1 if self.problems else 0


def main():
    data = Path(sys.argv[1]) if len(sys.argv) > 1 else Path(__file__).resolve().parent
    return Checker().run(data)


if __name__ == "__main__":
    sys.exit(main())
