// The application's help handler: the object that serves help requests while it is installed.
#pragma once

#include <cstdint>

namespace gui
{

class HelpSystem
{
public:
    virtual ~HelpSystem() = default;
    // A help request (a command with its data word); returns true when it was served.
    virtual bool HelpCommand(unsigned command, std::uintptr_t data) = 0;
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
