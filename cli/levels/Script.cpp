#include "cli/levels/Script.h"

#include "encoder/CodePoints.h"

#include <map>
#include <string>

namespace tarnwerk::cli
{
namespace
{

enum class Kind
{
    Identifier,
    Number,
    String,         // also a template without substitutions
    TemplateHead,   // `...${
    TemplateMiddle, // }...${
    TemplateTail,   // }...`
    Punctuator,
    End
};

struct Token
{
    Kind Type = Kind::End;
    std::string_view Source;
    MappedText Value;  // cooked string value
    double Number = 0; // numeric literal
    std::uint32_t Offset = 0;
};

bool IsIdentifierStart(unsigned char c)
{
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '_' || c == '$' || c >= 0x80;
}

bool IsIdentifierPart(unsigned char c)
{
    return IsIdentifierStart(c) || (c >= '0' && c <= '9');
}

// The \u escape after "\u" at text[i]: four hex digits or braced ones. Its value and the bytes
// it takes; 0 bytes where there is none.
std::size_t ReadUnicodeEscape(std::string_view text, std::size_t i, char32_t& value)
{
    if (i < text.size() && text[i] == '{')
    {
        std::size_t end = i + 1;
        std::uint32_t v = 0;
        while (end < text.size() && HexValue(text[end]) >= 0 && v <= 0x10FFFF)
            v = v * 16 + static_cast<std::uint32_t>(HexValue(text[end++]));
        if (end == i + 1 || end >= text.size() || text[end] != '}' || v > 0x10FFFF)
            return 0;
        value = v;
        return end + 1 - i;
    }
    std::uint32_t v = 0;
    for (std::size_t k = 0; k < 4; ++k)
    {
        const int digit = i + k < text.size() ? HexValue(text[i + k]) : -1;
        if (digit < 0)
            return 0;
        v = v * 16 + static_cast<std::uint32_t>(digit);
    }
    value = v;
    return 4;
}

// The length of the UTF-8 character at text[i] (1 for a byte that begins none).
std::size_t CharacterLength(std::string_view text, std::size_t i)
{
    char32_t c;
    const std::size_t length = DecodeUtf8At(text, i, c);
    return length == 0 ? 1 : length;
}

// The escapes that stand for a code point, their letter at text[i] (after the backslash): \xHH,
// \u (a surrogate pair of two escapes joined) and legacy octal, up to three digits and at most
// \377. The code point and the bytes taken from i on; 0 bytes for none of them.
std::size_t ReadCodePointEscape(std::string_view text, std::size_t i, char32_t& value)
{
    const char c = text[i];
    if (c == 'x')
    {
        const int high = i + 1 < text.size() ? HexValue(text[i + 1]) : -1;
        const int low = high >= 0 && i + 2 < text.size() ? HexValue(text[i + 2]) : -1;
        value = static_cast<char32_t>(high * 16 + low);
        return low < 0 ? 0 : 3;
    }
    if (c == 'u')
    {
        std::size_t taken = ReadUnicodeEscape(text, i + 1, value);
        if (taken == 0)
            return 0;
        taken += 1;
        char32_t low = 0;
        if (value >= 0xD800 && value <= 0xDBFF && text.substr(i + taken, 2) == "\\u")
        {
            const std::size_t lowDigits = ReadUnicodeEscape(text, i + taken + 2, low);
            if (lowDigits != 0 && low >= 0xDC00 && low <= 0xDFFF)
            {
                value = 0x10000 + ((value - 0xD800) << 10) + (low - 0xDC00);
                taken += 2 + lowDigits;
            }
        }
        return taken;
    }
    if (c < '0' || c > '7')
        return 0;
    value = static_cast<char32_t>(c - '0');
    std::size_t taken = 1;
    while (taken < 3 && i + taken < text.size() && text[i + taken] >= '0' && text[i + taken] <= '7' &&
           value * 8 + static_cast<char32_t>(text[i + taken] - '0') <= 0377)
        value = value * 8 + static_cast<char32_t>(text[i + taken++] - '0');
    return taken;
}

class Tokenizer
{
public:
    Tokenizer(std::string_view text, std::uint32_t base) : text_(text), base_(base) {}

