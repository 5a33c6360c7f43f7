#!/usr/bin/env python3
"""Refreshes the translation catalogues (src/client/qml/translations/project_<lang>.ts) from the
client's QML pages, scripts and C++ classes with lupdate. The German, Swedish and Norwegian
catalogues hold every text; the English one only the texts with plural forms, since the source
texts are English already. A text new in the sources joins each catalogue unfinished, a text gone
from them leaves it.

    update_translations.py [--lupdate PATH] [--output-dir DIR]

Without --output-dir the catalogues are refreshed where they are (`ninja update-translations`
runs this); with it, copies are refreshed there and the source tree is left alone."""

import argparse
import shutil
import subprocess
import sys
import tempfile
from pathlib import Path

ROOT = Path(__file__).resolve().parents[1]
CLIENT = ROOT / "src" / "client"
CATALOGUE_DIR = CLIENT / "qml" / "translations"
TRANSLATED = ("de", "sv", "no")
PLURAL_ONLY = ("en",)
SOURCE_SUFFIXES = (".qml", ".js", ".cpp", ".h")
DEFAULT_LUPDATE = "/usr/lib/qt5/bin/lupdate"


def catalogue_name(language):
    return f"project_{language}.ts"


def source_files():
    return sorted(path for path in CLIENT.rglob("*") if path.suffix in SOURCE_SUFFIXES and path.is_file())


def refresh(lupdate=DEFAULT_LUPDATE, output_dir=None):
    """Runs lupdate over the sources into the catalogues (or copies of them in output_dir) and
    returns {language: path of the refreshed catalogue}."""
    target_dir = Path(output_dir) if output_dir else CATALOGUE_DIR
    catalogues = {}
    for language in TRANSLATED + PLURAL_ONLY:
        path = target_dir / catalogue_name(language)
        if target_dir != CATALOGUE_DIR:
            shutil.copyfile(CATALOGUE_DIR / catalogue_name(language), path)
        catalogues[language] = path
    # Without line numbers an edit elsewhere in a file leaves the catalogues unchanged. The
    # include folders let lupdate read each class's header: a C++ message's context is then the
    # class's full name with its namespaces, which is what tr() looks up at run time.
    with tempfile.NamedTemporaryFile("w", suffix=".lst", encoding="utf-8") as list_file:
        list_file.write("".join(f"{path}\n" for path in source_files()))
        list_file.flush()
        common = [lupdate, "-locations", "none", "-no-obsolete", "-silent",
                  "-I", str(ROOT / "src"), "-I", str(CLIENT), f"@{list_file.name}"]
        for languages, extra in ((TRANSLATED, []), (PLURAL_ONLY, ["-pluralonly"])):
            subprocess.run(common + extra + ["-ts"] + [str(catalogues[language]) for language in languages],
                           check=True, timeout=120)
    return catalogues


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    parser.add_argument("--lupdate", default=DEFAULT_LUPDATE)
    parser.add_argument("--output-dir")
    arguments = parser.parse_args()
    refresh(arguments.lupdate, arguments.output_dir)
    return 0


if __name__ == "__main__":
    sys.exit(main())
