// The clipboard as plain ANSI text (CF_TEXT).
#pragma once

#include "gui/Win32.h"

#include <string>
#include <string_view>

namespace gui
{

// Empties the clipboard and puts `bytes` on it as CF_TEXT with its terminating zero byte, and
// nothing else. A CF_TEXT text ends at its first zero byte, so a zero inside `bytes` ends the text
// there: the clipboard then holds exactly what every reader of it sees, no hidden bytes behind it.
// `owner` becomes the clipboard's owner (may be null).
// Fails with "Zwischenablage kann nicht geöffnet werden" when the clipboard cannot be opened
// (another window holds it; tried once, the clipboard keeps its earlier content), and with a text
// of its own when the memory or the hand-over fails. The clipboard is never left open.
Status SetClipboardText(HWND owner, std::string_view bytes);

} // namespace gui
