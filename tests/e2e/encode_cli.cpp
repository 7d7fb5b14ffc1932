// Prints what the engine makes of one request, for the end-to-end tests to compare the clipboard with.
//   encode_cli <address-hex> <subject-on 0|1> <subject-hex> <name-on 0|1> <name-hex>
// Hex keeps every byte intact across the command line ("-" stands for an empty text). The answer is
// one JSON line of hex texts; "JavaScript" is the seven lines as the script page holds them, each
// followed by CR LF.
#include "encoder/Encoder.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

namespace
{

std::string Unhex(const char* text)
{
    std::string out;
    if (std::strcmp(text, "-") == 0)
        return out;
    for (size_t i = 0; text[i] && text[i + 1]; i += 2)
    {
        char pair[3] = {text[i], text[i + 1], 0};
        out += static_cast<char>(std::strtoul(pair, nullptr, 16));
    }
    return out;
}

std::string Hex(const std::string& bytes)
{
    static const char digits[] = "0123456789abcdef";
    std::string out;
    for (unsigned char c : bytes)
    {
        out += digits[c >> 4];
        out += digits[c & 15];
    }
    return out;
}

} // namespace

int main(int argc, char** argv)
{
    if (argc != 6)
    {
        std::fprintf(stderr, "usage: encode_cli <address-hex> <0|1> <subject-hex> <0|1> <name-hex>\n");
        return 2;
    }
    tarnwerk::EncodeRequest request;
    request.Address = Unhex(argv[1]);
    request.SubjectEnabled = std::strcmp(argv[2], "1") == 0;
    request.Subject = Unhex(argv[3]);
    request.NameEnabled = std::strcmp(argv[4], "1") == 0;
    request.Name = Unhex(argv[5]);

    const tarnwerk::EncodeResult result = tarnwerk::Encode(request);
    std::string script;
    for (const std::string& line : result.JavaScriptLines)
        script += line + "\r\n";

    std::printf("{\"Status\":\"%s\",\"SubjectEnabled\":%d,\"NameEnabled\":%d,"
                "\"MailtoText\":\"%s\",\"MailtoPlain\":\"%s\",\"UnicodeText\":\"%s\",\"UnicodePlain\":\"%s\","
                "\"LinkText\":\"%s\",\"LinkPlain\":\"%s\",\"JavaScript\":\"%s\"}\n",
                result.Status == tarnwerk::EncodeStatus::Ok ? "Ok" : "EmptyAddress", result.SubjectEnabled ? 1 : 0,
                result.NameEnabled ? 1 : 0, Hex(result.MailtoText).c_str(), Hex(result.MailtoPlain).c_str(),
                Hex(result.UnicodeText).c_str(), Hex(result.UnicodePlain).c_str(), Hex(result.LinkText).c_str(),
                Hex(result.LinkPlain).c_str(), Hex(script).c_str());
    return 0;
}
