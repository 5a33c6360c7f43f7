"""The run command's desktop program speaks the caller's language, or the one --lang names: the
locale variables it is given (scripts/lab_vaxo.py). Its text stays UTF-8 where the machine lacks
the locale that names the language (C.UTF-8 stands in for its character type)."""

import sys
from pathlib import Path

import pytest

sys.path.insert(0, str(Path(__file__).resolve().parents[2] / "scripts"))

from lab_vaxo import LOCALE_VARIABLES, language_env, utf8_locale  # noqa: E402

# Marks a case whose character type is that of a locale this machine may lack.
CTYPE = {"LC_CTYPE": "C.UTF-8"}


@pytest.mark.parametrize("caller,language,given", [
    # Nothing set: English, UTF-8.
    ({}, None, {"LANG": "C.UTF-8"}),
    ({"LANG": "C.UTF-8"}, None, {"LANG": "C.UTF-8"}),
    # "C" names no language and is no UTF-8.
    ({"LANG": "C"}, None, {"LANG": "C", **CTYPE}),
    # The caller's language passes through, each variable as it was.
    ({"LANG": "de_DE.UTF-8", "LC_TIME": "en_GB.UTF-8", "LANGUAGE": "de:en"}, None,
     {"LANG": "de_DE.UTF-8", "LC_TIME": "en_GB.UTF-8", "LANGUAGE": "de:en", **CTYPE}),
    ({"LANG": "sv_SE.UTF-8", "LC_CTYPE": "C.UTF-8"}, None, {"LANG": "sv_SE.UTF-8", **CTYPE}),
    # LC_ALL stands for every category: it becomes the program's LANG, so that its text can be UTF-8.
    ({"LC_ALL": "nb_NO.UTF-8", "LC_MESSAGES": "en_US.UTF-8", "LANG": "de_DE.UTF-8"}, None,
     {"LANG": "nb_NO.UTF-8", **CTYPE}),
    # An empty variable counts as unset.
    ({"LC_ALL": "", "LANG": "sv_SE.UTF-8"}, None, {"LANG": "sv_SE.UTF-8", **CTYPE}),
    # --lang wins over everything the caller set.
    ({"LANG": "de_DE.UTF-8", "LANGUAGE": "de", "LC_ALL": "de_DE.UTF-8"}, "no", {"LANG": "nb_NO.UTF-8", **CTYPE}),
    ({}, "sv", {"LANG": "sv_SE.UTF-8", **CTYPE}),
    ({}, "de", {"LANG": "de_DE.UTF-8", **CTYPE}),
    ({"LANG": "de_DE.UTF-8"}, "en", {"LANG": "en_US.UTF-8", **CTYPE}),
])
def test_the_program_gets_the_callers_locale_or_the_chosen_one(caller, language, given):
    if "LC_CTYPE" in given and "LC_CTYPE" not in caller and utf8_locale(given["LANG"]):
        # The machine has the language's own locale: that is the character type then.
        given = {name: value for name, value in given.items() if name != "LC_CTYPE"}
    env = language_env(caller, language)
    # Every locale variable is named: those not given are taken from the session (None).
    assert set(env) == set(LOCALE_VARIABLES)
    assert {name: value for name, value in env.items() if value is not None} == given
