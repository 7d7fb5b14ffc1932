// Internal to cli/browser: reading a page where its scripts cannot reach (a world of the tool's
// own, and the protocol's document for what shadow roots hold), letting its virtual time run, and
// level 6's presses.
#pragma once

#include "cli/browser/Browser.h"
#include "cli/browser/Connection.h"

#include <chrono>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <vector>

namespace tarnwerk::cli
{

struct Pressable
{
    long long Node = 0; // backendNodeId
    bool Focusable = false;
    bool ClickLink = false; // one of ours: data-tarnwerk
};

// What the protocol's document (DOM.getDocument with pierce) holds beyond the serialised DOM, and
// level 6's elements to press, walked without recursion (a page may nest as deep as it likes).
struct DomWalk
{
    std::vector<std::string> Shadowed;
    std::vector<Pressable> Pressables;
    std::map<long long, std::string> Hrefs; // of each element with one
    std::set<long long> Roots;              // the document, html and body: no element to press
};

// Reads the page in the tab: the harvest in a world of the tool's own, the protocol's document for
// the shadow roots. url: the page's, which the document must still be.
std::optional<BrowserError> ReadPage(Connection& connection, const std::string& session, const std::string& target,
                                     const std::string& url, BrowserClock::time_point deadline, RenderedPage& page,
                                     DomWalk& walk, int& world);

// Lets the page's virtual time run for budget (its timers fire) and waits for it.
std::optional<BrowserError> RunVirtualTime(Connection& connection, const std::string& session,
                                           std::chrono::milliseconds budget, BrowserClock::time_point deadline);

// Level 6: presses each element as trusted input does (the pointer moved onto it, pressed and
// released, and Enter on one that takes the focus), until pressDeadline; then lets the page's
// timers run and reads it again. Elements that a press removed or hid are passed over.
std::optional<BrowserError> Press(Connection& connection, const std::string& session, const std::string& target,
                                  const std::string& url, int world, DomWalk& walk,
                                  BrowserClock::time_point pressDeadline, BrowserClock::time_point deadline,
                                  ClickedPage& clicked);

} // namespace tarnwerk::cli
