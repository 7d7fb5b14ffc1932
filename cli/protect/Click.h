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
// e-mail; it is the same word on a German page and an English one.
constexpr std::string_view kDefaultClickLabel = "E-Mail";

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

// A failure naming the option when the label or the fallback would bring an address into the page
// (the one thing the link keeps out of it), is empty or is not UTF-8.
Status CheckClickOptions(const ClickLinkOptions& options);

// The text a click link shows: text (UTF-8) where it is not empty and holds no address, else the
// label.
std::string ClickLinkText(std::string_view text, const ClickLinkOptions& options);

// What takes the place of the quoted value of a link's href="mailto:...": the fallback, quoted,
// and the stored form's attribute after it, written for a page of the charset:
//   "https://example.org/contact" data-tarnwerk="9b3f0c21..."
std::string ClickHrefReplacement(std::string_view mailtoUrl, const ClickLinkOptions& options, Charset charset);

// One whole click link: <a href=ClickHrefReplacement>text</a>, text being UTF-8 and written for the page.
std::string ClickLink(std::string_view mailtoUrl, std::string_view text, const ClickLinkOptions& options,
                      Charset charset);

// UTF-8 text as HTML text or a quoted attribute value for a page of the charset: & < > " escaped,
// and on a Windows-1252 page every character beyond ASCII as a reference, so the bytes are ASCII.
std::string EscapeHtml(std::string_view utf8, Charset charset);

} // namespace tarnwerk::cli