    std::vector<Token> Run()
    {
        std::vector<Token> tokens;
        while (true)
        {
            SkipBlanksAndComments();
            if (pos_ >= text_.size())
                break;
            tokens.push_back(Next(tokens));
        }
        return tokens;
    }

private:
    std::uint32_t At(std::size_t i) const { return base_ + static_cast<std::uint32_t>(i); }
    char Peek(std::size_t ahead = 0) const { return pos_ + ahead < text_.size() ? text_[pos_ + ahead] : '\0'; }
    bool StartsWith(std::string_view word) const { return text_.substr(pos_, word.size()) == word; }

    void SkipLine()
    {
        while (pos_ < text_.size() && text_[pos_] != '\n' && text_[pos_] != '\r')
            ++pos_;
    }

    void SkipBlanksAndComments()
    {
        while (pos_ < text_.size())
        {
            const char c = text_[pos_];
            if (c == '\n' || c == '\r')
            {
                lineStart_ = true;
                ++pos_;
            }
            else if (c == ' ' || c == '\t' || c == '\f' || c == '\v')
            {
                ++pos_;
            }
            else if (StartsWith("//") || StartsWith("<!--") || (lineStart_ && StartsWith("-->")))
            {
                // "<!--" anywhere and "-->" at the start of a line are line comments in inline scripts.
                SkipLine();
            }
            else if (StartsWith("/*"))
            {
                const std::size_t end = text_.find("*/", pos_ + 2);
                const std::string_view body =
                    text_.substr(pos_, end == std::string_view::npos ? text_.size() - pos_ : end - pos_);
                if (body.find('\n') != std::string_view::npos || body.find('\r') != std::string_view::npos)
                    lineStart_ = true;
                pos_ = end == std::string_view::npos ? text_.size() : end + 2;
            }
            else
            {
                return;
            }
        }
    }

    // Reads one escape, its backslash at pos_, into out.
    void ReadEscape(MappedText& out) { pos_ += ReadScriptEscape(text_, pos_, At(pos_), out); }

    void AppendSourceCharacter(MappedText& out, std::uint32_t offset)
    {
        char32_t c;
        std::size_t length = DecodeUtf8At(text_, pos_, c);
        if (length == 0)
            length = 1;
        out.Append(text_.substr(pos_, length), offset);
        pos_ += length;
    }

    Token ReadString(char quote)
    {
        Token token;
        token.Type = Kind::String;
        token.Offset = At(pos_);
        const std::size_t start = pos_++;
        while (pos_ < text_.size() && text_[pos_] != quote && text_[pos_] != '\n' && text_[pos_] != '\r')
        {
            if (text_[pos_] == '\\')
                ReadEscape(token.Value);
            else
                AppendSourceCharacter(token.Value, At(pos_));
        }
        if (pos_ < text_.size() && text_[pos_] == quote)
            ++pos_;
        token.Source = text_.substr(start, pos_ - start);
        return token;
    }

    // The cooked text of a template piece from pos_ up to "`" or "${".
    Token ReadTemplatePiece(bool head)
    {
        Token token;
        token.Offset = At(pos_);
        const std::size_t start = pos_;
        while (pos_ < text_.size() && text_[pos_] != '`' && !StartsWith("${"))
        {
            if (text_[pos_] == '\\')
                ReadEscape(token.Value);
            else if (text_[pos_] == '\r')
            {
                // Template strings read CR LF and CR as LF.
                token.Value.Append('\n', At(pos_));
                pos_ += Peek(1) == '\n' ? 2 : 1;
            }
            else
                AppendSourceCharacter(token.Value, At(pos_));
        }
        const bool substitution = StartsWith("${");
        pos_ += pos_ < text_.size() ? (substitution ? 2 : 1) : 0;
        if (substitution)
            templateDepths_.push_back(braceDepth_);
        token.Type = head ? (substitution ? Kind::TemplateHead : Kind::String)
                          : (substitution ? Kind::TemplateMiddle : Kind::TemplateTail);
        token.Source = text_.substr(start, pos_ - start);
        return token;
    }

    bool RegexAllowed(const std::vector<Token>& tokens) const
    {
        if (tokens.empty())
            return true;
        const Token& last = tokens.back();
        if (last.Type == Kind::Identifier)
            return last.Source == "return" || last.Source == "typeof" || last.Source == "case" || last.Source == "in" ||
                   last.Source == "of" || last.Source == "void";
        if (last.Type == Kind::Punctuator)
            return last.Source != ")" && last.Source != "]" && last.Source != "}";
        return false;
    }

