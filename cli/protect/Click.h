// The click link: an <a href> whose mailto: URL stays out of the page, its DOM and every attribute
// until a person activates the link. The decoder, one small static file the site serves itself,
// then writes the URL into the link's own href, and the browser opens the mail program with it.
#pragma once

#include "cli/core/Page.h"
#include "cli/core/Status.h"

#include <optional>
#include <string>
#include <string_view>

namespace tarnwerk::cli
{

// What a click link shows where its text would be the address. No harvester's pattern matches it,
// and it tells a person, and a screen reader reading the link's name, that the link writes an
// e-mail; it is the same word on a German page and an English one. Its hyphen is U+2011, the
// hyphen a line does not break at: on a narrow screen "E-" and "Mail" never stand on two lines.
constexpr std::string_view kDefaultClickLabel = "E\xE2\x80\x91Mail";

// Where a click link leads without JavaScript when no fallback is given: a fragment that no
// element has, so following it neither leaves the page nor scrolls it to the top as "#" would.
constexpr std::string_view kNoFallbackHref = "#tarnwerk-mail";

// The attribute that holds the stored form; the decoder looks for links that have it.
constexpr std::string_view kClickAttribute = "data-tarnwerk";

// The decoder, byte for byte as committed (tarnwerk-decode.js), and the value of an integrity
// attribute for it ("sha384-" and the base64 of its SHA-384), both worked out at build time.
std::string_view ClickDecoder();
std::string_view ClickDecoderIntegrity();

// The stored form of a mailto: URL: a key of four bytes, then the URL's UTF-8 bytes after the
// scheme XORed with the key repeated, all as lowercase hex. The decoder puts "mailto:" back, so no
// stored form opens anything else. The key comes from the URL (FNV-1a, no byte of it zero): the
// same URL always gives the same bytes, and no two addresses share a prefix of stored bytes.
std::string ClickStoredForm(std::string_view mailtoUrl);

struct ClickLinkOptions
{
    std::optional<std::string> Label;    // UTF-8; kDefaultClickLabel when not given
    std::optional<std::string> Fallback; // the URL a visitor without JavaScript is led to
};

// protect --method click: where the page loads the decoder from, and what its links show.
struct ClickProtection
{
    std::string DecoderUrl; // the src of the decoder's script element
    ClickLinkOptions Link;
};

// CheckClickOptions for the link, and a failure naming --decoder-url when it is not UTF-8, holds an
// address or is a URL no script element loads a file of the site from (javascript:, vbscript:,
// data:).
Status CheckClickProtection(const ClickProtection& options);

// A failure naming the option when the label or the fallback would bring an address into the page
// (the one thing the link keeps out of it; the fallback read with its %HH escapes decoded, as a
// mail program or a harvester reads a mailto: URL), is empty or is not UTF-8, or when the
// fallback is a URL that runs code or carries its own document instead of leading somewhere
// (javascript:, vbscript:, data:, read as a browser reads the scheme).
Status CheckClickOptions(const ClickLinkOptions& options);

// The scheme of a URL as a browser reads it (blanks and controls around it ignored, tabs and line
// breaks inside removed, lower case), or "" for a relative URL.
std::string UrlScheme(std::string_view url);

// Whether a URL names another origin than the page it stands in: one with a scheme, or one that
// begins with two slashes (a browser reads a backslash as a slash there).
bool NamesOtherOrigin(std::string_view url);

// The text a click link shows: text (UTF-8) where it is not empty and holds no address, else the
// label, its hyphens between two characters written as U+2011 so that it does not break there.
std::string ClickLinkText(std::string_view text, const ClickLinkOptions& options);

// The mailto: URL of an address and an optional subject (UTF-8) as RFC 6068 writes them: every
// character that would end the address or the field, begin another field or a fragment, or that a
// browser drops from a URL, as a %HH escape of its UTF-8 bytes (&, ?, #, %, =, CR, LF, the other
// controls, blanks, quotes, < and >); letters beyond ASCII stay, and a browser writes them as
// UTF-8 escapes itself. The subject reaches the mail program whole, as given.
std::string ClickMailtoUrl(std::string_view address, const std::optional<std::string>& subject);

// What takes the place of the quoted value of a link's href="mailto:...": the fallback, quoted,
// and the stored form's attribute after it, written for a page of the charset:
//   "https://example.org/contact" data-tarnwerk="9b3f0c21..."
std::string ClickHrefReplacement(std::string_view mailtoUrl, const ClickLinkOptions& options, Charset charset);

// The attributes of a click link that stands under a <base href> and has no fallback: there a
// fragment would lead to the base's document, so the link has no href (the decoder gives it this
// page's own fragment) but is a link all the same for the keyboard and for screen readers:
//   role="link" tabindex="0" data-tarnwerk="9b3f0c21..."
std::string ClickAttributesWithoutHref(std::string_view mailtoUrl);

// One whole click link: <a href=ClickHrefReplacement>text</a>, text being UTF-8 and written for the
// page; with a name (UTF-8, not empty), the link's accessible name as aria-label.
std::string ClickLink(std::string_view mailtoUrl, std::string_view text, const ClickLinkOptions& options,
                      Charset charset, std::string_view name = {}, bool underBase = false);

// UTF-8 text as HTML text or a quoted attribute value for a page of the charset: & < > " escaped,
// and on a Windows-1252 page every character beyond ASCII as a reference, so the bytes are ASCII.
std::string EscapeHtml(std::string_view utf8, Charset charset);

} // namespace tarnwerk::cli
