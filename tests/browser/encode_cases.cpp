// Prints what the engine makes of each request read from stdin, for the browser test to place in a page.
// One request per input line, five fields separated by blanks:
//   <subject-on 0|1> <name-on 0|1> <address-hex> <subject-hex> <name-hex>     ("-" is an empty text)
// One answer line per request, fields separated by blanks, every text in hex ("-" when empty):
//   <status Ok|EmptyAddress> <MailtoText> <UnicodeText> <LinkText> <script line 1> ... <script line 7>
// Hex keeps every byte intact through the pipe, whatever the case holds.
#include "encoder/Encoder.h"

#include <cstdio>
#include <iostream>
#include <sstream>
#include <string>

namespace
{

bool Unhex(const std::string& text, std::string& out)
{
    out.clear();
    if (text == "-")
        return true;
    if (text.size() % 2 != 0)
        return false;
    for (std::size_t i = 0; i < text.size(); i += 2)
    {
        unsigned value = 0;
        if (std::sscanf(text.c_str() + i, "%2x", &value) != 1)
            return false;
        out.push_back(static_cast<char>(value));
    }
    return true;
}

std::string Hex(const std::string& bytes)
{
    if (bytes.empty())
        return "-";
    static const char digits[] = "0123456789abcdef";
    std::string out;
    out.reserve(2 * bytes.size());
    for (unsigned char c : bytes)
    {
        out.push_back(digits[c >> 4]);
        out.push_back(digits[c & 15]);
    }
    return out;
}

} // namespace

int main()
{
    std::string line;
    int number = 0;
    while (std::getline(std::cin, line))
    {
        ++number;
        std::istringstream fields(line);
        std::string subjectOn, nameOn, address, subject, name;
        tarnwerk::EncodeRequest request;
        if (!(fields >> subjectOn >> nameOn >> address >> subject >> name) || !Unhex(address, request.Address) ||
            !Unhex(subject, request.Subject) || !Unhex(name, request.Name))
        {
            std::fprintf(stderr, "encode_cases: line %d is not a request: %s\n", number, line.c_str());
            return 2;
        }
        request.SubjectEnabled = subjectOn == "1";
        request.NameEnabled = nameOn == "1";

        const tarnwerk::EncodeResult result = tarnwerk::Encode(request);
        std::cout << (result.Status == tarnwerk::EncodeStatus::Ok ? "Ok" : "EmptyAddress") << ' '
                  << Hex(result.MailtoText) << ' ' << Hex(result.UnicodeText) << ' ' << Hex(result.LinkText);
        for (const std::string& scriptLine : result.JavaScriptLines)
            std::cout << ' ' << Hex(scriptLine);
        std::cout << '\n';
    }
    return 0;
}