    void SkipRegex()
    {
        ++pos_;
        bool inClass = false;
        while (pos_ < text_.size() && text_[pos_] != '\n')
        {
            const char c = text_[pos_++];
            if (c == '\\')
                ++pos_;
            else if (c == '[')
                inClass = true;
            else if (c == ']')
                inClass = false;
            else if (c == '/' && !inClass)
                break;
        }
        while (pos_ < text_.size() && IsIdentifierPart(static_cast<unsigned char>(text_[pos_])))
            ++pos_;
    }

    Token Next(const std::vector<Token>& tokens)
    {
        lineStart_ = false;
        const char c = text_[pos_];
        const unsigned char u = static_cast<unsigned char>(c);
        if (c == '"' || c == '\'')
            return ReadString(c);
        if (c == '`')
        {
            ++pos_;
            return ReadTemplatePiece(true);
        }
        if (c == '}' && !templateDepths_.empty() && templateDepths_.back() == braceDepth_)
        {
            templateDepths_.pop_back();
            ++pos_;
            return ReadTemplatePiece(false);
        }
        Token token;
        token.Offset = At(pos_);
        const std::size_t start = pos_;
        if (IsIdentifierStart(u))
        {
            while (pos_ < text_.size() && IsIdentifierPart(static_cast<unsigned char>(text_[pos_])))
                ++pos_;
            token.Type = Kind::Identifier;
        }
        else if ((c >= '0' && c <= '9') || (c == '.' && Peek(1) >= '0' && Peek(1) <= '9'))
        {
            token.Type = Kind::Number;
            if (c == '0' && (Peek(1) == 'x' || Peek(1) == 'X'))
            {
                pos_ += 2;
                while (HexValue(Peek()) >= 0)
                    token.Number = token.Number * 16 + HexValue(text_[pos_++]);
            }
            else
            {
                std::string digits;
                while (pos_ < text_.size() && ((text_[pos_] >= '0' && text_[pos_] <= '9') || text_[pos_] == '.'))
                    digits.push_back(text_[pos_++]);
                token.Number = std::strtod(digits.c_str(), nullptr);
            }
            while (pos_ < text_.size() && IsIdentifierPart(static_cast<unsigned char>(text_[pos_])))
                ++pos_;
        }
        else if (c == '/' && RegexAllowed(tokens))
        {
            SkipRegex();
            token.Type = Kind::Punctuator; // a regular expression: an operand nobody folds
            token.Source = "regex";
            return token;
        }
        else
        {
            token.Type = Kind::Punctuator;
            if (StartsWith("+=") || StartsWith("==") || StartsWith("=>") || StartsWith("++"))
                pos_ += 2;
            else
                ++pos_;
            if (c == '{')
                ++braceDepth_;
            else if (c == '}' && braceDepth_ > 0)
                --braceDepth_;
        }
        token.Source = text_.substr(start, pos_ - start);
        return token;
    }

    std::string_view text_;
    std::uint32_t base_;
    std::size_t pos_ = 0;
    bool lineStart_ = true;
    int braceDepth_ = 0;
    std::vector<int> templateDepths_;
};

// The longest constant the folder builds; a harvester does not look at longer ones either.
constexpr std::size_t kLongestConstant = 1 << 20;

// A value while folding: a string, or a number that becomes a string when joined with one.
struct Value
{
    bool Known = false;
    bool IsNumber = false;
    double Number = 0;
    std::uint32_t NumberOffset = 0; // where the number's literal begins
    MappedText Text;
};

std::string NumberText(double number)
{
    if (number == static_cast<double>(static_cast<long long>(number)))
        return std::to_string(static_cast<long long>(number));
    return std::to_string(number);
}

class Folder
{
public:
    Folder(const std::vector<Token>& tokens, std::size_t scriptSize)
        : tokens_(tokens), budget_(16 * scriptSize + kLongestConstant)
    {
    }

    std::vector<MappedText> Run()
    {
        // A script that doubles a string in a loop of statements would grow its constants without
        // end: folding stops once it has written sixteen times the script's size (and a megabyte).
        while (pos_ < tokens_.size() && spent_ < budget_)
            Statement();
        return std::move(constants_);
    }

private:
    const Token& Tok(std::size_t ahead = 0) const
    {
        static const Token end;
        return pos_ + ahead < tokens_.size() ? tokens_[pos_ + ahead] : end;
    }
    bool IsPunct(const Token& t, std::string_view p) const { return t.Type == Kind::Punctuator && t.Source == p; }
    bool IsWord(const Token& t, std::string_view w) const { return t.Type == Kind::Identifier && t.Source == w; }

