// The commands as the edge runs them: a Run function each that collects the inputs, runs the
// pipeline with the command's step (Steps.h) into its printer and gives the exit status.
#pragma once

#include "cli/edge/EncodeCommand.h"
#include "cli/edge/Printers.h"
#include "cli/edge/Steps.h"

#include <string>
#include <vector>

namespace tarnwerk::cli
{

constexpr int kExitFine = 0;
constexpr int kExitFound = 1; // check found an address, protect --dry-run would change a page
constexpr int kExitError = 2;

int RunCheck(const std::vector<std::string>& paths, const CheckSettings& settings, OutputForm form, unsigned threads);
int RunProtect(const std::vector<std::string>& paths, const ProtectSettings& settings, OutputForm form,
               unsigned threads);
int RunEncode(EncodeArguments arguments, EncodeFormat format, OutputForm form);
// The click links' decoder, or with integrity the value of its integrity attribute.
int RunDecoder(bool integrity);

} // namespace tarnwerk::cli
