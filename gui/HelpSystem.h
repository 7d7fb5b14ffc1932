// The application's help handler: the object installed as such while it exists. No control of the
// program carries a help context, so no request ever reaches it and it has none to serve.
#pragma once

namespace gui
{

class HelpSystem
{
public:
    virtual ~HelpSystem() = default;
};

// Whatever holds the current help handler (the application object).
class HelpSystemHost
{
public:
    virtual ~HelpSystemHost() = default;
    // Installs `handler` (may be null) and returns the one installed before.
    virtual HelpSystem* SetHelpSystem(HelpSystem* handler) = 0;
    virtual HelpSystem* CurrentHelpSystem() const = 0;
};

} // namespace gui
