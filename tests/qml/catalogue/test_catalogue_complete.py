"""Every translation catalogue is complete for the texts the sources hold now. The catalogues are
refreshed with lupdate into a scratch folder, as `ninja update-translations` does in the source
tree, so a text added to a page or a class and not translated yet fails here. Each translation
keeps what the program or the reader relies on in its source: placeholders, markup, the menu
accelerator, line breaks, leading and trailing blanks (texts are joined to others) and the names
it carries."""

import os
import re
import sys
import xml.etree.ElementTree as ElementTree
from pathlib import Path

import pytest

sys.path.insert(0, str(Path(__file__).resolve().parents[3] / "scripts"))
import update_translations  # noqa: E402  (the refresh that `ninja update-translations` runs)

LANGUAGES = update_translations.TRANSLATED + update_translations.PLURAL_ONLY
PLACEHOLDER = re.compile(r"%(?:L?\d{1,2}|n)")
MARKUP = re.compile(r"<[^<>]*>|&(?:[a-zA-Z]+|#\d+|#x[0-9a-fA-F]+);")
# "&x" marks x as the accelerator of a menu entry; "&&" is a plain ampersand and "& " is text.
ACCELERATOR = re.compile(r"&(?!&)(?=\w)")
# Names and units a translation keeps wherever its source has them (compared without case; a
# genitive "VAXOs", "VAXO:s" or a compound "VAXO-Client" still names VAXO).
NAMES = ("VAXO", "VPN", "DNS", "IPv4", "IPv6", "TCP", "WireGuard", "OpenVPN", "WinTun", "Shutwall",
         "DnsKeeper", "Mbit/s", "MB", "ms")
NAME = re.compile(r"(?<![\w/])(" + "|".join(re.escape(name) for name in NAMES) + r")(?::?s)?(?![\w/])",
                  re.IGNORECASE)


@pytest.fixture(scope="module")
def refreshed(tmp_path_factory):
    folder = tmp_path_factory.mktemp("catalogues")
    lupdate = os.environ.get("VAXO_LUPDATE", update_translations.DEFAULT_LUPDATE)
    return update_translations.refresh(lupdate, folder)


def messages(path):
    """(context, source, numerus, type, [translations]) of every message of a catalogue."""
    found = []
    for context in ElementTree.parse(path).getroot().iter("context"):
        name = context.findtext("name")
        for message in context.iter("message"):
            translation = message.find("translation")
            numerus = message.get("numerus") == "yes"
            texts = ([form.text or "" for form in translation.iter("numerusform")] if numerus
                     else [translation.text or ""])
            found.append((name, message.findtext("source"), numerus, translation.get("type"), texts))
    return found


def outer_blanks(text):
    return (text[:len(text) - len(text.lstrip())], text[len(text.rstrip()):])


def differences(source, text):
    """What a translation lost or gained against its source."""
    checks = {
        "placeholders": lambda value: sorted(PLACEHOLDER.findall(value)),
        "markup": MARKUP.findall,
        "accelerators": lambda value: len(ACCELERATOR.findall(value)),
        "line breaks": lambda value: value.count("\n"),
        "outer blanks": outer_blanks,
        "names": lambda value: sorted({name.lower() for name in NAME.findall(value)}),
    }
    return [f"{what} {check(source)!r} became {check(text)!r}"
            for what, check in checks.items() if check(source) != check(text)]


@pytest.mark.parametrize("language", LANGUAGES)
def test_every_text_of_the_sources_is_translated(refreshed, language):
    faults = []
    entries = messages(refreshed[language])
    for context, source, numerus, kind, texts in entries:
        where = f"{context}: {source!r}"
        if kind in ("vanished", "obsolete"):
            continue
        if kind == "unfinished" or any(text == "" for text in texts):
            faults.append(f"{where} is not translated")
            continue
        for text in texts:
            faults.extend(f"{where} -> {text!r}: {fault}" for fault in differences(source, text))
    assert faults == [], "\n".join(faults)
    if language in update_translations.PLURAL_ONLY:
        assert entries and all(numerus for _, _, numerus, _, _ in entries)
    else:
        assert len(entries) > 200


@pytest.mark.parametrize("language", LANGUAGES)
def test_the_catalogues_are_as_update_translations_writes_them(refreshed, language):
    committed = update_translations.CATALOGUE_DIR / update_translations.catalogue_name(language)
    assert refreshed[language].read_text(encoding="utf-8") == committed.read_text(encoding="utf-8"), \
        "run `ninja -C build update-translations`, translate what it added and commit the catalogues"


# The few translations the system prescribes itself.
@pytest.mark.parametrize("language, context, source, expected", [
    ("de", "Vaxon::NetworkApi", "Sweden", "Schweden"),
    ("sv", "Vaxon::NetworkApi", "Sweden", "Sverige"),
    ("no", "Vaxon::NetworkApi", "Sweden", "Sverige"),
])
def test_prescribed_translations(refreshed, language, context, source, expected):
    found = [texts for name, text, _, _, texts in messages(refreshed[language]) if (name, text) == (context, source)]
    assert found == [[expected]]


# A step in progress ("Connecting...", "Verifying...") reads alike through a catalogue: a German
# passive with "wird" ("Verbindung wird hergestellt...", "Wird überprüft..."), a Swedish or
# Norwegian present tense, whose verb ends in -r ("Ansluter...", "Kobler til...").
STEP_FORMS = {
    "de": re.compile(r"\bwird\b", re.IGNORECASE),
    "sv": re.compile(r"^\w+r\b"),
    "no": re.compile(r"^\w+r\b"),
}


@pytest.mark.parametrize("language", sorted(STEP_FORMS))
def test_steps_in_progress_read_alike(refreshed, language):
    steps = [(source, text) for _, source, _, _, texts in messages(refreshed[language]) for text in texts
             if source.endswith("...") and source[:-3].split(" ")[0].endswith("ing")]
    assert len(steps) >= 8
    assert [(source, text) for source, text in steps if not STEP_FORMS[language].search(text)] == []


@pytest.mark.parametrize("source, text, fault", [
    ("Username: %1 ", "Benutzername: %1", "outer blanks"),
    ("Choose the best server in %1", "Besten Server wählen", "placeholders"),
    ("%1 %2% load", "%1 % Last", "placeholders"),
    ("You cannot have more than %1 public keys. <br>Check ", "Höchstens %1 Schlüssel. Siehe ", "markup"),
    ("&Quit", "Beenden", "accelerators"),
    ("&Quit", "&Be&enden", "accelerators"),
    ("A\nB", "A B", "line breaks"),
    ("Connect to VAXO when client starts", "Beim Start verbinden", "names"),
    ("Subscription: %n days", "Abonnement: %1 Tage", "placeholders"),
])
def test_a_translation_that_loses_what_its_source_carries_is_found(source, text, fault):
    assert [found.split(" ")[0] for found in differences(source, text)] == [fault.split(" ")[0]]


@pytest.mark.parametrize("source, text", [
    ("Attach logs & diagnostic data", "Protokolle und Diagnosedaten anhängen"),
    ("&Disable shutwall", "Shutwall &deaktivieren"),
    ("%1 %2% load", "%1 %2 % Auslastung"),
    ("Activate shutwall", "Aktivera Shutwall"),
    ("VAXOs website", "VAXO:s webbplats"),
    ("Launch VAXO client on boot", "VAXO-Client beim Systemstart öffnen"),
])
def test_a_faithful_translation_passes(source, text):
    assert differences(source, text) == []