    void Record(const Value& value)
    {
        if (value.Known && !value.IsNumber && !value.Text.Text.empty())
        {
            spent_ += value.Text.Text.size();
            constants_.push_back(value.Text);
        }
    }

    void Statement()
    {
        if (IsWord(Tok(), "var") || IsWord(Tok(), "let") || IsWord(Tok(), "const"))
        {
            ++pos_;
            return;
        }
        if (Tok().Type == Kind::Identifier && (IsPunct(Tok(1), "=") || IsPunct(Tok(1), "+=")))
        {
            const std::string name(Tok().Source);
            const bool append = IsPunct(Tok(1), "+=");
            pos_ += 2;
            Value value = Expression();
            if (append)
            {
                const auto known = variables_.find(name);
                if (known == variables_.end() || !value.Known)
                {
                    variables_.erase(name);
                    return;
                }
                Value joined = known->second;
                if (!Join(joined, value))
                {
                    variables_.erase(name);
                    return;
                }
                value = std::move(joined);
                Record(value);
            }
            if (value.Known)
                variables_[name] = std::move(value);
            else
                variables_.erase(name);
            return;
        }
        const std::size_t before = pos_;
        if (StartsOperand())
            Expression();
        if (pos_ == before)
            ++pos_;
    }

    bool StartsOperand() const
    {
        const Token& t = Tok();
        return t.Type == Kind::String || t.Type == Kind::TemplateHead || t.Type == Kind::Number || IsPunct(t, "(") ||
               (t.Type == Kind::Identifier && (variables_.count(std::string(t.Source)) != 0 || IsWord(t, "String")));
    }

    // Joins right onto left; false when the result would pass kLongestConstant (then left is
    // no constant any more for the caller).
    static bool Join(Value& left, const Value& right)
    {
        if (left.IsNumber && right.IsNumber)
        {
            left.Number += right.Number;
            return true;
        }
        if (left.Text.Text.size() + right.Text.Text.size() > kLongestConstant)
            return false;
        if (left.IsNumber)
        {
            left.Text = {};
            left.Text.Append(NumberText(left.Number), left.NumberOffset);
            left.IsNumber = false;
        }
        if (right.IsNumber)
            left.Text.Append(NumberText(right.Number), right.NumberOffset);
        else
            left.Text.Append(right.Text);
        return true;
    }

    // A chain of operands joined by "+". A part that is not a constant ends the chain: the
    // constant joined so far is recorded on its own, and the chain's value is unknown.
    Value Expression()
    {
        Value value = Operand();
        if (!value.Known)
            return {};
        // A member access or call on an operand ('x'.split("").reverse()...) makes another value:
        // the operand is a constant of its own, and the chain's value is unknown.
        const auto usedFurther = [&](const Value& operand) {
            if (!IsPunct(Tok(), ".") && !IsPunct(Tok(), "["))
                return false;
            Record(operand);
            return true;
        };
        if (usedFurther(value))
            return {};
        while (IsPunct(Tok(), "+"))
        {
            ++pos_;
            const Value next = Operand();
            if (next.Known && usedFurther(next))
            {
                Record(value);
                return {};
            }
            if (!next.Known || !Join(value, next))
            {
                Record(value);
                return {};
            }
        }
        Record(value);
        return value;
    }

    Value Operand()
    {
        const Token& t = Tok();
        Value value;
        if (t.Type == Kind::String)
        {
            ++pos_;
            value.Known = true;
            value.Text = t.Value;
            return value;
        }
        if (t.Type == Kind::Number)
        {
            ++pos_;
            value.Known = true;
            value.IsNumber = true;
            value.Number = t.Number;
            value.NumberOffset = t.Offset;
            return value;
        }
        if (t.Type == Kind::TemplateHead)
            return Template();
        if (IsPunct(t, "("))
        {
            ++pos_;
            value = Expression();
            if (!IsPunct(Tok(), ")"))
                return {};
            ++pos_;
            return value;
        }
        if (IsWord(t, "String") && IsPunct(Tok(1), ".") && IsWord(Tok(2), "fromCharCode") && IsPunct(Tok(3), "("))
            return FromCharCode();
        if (t.Type == Kind::Identifier)
        {
            const auto known = variables_.find(std::string(t.Source));
            // A variable followed by a member access or call is no longer the constant.
            if (known != variables_.end() && !IsPunct(Tok(1), ".") && !IsPunct(Tok(1), "(") && !IsPunct(Tok(1), "["))
            {
                ++pos_;
                spent_ += known->second.Text.Text.size();
                return known->second;
            }
        }
        return {};
    }

