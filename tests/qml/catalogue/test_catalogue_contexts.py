"""The translation catalogues name each message's context as the program looks it up: a QML
file by its name, a C++ class by its full name with namespaces (what tr() passes at run time).
A context that names one of our C++ classes without its namespaces is never looked up, so its
translations would never show."""

import re
import xml.etree.ElementTree as ElementTree
from pathlib import Path

import pytest

SOURCE = Path(__file__).resolve().parents[3] / "src" / "client"
CATALOGUES = sorted((SOURCE / "qml" / "translations").glob("project_*.ts"))
CLASS = re.compile(r"^\s*class\s+(\w+)\s*(?:final\s*)?:[^;{]*\{[^}]*?Q_OBJECT", re.M | re.S)
# A context named in the code itself (QCoreApplication::translate("Parser", ...)) is used as it is.
EXPLICIT = re.compile(r"(?:translate|QT_TRANSLATE_NOOP)\(\s*\"([^\"]+)\"")


def namespaced_classes():
    """The bare names of our QObject classes that live in a namespace."""
    found = set()
    for header in SOURCE.rglob("*.h"):
        text = header.read_text(errors="replace")
        first_namespace = text.find("namespace ")
        for match in CLASS.finditer(text):
            if 0 <= first_namespace < match.start():
                found.add(match.group(1))
    return found


def explicit_contexts():
    found = set()
    for pattern in ("*.cpp", "*.h", "*.qml", "*.js"):
        for path in SOURCE.rglob(pattern):
            found.update(EXPLICIT.findall(path.read_text(errors="replace")))
    return found


@pytest.mark.parametrize("catalogue", CATALOGUES, ids=lambda path: path.name)
def test_cpp_contexts_carry_the_class_namespaces(catalogue):
    classes = namespaced_classes() - explicit_contexts()
    assert "Statistic" in classes and "QmlApp" in classes
    contexts = {context.findtext("name") for context in ElementTree.parse(catalogue).getroot().iter("context")}
    unqualified = sorted(context for context in contexts if context in classes)
    assert unqualified == [], f"contexts without their namespaces: {unqualified}"
