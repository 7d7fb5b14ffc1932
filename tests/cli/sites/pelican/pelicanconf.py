# A small blog as Pelican's quickstart sets one up: the default theme, Atom and RSS feeds.
AUTHOR = "Anna Berger"
SITENAME = "Beispiel"
SITEURL = "https://www.example.org"
TIMEZONE = "Europe/Berlin"
DEFAULT_LANG = "de"
PATH = "content"
FEED_ALL_ATOM = "feeds/all.atom.xml"
FEED_ALL_RSS = "feeds/all.rss.xml"
CATEGORY_FEED_ATOM = None
AUTHOR_FEED_ATOM = None
AUTHOR_FEED_RSS = None
RELATIVE_URLS = False
DEFAULT_PAGINATION = False
LINKS = (("Schreiben", "mailto:links@example.org"),)
SOCIAL = ()
