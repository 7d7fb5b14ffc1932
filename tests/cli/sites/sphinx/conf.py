# A small Sphinx site as its quick start makes one; the sources are published as _sources/*.txt.
project = "Kontakt und Impressum"
language = "de"
html_theme = "alabaster"
