#include "encoder/Encoder.h"

#include "encoder/JavaScriptSnippet.h"

#include <cstdint>
#include <cstring>
#include <initializer_list>

namespace tarnwerk
{
namespace
{

// One reference per byte value, padded to eight bytes so that the hot loop copies a fixed-size
// block and only advances by the real length.
struct CharRef
{
    char text[8];
    std::uint8_t length;
};

struct CharRefTable
{
    CharRef refs[256];
};

constexpr CharRefTable MakeCharRefTable()
{
    CharRefTable table{};
    for (int value = 0; value < 256; ++value)
    {
        CharRef& ref = table.refs[value];
        int n = 0;
        ref.text[n++] = '&';
        ref.text[n++] = '#';
        if (value >= 100)
            ref.text[n++] = static_cast<char>('0' + value / 100);
        if (value >= 10)
            ref.text[n++] = static_cast<char>('0' + value / 10 % 10);
        ref.text[n++] = static_cast<char>('0' + value % 10);
        ref.text[n++] = ';';
        ref.length = static_cast<std::uint8_t>(n);
    }
    return table;
}

constexpr CharRefTable kCharRefs = MakeCharRefTable();

static_assert(kCharRefs.refs[0].length == 4 && kCharRefs.refs[9].length == 4, "one digit");
static_assert(kCharRefs.refs[10].length == 5 && kCharRefs.refs[99].length == 5, "two digits");
static_assert(kCharRefs.refs[100].length == 6 && kCharRefs.refs[255].length == 6, "three digits");

// The scheme's six letters as references; the colon after them stays plain.
constexpr std::string_view kEncodedScheme = "&#109;&#97;&#105;&#108;&#116;&#111;:";
constexpr std::string_view kPlainScheme = "mailto:";
constexpr std::string_view kLinkOpen = "<a href=\"";
constexpr std::string_view kLinkTagEnd = "\">";
constexpr std::string_view kLinkClose = "</a>";

std::size_t CharRefsLength(std::string_view text)
{
    std::size_t length = 0;
    for (unsigned char c : text)
        length += kCharRefs.refs[c].length;
    return length;
}

// Writes the references of text at out, which has room for CharRefsLength(text) bytes, and
// returns the end. Only the last two references use exact-length copies, so the fixed eight-byte
// copies never write past the room given.
char* WriteCharRefs(char* out, std::string_view text)
{
    const unsigned char* in = reinterpret_cast<const unsigned char*>(text.data());
    const unsigned char* end = in + text.size();
    // A reference is at least four bytes: the eight bytes copied for one reach at most four
    // bytes past it, which the two references behind it always fill.
    while (end - in > 2)
    {
        const CharRef& ref = kCharRefs.refs[*in++];
        std::memcpy(out, ref.text, 8);
        out += ref.length;
    }
    while (in != end)
    {
        const CharRef& ref = kCharRefs.refs[*in++];
        std::memcpy(out, ref.text, ref.length);
        out += ref.length;
    }
    return out;
}

bool IsBlank(std::string_view text)
{
    return text.find_first_not_of(' ') == std::string_view::npos;
}

// "?subject=" and the subject with each blank as "%20"; nothing else of the subject changes,
// so "&body=..." typed into it reaches the mail program.
std::string MakeSubjectQuery(std::string_view subject)
{
    constexpr std::string_view prefix = "?subject=";
    std::size_t blanks = 0;
    for (char c : subject)
        blanks += c == ' ';
    std::string query;
    query.reserve(prefix.size() + subject.size() + 2 * blanks);
    query.append(prefix);
    for (char c : subject)
    {
        if (c == ' ')
            query.append("%20");
        else
            query.push_back(c);
    }
    return query;
}

std::string Concat(std::initializer_list<std::string_view> parts)
{
    std::size_t length = 0;
    for (std::string_view part : parts)
        length += part.size();
    std::string text;
    text.reserve(length);
    for (std::string_view part : parts)
        text.append(part);
    return text;
}

} // namespace

std::string EncodeCharRefs(std::string_view text)
{
    std::string encoded(CharRefsLength(text), '\0');
    WriteCharRefs(&encoded[0], text);
    return encoded;
}

EncodeResult Encode(const EncodeRequest& request)
{
    EncodeResult result;
    result.SubjectEnabled = request.SubjectEnabled;
    result.NameEnabled = request.NameEnabled;
    if (request.Address.empty())
    {
        result.Status = EncodeStatus::EmptyAddress;
        return result;
    }

    std::string subjectQuery;
    std::string encodedSubject;
    if (request.SubjectEnabled)
    {
        if (IsBlank(request.Subject))
        {
            result.SubjectEnabled = false;
        }
        else
        {
            subjectQuery = MakeSubjectQuery(request.Subject);
            encodedSubject = EncodeCharRefs(subjectQuery);
        }
    }

    const std::string encodedAddress = EncodeCharRefs(request.Address);

    std::string encodedNameStore;
    std::string_view encodedName = encodedAddress;
    std::string_view plainName = request.Address;
    if (request.NameEnabled)
    {
        if (IsBlank(request.Name))
        {
            result.NameEnabled = false;
        }
        else
        {
            encodedNameStore = EncodeCharRefs(request.Name);
            encodedName = encodedNameStore;
            plainName = request.Name;
        }
    }

    result.UnicodeText = Concat({encodedAddress, encodedSubject});
    result.UnicodePlain = Concat({request.Address, subjectQuery});
    result.MailtoText = Concat({kEncodedScheme, encodedAddress, encodedSubject});
    result.MailtoPlain = Concat({kPlainScheme, request.Address, subjectQuery});
    result.LinkText = Concat(
        {kLinkOpen, kEncodedScheme, encodedAddress, encodedSubject, kLinkTagEnd, encodedName, kLinkClose});
    result.LinkPlain =
        Concat({kLinkOpen, kPlainScheme, request.Address, subjectQuery, kLinkTagEnd, plainName, kLinkClose});
    result.JavaScriptLines =
        BuildJavaScriptSnippet(request.Address, subjectQuery, result.NameEnabled, request.Name);
    return result;
}

} // namespace tarnwerk
