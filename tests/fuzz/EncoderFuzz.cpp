// libFuzzer harness for the engine. The input is split into a request; every output is checked
// against an independent model of what it must say and against what a browser would read.
//   byte 0: bit 0 subject switch, bit 1 name switch; bytes 1-2 and 3-4: lengths of address and
//   subject (taken modulo what is left); the rest is the name.
#include "encoder/Encoder.h"
#include "encoder/JavaScriptSnippet.h"

#include "../encoder/ScriptReader.h"

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>

namespace
{

using namespace tarnwerk;
using tarnwerk::test::DecodeCharRefs;
using tarnwerk::test::EvaluateWriteLine;
using tarnwerk::test::ReadQuotedAttributeValue;
using tarnwerk::test::ReadVarLine;
using tarnwerk::test::ReadWrittenLink;

#define FUZZ_CHECK(condition)                                                                                          \
    do                                                                                                                 \
    {                                                                                                                  \
        if (!(condition))                                                                                              \
        {                                                                                                              \
            std::fprintf(stderr, "check failed at line %d: %s\n", __LINE__, #condition);                               \
            std::abort();                                                                                              \
        }                                                                                                              \
    } while (false)

void CheckCharRefs(std::string_view text)
{
    const std::string encoded = EncodeCharRefs(text);
    FUZZ_CHECK(encoded.size() >= 4 * text.size() && encoded.size() <= 6 * text.size());
    FUZZ_CHECK(DecodeCharRefs(encoded) == std::string(text));
}

bool HasNonBlank(std::string_view text)
{
    return text.find_first_not_of(' ') != std::string_view::npos;
}

void CheckEncode(const EncodeRequest& request)
{
    const EncodeResult r = Encode(request);
    if (request.Address.empty())
    {
        FUZZ_CHECK(r.Status == EncodeStatus::EmptyAddress);
        FUZZ_CHECK(r.SubjectEnabled == request.SubjectEnabled && r.NameEnabled == request.NameEnabled);
        FUZZ_CHECK((r.UnicodeText + r.UnicodePlain + r.MailtoText + r.MailtoPlain + r.LinkText + r.LinkPlain).empty());
        for (const std::string& line : r.JavaScriptLines)
            FUZZ_CHECK(line.empty());
        return;
    }
    FUZZ_CHECK(r.Status == EncodeStatus::Ok);

    // The model: switches normalised on blank texts, blanks of the subject as %20.
    const bool subjectOn = request.SubjectEnabled && HasNonBlank(request.Subject);
    const bool nameOn = request.NameEnabled && HasNonBlank(request.Name);
    std::string query;
    if (subjectOn)
    {
        query = "?subject=";
        for (char c : request.Subject)
            query += c == ' ' ? std::string("%20") : std::string(1, c);
    }
    const std::string& address = request.Address;
    const std::string plainName = nameOn ? request.Name : address;
    FUZZ_CHECK(r.SubjectEnabled == subjectOn && r.NameEnabled == nameOn);
    FUZZ_CHECK(r.UnicodePlain == address + query);
    FUZZ_CHECK(r.MailtoPlain == "mailto:" + address + query);
    FUZZ_CHECK(r.LinkPlain == "<a href=\"mailto:" + address + query + "\">" + plainName + "</a>");

    const std::string scheme = "&#109;&#97;&#105;&#108;&#116;&#111;:";
    const std::size_t plainLength = address.size() + query.size();
    FUZZ_CHECK(r.UnicodeText.size() >= 4 * plainLength && r.UnicodeText.size() <= 6 * plainLength);
    FUZZ_CHECK(DecodeCharRefs(r.UnicodeText) == address + query);
    FUZZ_CHECK(r.MailtoText == scheme + r.UnicodeText);
    const std::string head = "<a href=\"" + scheme + r.UnicodeText + "\">";
    FUZZ_CHECK(r.LinkText.size() >= head.size() + 4 * plainName.size() + 4);
    FUZZ_CHECK(r.LinkText.size() <= head.size() + 6 * plainName.size() + 4);
    FUZZ_CHECK(r.LinkText.compare(0, head.size(), head) == 0);
    FUZZ_CHECK(r.LinkText.compare(r.LinkText.size() - 4, 4, "</a>") == 0);
    FUZZ_CHECK(DecodeCharRefs(r.LinkText.substr(head.size(), r.LinkText.size() - head.size() - 4)) == plainName);

    // The script, read as a browser reads it, links to exactly what was typed: the literals by its
    // JavaScript parser, the href they are written into by its HTML parser.
    const auto& lines = r.JavaScriptLines;
    FUZZ_CHECK(lines == BuildJavaScriptSnippet(address, query, nameOn, request.Name));
    FUZZ_CHECK(lines[0] == "<script language=\"JavaScript\">" && lines[1] == "<!--");
    FUZZ_CHECK(lines[5] == "//-->" && lines[6] == "</script>");
    const std::size_t at = address.find('@');
    const std::string local = at == std::string::npos ? std::string() : address.substr(0, at);
    const std::string domain = (at == std::string::npos ? address : address.substr(at + 1)) + query;
    const auto prefix = ReadVarLine(lines[2], "prefix");
    const auto domainValue = ReadVarLine(lines[3], "domain");
    FUZZ_CHECK(prefix && ReadQuotedAttributeValue(*prefix) == local);
    FUZZ_CHECK(domainValue && ReadQuotedAttributeValue(*domainValue) == domain);
    const auto written = EvaluateWriteLine(lines[4], *prefix, *domainValue);
    FUZZ_CHECK(written);
    const auto link = ReadWrittenLink(*written);
    FUZZ_CHECK(link && link->href == "mailto:" + local + "@" + domain);
    // Without a name the prefix value is the link text; its &amp; and &quot; read as typed there too.
    FUZZ_CHECK(link->text == (nameOn ? request.Name : *prefix));
    // No typed "@" survives for a harvester: only the fixed one that joins prefix and domain.
    FUZZ_CHECK(lines[2].find('@') == std::string::npos && lines[3].find('@') == std::string::npos);
    FUZZ_CHECK(lines[4].find('@') == lines[4].rfind('@') && lines[4].find("'@'") != std::string::npos);
    // No typed "</" survives: only the fixed "</a>" before "');" and the closing "</script>".
    FUZZ_CHECK(lines[2].find("</") == std::string::npos && lines[3].find("</") == std::string::npos);
    FUZZ_CHECK(lines[4].find("</") == lines[4].size() - 7);
    // Each line stays one line: a raw CR or LF would split it in the text area.
    for (const std::string& line : lines)
        FUZZ_CHECK(line.find_first_of("\r\n") == std::string::npos);
}

std::size_t ReadLength(const std::uint8_t* bytes, std::size_t left)
{
    return (static_cast<std::size_t>(bytes[0]) | static_cast<std::size_t>(bytes[1]) << 8) % (left + 1);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const std::string_view raw(reinterpret_cast<const char*>(data), size);
    CheckCharRefs(raw);
    if (size < 5)
        return 0;

    std::size_t pos = 5;
    std::size_t left = size - pos;
    const std::size_t addressLength = ReadLength(data + 1, left);
    left -= addressLength;
    const std::size_t subjectLength = ReadLength(data + 3, left);

    EncodeRequest request;
    request.SubjectEnabled = (data[0] & 1) != 0;
    request.NameEnabled = (data[0] & 2) != 0;
    request.Address.assign(raw.substr(pos, addressLength));
    pos += addressLength;
    request.Subject.assign(raw.substr(pos, subjectLength));
    pos += subjectLength;
    request.Name.assign(raw.substr(pos));
    CheckEncode(request);
    return 0;
}
