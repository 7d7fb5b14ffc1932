// tarnwerk-cli: the engine for whole pages. The commands' work is done by pure functions over
// bytes (Check, Protect, EncodeCommand), run page by page by the pipeline; this file parses the
// options and hands over to the command.

#include "cli/edge/Commands.h"
#include "cli/edge/Options.h"
#include "cli/pipeline/Interrupt.h"

using namespace tarnwerk::cli;

int main(int argc, char** argv)
{
    Options options;
    if (const std::optional<int> exit = ParseOptions(argc, argv, options))
        return *exit;
    // Before any worker starts, so that no signal ends protect in the middle of a page; check stops
    // between pages too, its browser ended at once (RunCheck).
    if (options.Which == Command::Protect || options.Which == Command::Check)
        CatchInterrupts();
    switch (options.Which)
    {
    case Command::Encode:
        return RunEncode(options.Encode, options.Format, options.Form);
    case Command::Check:
        return RunCheck(options.Paths, options.Check, options.Form, options.Threads);
    case Command::Protect:
        return RunProtect(options.Paths, options.Protect, options.Form, options.Threads);
    case Command::Decoder:
        return RunDecoder(options.Integrity);
    }
    return kExitError;
}
