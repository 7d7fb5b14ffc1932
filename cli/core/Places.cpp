#include "cli/core/Places.h"

namespace tarnwerk::cli
{

const char* LeftAloneReason(Place place)
{
    switch (place)
    {
    case Place::Text:
    case Place::MailtoHref:
    case Place::AttributeValue:
    case Place::DataBlock:
        return nullptr;
    case Place::Script:
        return "script";
    case Place::Style:
        return "style";
    case Place::Textarea:
        return "textarea";
    case Place::RawText:
        return "raw text element";
    case Place::Comment:
        return "comment";
    case Place::Attribute:
        return "attribute";
    case Place::Markup:
        return "markup";
    case Place::EmailOff:
        return "email_off region";
    case Place::Noscript:
        return "noscript";
    case Place::SelectContent:
        return "select content";
    case Place::Ignored:
        return "data-tarnwerk-ignore";
    case Place::BeforeDeclaration:
        return "would move the charset declaration past byte 1024";
    case Place::ContinuedAddress:
        return "written as references, not as a click link: the characters around it continue the address";
    }
    return "markup";
}

} // namespace tarnwerk::cli