    Value Template()
    {
        Value value;
        value.Known = true;
        value.Text = Tok().Value;
        ++pos_;
        while (true)
        {
            const Value inner = Expression();
            const Token& piece = Tok();
            if (piece.Type != Kind::TemplateMiddle && piece.Type != Kind::TemplateTail)
                return {};
            ++pos_;
            if (!inner.Known || (value.Known && !Join(value, inner)))
                value.Known = false;
            if (value.Known)
                value.Text.Append(piece.Value);
            if (piece.Type == Kind::TemplateTail)
                return value.Known ? value : Value{};
        }
    }

    Value FromCharCode()
    {
        pos_ += 4;
        Value value;
        value.Known = true;
        while (!IsPunct(Tok(), ")"))
        {
            const std::uint32_t offset = Tok().Offset;
            const Value code = Expression();
            if (!code.Known || !code.IsNumber)
                return {};
            // ToUint16 of the argument, one UTF-16 unit each; lone surrogates read as U+FFFD.
            char32_t unit = static_cast<char32_t>(static_cast<long long>(code.Number) & 0xFFFF);
            if (unit >= 0xD800 && unit <= 0xDFFF)
                unit = 0xFFFD;
            value.Text.AppendCodePoint(unit, offset);
            if (IsPunct(Tok(), ","))
                ++pos_;
            else if (!IsPunct(Tok(), ")"))
                return {};
        }
        ++pos_;
        return value;
    }

    const std::vector<Token>& tokens_;
    std::size_t pos_ = 0;
    std::size_t budget_;
    std::size_t spent_ = 0;
    std::map<std::string, Value> variables_;
    std::vector<MappedText> constants_;
};

} // namespace

std::vector<MappedText> FoldScriptConstants(std::string_view script, std::uint32_t base)
{
    const std::vector<Token> tokens = Tokenizer(script, base).Run();
    std::vector<MappedText> constants = Folder(tokens, script.size()).Run();
    // A constant holding a mailto: URL is read as a link's URL too, as level 2 reads an href.
    const std::size_t folded = constants.size();
    for (std::size_t i = 0; i < folded; ++i)
    {
        MappedText decoded = DecodeMailtoEscapes(constants[i]);
        if (decoded.Text != constants[i].Text)
            constants.push_back(std::move(decoded));
    }
    return constants;
}

std::size_t ReadScriptEscape(std::string_view text, std::size_t at, std::uint32_t offset, MappedText& out)
{
    const std::size_t i = at + 1; // after the backslash
    if (i >= text.size())
        return 1;
    const char c = text[i];
    constexpr std::string_view kLetters = "n\nr\rt\tb\bf\fv\v"; // each letter, then what it stands for
    for (std::size_t k = 0; k < kLetters.size(); k += 2)
    {
        if (c == kLetters[k])
        {
            out.Append(kLetters[k + 1], offset);
            return 2;
        }
    }
    // A line continuation (CR, LF, CR LF, U+2028, U+2029 after the backslash) adds nothing.
    if (c == '\r')
        return text.substr(i + 1, 1) == "\n" ? 3 : 2;
    if (c == '\n')
        return 2;
    if (text.substr(i, 3) == "\xE2\x80\xA8" || text.substr(i, 3) == "\xE2\x80\xA9")
        return 4;
    char32_t value = 0;
    if (const std::size_t taken = ReadCodePointEscape(text, i, value))
    {
        out.AppendCodePoint(value >= 0xD800 && value <= 0xDFFF ? 0xFFFD : value, offset);
        return 1 + taken;
    }
    // Any other character stands for itself (a malformed \x or \u for its letter); a multi-byte one
    // is copied whole.
    const std::size_t length = CharacterLength(text, i);
    out.Append(text.substr(i, length), offset);
    return 1 + length;
}

MappedText DecodeScriptEscapes(std::string_view text, std::uint32_t base)
{
    MappedText out;
    out.Text.reserve(text.size());
    out.Offsets.reserve(text.size());
    for (std::size_t i = 0; i < text.size();)
    {
        const auto at = static_cast<std::uint32_t>(base + i);
        if (text[i] == '\\')
        {
            i += ReadScriptEscape(text, i, at, out);
            continue;
        }
        out.Append(text[i], at);
        ++i;
    }
    return out;
}

} // namespace tarnwerk::cli
