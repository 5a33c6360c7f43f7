"""Turns lists of translations (lines "context<TAB>source<TAB>translation", '#' comments) into
one Qt Linguist catalogue source: list_to_ts.py <output.ts> <list>..."""
import sys
from xml.sax.saxutils import escape


def main(output, lists):
    contexts = {}
    for path in lists:
        with open(path, encoding="utf-8") as handle:
            for number, line in enumerate(handle, 1):
                line = line.rstrip("\n")
                if not line.strip() or line.startswith("#"):
                    continue
                fields = line.split("\t")
                if len(fields) != 3:
                    sys.exit(f"{path}:{number}: expected context, source and translation separated by tabs")
                context, source, translation = (field.replace("\\n", "\n") for field in fields)
                contexts.setdefault(context, []).append((source, translation))
    parts = ['<?xml version="1.0" encoding="utf-8"?>\n<!DOCTYPE TS>\n<TS version="2.1" language="de_DE">\n']
    for context, messages in contexts.items():
        parts.append(f"<context>\n    <name>{escape(context)}</name>\n")
        for source, translation in messages:
            parts.append(f"    <message>\n        <source>{escape(source)}</source>\n"
                         f"        <translation>{escape(translation)}</translation>\n    </message>\n")
        parts.append("</context>\n")
    parts.append("</TS>\n")
    with open(output, "w", encoding="utf-8") as handle:
        handle.write("".join(parts))


if __name__ == "__main__":
    main(sys.argv[1], sys.argv[2:])
