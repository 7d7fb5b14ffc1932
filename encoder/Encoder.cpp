#include "encoder/Encoder.h"

#include "encoder/CodePoints.h"
#include "encoder/JavaScriptSnippet.h"

#include <cstdint>
#include <cstring>
#include <initializer_list>

namespace tarnwerk
{
namespace
{

#if defined(__BYTE_ORDER__) && __BYTE_ORDER__ == __ORDER_BIG_ENDIAN__
constexpr bool kBigEndian = true;
#else
constexpr bool kBigEndian = false;
#endif

// Shift that puts a byte at position 0..7 of an eight-byte block in memory.
constexpr unsigned ByteShift(unsigned position)
{
    return 8 * (kBigEndian ? 7 - position : position);
}

// One reference per byte value as an eight-byte block: the reference's bytes first (four to six),
// its length in the last byte. The hot loop copies the whole block and advances by the length.
struct CharRefTable
{
    std::uint64_t refs[256];
};

constexpr CharRefTable MakeCharRefTable()
{
    CharRefTable table{};
    for (unsigned value = 0; value < 256; ++value)
    {
        char text[6] = {'&', '#'};
        unsigned n = 2;
        if (value >= 100)
            text[n++] = static_cast<char>('0' + value / 100);
        if (value >= 10)
            text[n++] = static_cast<char>('0' + value / 10 % 10);
        text[n++] = static_cast<char>('0' + value % 10);
        text[n++] = ';';
        std::uint64_t block = std::uint64_t{n} << ByteShift(7);
        for (unsigned i = 0; i < n; ++i)
            block |= std::uint64_t{static_cast<unsigned char>(text[i])} << ByteShift(i);
        table.refs[value] = block;
    }
    return table;
}

constexpr CharRefTable kCharRefs = MakeCharRefTable();

constexpr std::size_t RefLength(std::uint64_t block)
{
    return static_cast<std::size_t>(block >> ByteShift(7) & 0xFF);
}

static_assert(RefLength(kCharRefs.refs[0]) == 4 && RefLength(kCharRefs.refs[9]) == 4, "one digit");
static_assert(RefLength(kCharRefs.refs[10]) == 5 && RefLength(kCharRefs.refs[99]) == 5, "two digits");
static_assert(RefLength(kCharRefs.refs[100]) == 6 && RefLength(kCharRefs.refs[255]) == 6, "three digits");

// A block copied for the last reference (at least four bytes) ends at most four bytes past it.
constexpr std::size_t kCopySlack = 4;
// Input is encoded in pieces of this size. Growing the string by one piece's room just before
// writing it means the zero fill has just brought those bytes into the first-level cache, where
// the loop's many small overlapping stores are far cheaper than into a buffer filled long before.
constexpr std::size_t kPieceBytes = 256;

// Writes the references of count bytes at out, which has room for 6 * count + kCopySlack bytes,
// and returns the end of the references.
char* WriteCharRefs(char* out, const unsigned char* in, std::size_t count)
{
    const unsigned char* const end = in + count;
    while (end - in >= 8)
    {
        std::uint64_t eight;
        std::memcpy(&eight, in, 8);
        in += 8;
        for (unsigned i = 0; i < 8; ++i)
        {
            const std::uint64_t block = kCharRefs.refs[eight >> ByteShift(i) & 0xFF];
            std::memcpy(out, &block, 8);
            out += RefLength(block);
        }
    }
    while (in != end)
    {
        const std::uint64_t block = kCharRefs.refs[*in++];
        std::memcpy(out, &block, 8);
        out += RefLength(block);
    }
    return out;
}

// The scheme's six letters as references; the colon after them stays plain.
constexpr std::string_view kEncodedScheme = "&#109;&#97;&#105;&#108;&#116;&#111;:";
constexpr std::string_view kPlainScheme = "mailto:";
constexpr std::string_view kLinkOpen = "<a href=\"";
constexpr std::string_view kLinkTagEnd = "\">";
constexpr std::string_view kLinkClose = "</a>";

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

std::string EncodeRefs(std::string_view text, ReferenceStyle style)
{
    switch (style)
    {
    case ReferenceStyle::Windows1252Bytes:
        return EncodeCharRefs(text);
    case ReferenceStyle::CodePoints:
        return EncodeCodePointRefs(text).Text;
    case ReferenceStyle::Utf8Unreferenced:
        break;
    }
    return {};
}

// The fields a request encodes: the subject and the name only where they are switched on.
struct Field
{
    EncodeField Which;
    const std::string* Text;
};

// The styles for UTF-8: each field, in order, is well-formed and (with references) holds no C1
// control. False with the result's error set at the first that fails.
bool CheckUtf8Fields(const EncodeRequest& request, EncodeResult& result)
{
    const Field fields[] = {{EncodeField::Address, &request.Address},
                            {EncodeField::Subject, request.SubjectEnabled ? &request.Subject : nullptr},
                            {EncodeField::Name, request.NameEnabled ? &request.Name : nullptr}};
    const bool references = request.References == ReferenceStyle::CodePoints;
    for (const Field& field : fields)
    {
        if (field.Text == nullptr)
            continue;
        const std::string_view text = *field.Text;
        for (std::size_t offset = 0; offset < text.size();)
        {
            char32_t codePoint = 0;
            const std::size_t length = DecodeUtf8At(text, offset, codePoint);
            if (length == 0 || (references && IsC1Control(codePoint)))
            {
                result.Status = length == 0 ? EncodeStatus::InvalidUtf8 : EncodeStatus::C1Control;
                result.ErrorField = field.Which;
                result.ErrorOffset = offset;
                result.ErrorCodePoint = length == 0 ? 0 : codePoint;
                return false;
            }
            offset += length;
        }
    }
    return true;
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
    std::string encoded;
    // The one allocation: six bytes per byte at most, and room for the last block copy.
    encoded.reserve(6 * text.size() + kCopySlack);
    const unsigned char* in = reinterpret_cast<const unsigned char*>(text.data());
    std::size_t left = text.size();
    while (left > 0)
    {
        const std::size_t count = left < kPieceBytes ? left : kPieceBytes;
        const std::size_t start = encoded.size();
        encoded.resize(start + 6 * count + kCopySlack);
        char* const first = &encoded[start];
        const char* const last = WriteCharRefs(first, in, count);
        encoded.resize(start + static_cast<std::size_t>(last - first));
        in += count;
        left -= count;
    }
    return encoded;
}

EncodeResult Encode(const EncodeRequest& request)
{
    EncodeResult result;
    result.SubjectEnabled = request.SubjectEnabled;
    result.NameEnabled = request.NameEnabled;
    if (request.References != ReferenceStyle::Windows1252Bytes && !CheckUtf8Fields(request, result))
        return result;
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
            encodedSubject = EncodeRefs(subjectQuery, request.References);
        }
    }

    const std::string encodedAddress = EncodeRefs(request.Address, request.References);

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
            encodedNameStore = EncodeRefs(request.Name, request.References);
            encodedName = encodedNameStore;
            plainName = request.Name;
        }
    }

    if (request.References != ReferenceStyle::Utf8Unreferenced)
    {
        result.UnicodeText = Concat({encodedAddress, encodedSubject});
        result.MailtoText = Concat({kEncodedScheme, encodedAddress, encodedSubject});
        result.LinkText =
            Concat({kLinkOpen, kEncodedScheme, encodedAddress, encodedSubject, kLinkTagEnd, encodedName, kLinkClose});
    }
    result.UnicodePlain = Concat({request.Address, subjectQuery});
    result.MailtoPlain = Concat({kPlainScheme, request.Address, subjectQuery});
    result.LinkPlain =
        Concat({kLinkOpen, kPlainScheme, request.Address, subjectQuery, kLinkTagEnd, plainName, kLinkClose});
    result.JavaScriptLines = BuildJavaScriptSnippet(request.Address, subjectQuery, result.NameEnabled, request.Name);
    return result;
}

} // namespace tarnwerk
