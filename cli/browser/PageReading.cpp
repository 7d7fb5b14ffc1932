#include "cli/browser/PageReading.h"

#include "cli/browser/Protocol.h"

#include <algorithm>
#include <cctype>
#include <nlohmann/json.hpp>
#include <set>
#include <string_view>

using nlohmann::json;
using Clock = tarnwerk::cli::BrowserClock;

namespace tarnwerk::cli
{
namespace
{

// What the tool reads of a page once it ran, in a world of its own (Page.createIsolatedWorld):
// the page's scripts share its document but not its prototypes, getters or globals.
constexpr const char* kHarvest = R"js((() => {
  const d = document;
  const attributes = [];
  for (const element of d.getElementsByTagName('*'))
    for (const attribute of element.attributes) attributes.push(attribute.value);
  const doctype = d.doctype ? new XMLSerializer().serializeToString(d.doctype) : '';
  const root = d.documentElement;
  return {
    url: location.href,
    dom: doctype + (root ? root.outerHTML : ''),
    text: d.body ? d.body.innerText : (root ? root.innerText : ''),
    attributes,
    links: Array.from(d.links, link => link.href)
  };
})())js";

bool AsciiLowerPrefix(const std::string& text, std::string_view prefix)
{
    if (text.size() < prefix.size())
        return false;
    for (std::size_t k = 0; k < prefix.size(); ++k)
        if (std::tolower(static_cast<unsigned char>(text[k])) != prefix[k])
            return false;
    return true;
}

// The events a listener on an element may answer a press with.
bool PressEvent(const std::string& type)
{
    static const std::set<std::string> kTypes = {"click",     "mousedown", "mouseup",    "pointerdown",
                                                 "pointerup", "keydown",   "keyup",      "keypress",
                                                 "auxclick",  "dblclick",  "touchstart", "touchend"};
    return kTypes.count(type) != 0;
}

DomWalk WalkDocument(const json& root)
{
    static const std::set<std::string> kPressed = {"a", "area", "button", "input", "summary", "select", "label"};
    static const std::set<std::string> kFocusable = {"a", "area", "button", "input", "summary", "select"};
    DomWalk walk;
    std::vector<std::pair<const json*, bool>> stack = {{&root, false}};
    while (!stack.empty())
    {
        const auto [node, shadowed] = stack.back();
        stack.pop_back();
        if (!node->is_object())
            continue;
        const json& id = Field(*node, "backendNodeId");
        const long long backend = id.is_number_integer() ? id.get<long long>() : 0;
        const json& type = Field(*node, "nodeType");
        const int nodeType = type.is_number_integer() ? type.get<int>() : 0;
        const std::string name = TextField(*node, "localName");
        if (nodeType == 3 && shadowed)
            walk.Shadowed.push_back(TextField(*node, "nodeValue"));
        if (nodeType == 9 || name == "html" || name == "body")
            walk.Roots.insert(backend);
        if (nodeType == 1)
        {
            const std::vector<std::string> attributes = Strings(Field(*node, "attributes"));
            bool pressed = kPressed.count(name) != 0;
            bool focusable = kFocusable.count(name) != 0;
            bool clickLink = false;
            for (std::size_t k = 0; k + 1 < attributes.size(); k += 2)
            {
                const std::string& attribute = attributes[k];
                if (shadowed)
                    walk.Shadowed.push_back(attributes[k + 1]);
                if (attribute == "href")
                    walk.Hrefs[backend] = attributes[k + 1];
                if (attribute == "data-tarnwerk")
                    clickLink = true;
                if (attribute == "tabindex")
                    pressed = focusable = true;
                if (attribute.size() > 2 && attribute.rfind("on", 0) == 0)
                    pressed = true;
                if (attribute == "role" && (attributes[k + 1] == "button" || attributes[k + 1] == "link"))
                    pressed = true;
            }
            if (pressed && backend != 0)
                walk.Pressables.push_back({backend, focusable, clickLink});
        }
        // Pushed in reverse, so that the walk goes in document order; a frame's own document is a
        // page of its own, a template's content is inert.
        const json& children = Field(*node, "children");
        if (children.is_array())
            for (auto child = children.rbegin(); child != children.rend(); ++child)
                stack.emplace_back(&*child, shadowed);
        const json& shadowRoots = Field(*node, "shadowRoots");
        if (shadowRoots.is_array())
            for (const json& shadowRoot : shadowRoots)
                stack.emplace_back(&shadowRoot, true);
    }
    return walk;
}

// Adds to walk's elements to press those with a listener for a press, as the browser knows them (a
// page's own list could lie).
void AddListenedElements(Connection& connection, const std::string& session, int world, Clock::time_point deadline,
                         DomWalk& walk)
{
    Connection::Reply document =
        connection.Call("Runtime.evaluate", {{"expression", "document"}, {"contextId", world}}, session, deadline);
    const std::string object = TextField(Field(document.Result, "result"), "objectId");
    if (!document.Error && !object.empty())
    {
        Connection::Reply listeners =
            connection.Call("DOMDebugger.getEventListeners", {{"objectId", object}, {"depth", -1}, {"pierce", true}},
                            session, deadline);
        std::set<long long> known;
        for (const Pressable& pressable : walk.Pressables)
            known.insert(pressable.Node);
        const json& list = Field(listeners.Result, "listeners");
        if (list.is_array())
            for (const json& listener : list)
            {
                const json& id = Field(listener, "backendNodeId");
                if (!id.is_number_integer() || !PressEvent(TextField(listener, "type")))
                    continue;
                const long long node = id.get<long long>();
                if (walk.Roots.count(node) == 0 && known.insert(node).second)
                    walk.Pressables.push_back({node, false, false});
            }
    }
}

} // namespace

std::optional<BrowserError> ReadPage(Connection& connection, const std::string& session, const std::string& target,
                                     const std::string& url, Clock::time_point deadline, RenderedPage& page,
                                     DomWalk& walk, int& world)
{
    Connection::Reply created = connection.Call(
        "Page.createIsolatedWorld", {{"frameId", target}, {"worldName", "tarnwerk-cli"}}, session, deadline);
    if (created.Error)
        return created.Error;
    const json& context = Field(created.Result, "executionContextId");
    if (!context.is_number_integer())
        return BrowserError{BrowserFault::Died, "reading the page failed: the browser gave no world to read it in"};
    world = context.get<int>();
    Connection::Reply harvested =
        connection.Call("Runtime.evaluate", {{"expression", kHarvest}, {"contextId", world}, {"returnByValue", true}},
                        session, deadline);
    if (harvested.Error)
        return harvested.Error;
    if (Field(harvested.Result, "exceptionDetails").is_object())
        return BrowserError{BrowserFault::Died, "reading the page failed: " +
                                                    TextField(Field(harvested.Result, "exceptionDetails"), "text")};
    const json& value = Field(Field(harvested.Result, "result"), "value");
    const std::string shown = TextField(value, "url");
    if (WithoutFragment(shown) != WithoutFragment(url))
        return BrowserError{BrowserFault::Died, "the tab shows another document (" + shown + "), which is not read"};
    page.Dom = TextField(value, "dom");
    page.Text = TextField(value, "text");
    page.Attributes = Strings(Field(value, "attributes"));
    page.Links = Strings(Field(value, "links"));
    // A document the protocol cannot hand over whole (nested past its limit) is read without it.
    Connection::Reply document =
        connection.Call("DOM.getDocument", {{"depth", -1}, {"pierce", true}}, session, deadline);
    if (document.Error && document.Error->Fault != BrowserFault::Died)
        return document.Error;
    if (!document.Error)
        walk = WalkDocument(Field(document.Result, "root"));
    page.Shadowed = std::move(walk.Shadowed);
    walk.Shadowed.clear();
    return std::nullopt;
}

std::optional<BrowserError> RunVirtualTime(Connection& connection, const std::string& session,
                                           std::chrono::milliseconds budget, Clock::time_point deadline)
{
    connection.ForgetBudget(session);
    std::optional<BrowserError> error =
        connection
            .Call("Emulation.setVirtualTimePolicy",
                  {{"policy", "pauseIfNetworkFetchesPending"}, {"budget", budget.count()}}, session, deadline)
            .Error;
    return error ? error : connection.WaitForBudget(session, deadline);
}

std::optional<BrowserError> Press(Connection& connection, const std::string& session, const std::string& target,
                                  const std::string& url, int world, DomWalk& walk, Clock::time_point pressDeadline,
                                  Clock::time_point deadline, ClickedPage& clicked)
{
    AddListenedElements(connection, session, world, deadline, walk);
    clicked.Candidates = walk.Pressables.size();
    std::set<long long> clickLinks;
    for (const Pressable& pressable : walk.Pressables)
    {
        if (Clock::now() >= pressDeadline)
            break;
        if (pressable.ClickLink)
            clickLinks.insert(pressable.Node);
        // A plain mailto: link says its address already (level 5 reads it); pressing it would only
        // hand it off, and Chromium holds a tab that hands off several in a row.
        const auto href = walk.Hrefs.find(pressable.Node);
        if (href != walk.Hrefs.end() && AsciiLowerPrefix(href->second, "mailto:"))
            continue;
        const json node = {{"backendNodeId", pressable.Node}};
        connection.Call("DOM.scrollIntoViewIfNeeded", node, session, deadline);
        Connection::Reply quads = connection.Call("DOM.getContentQuads", node, session, deadline);
        if (quads.Error && quads.Error->Fault != BrowserFault::Died)
            return quads.Error;
        const json& quadList = Field(quads.Result, "quads");
        const json& quad = quadList.is_array() && !quadList.empty() ? quadList[0] : json();
        double x = 0;
        double y = 0;
        bool placed = true;
        for (std::size_t k = 0; k < 8 && placed; ++k)
        {
            const std::optional<double> value = NumberAt(quad, k);
            placed = value.has_value();
            (k % 2 == 0 ? x : y) += value.value_or(0) / 4;
        }
        // An event the page does not take within a second (a hand-off the browser holds it for)
        // ends the pressing: what the presses so far revealed is read all the same.
        const auto send = [&](const char* method, json params) {
            const Clock::time_point soon = std::min(deadline, Clock::now() + std::chrono::seconds(1));
            const std::optional<BrowserError> error = connection.Call(method, std::move(params), session, soon).Error;
            return !error || error->Fault != BrowserFault::TimedOut;
        };
        bool taken = true;
        const std::size_t attempts = connection.Attempts(session);
        if (placed)
            for (const char* type : {"mouseMoved", "mousePressed", "mouseReleased"})
                taken =
                    taken && send("Input.dispatchMouseEvent", {{"type", type},
                                                               {"x", x},
                                                               {"y", y},
                                                               {"button", "left"},
                                                               {"buttons", std::string(type) == "mousePressed" ? 1 : 0},
                                                               {"clickCount", 1}});
        // Enter on an element whose press handed a mailto: URL off already would hand it off again.
        const bool handedOff = connection.Attempts(session) > attempts;
        if (taken && pressable.Focusable && !handedOff && !connection.Call("DOM.focus", node, session, deadline).Error)
            for (const char* type : {"keyDown", "keyUp"})
                taken = taken && send("Input.dispatchKeyEvent", {{"type", type},
                                                                 {"key", "Enter"},
                                                                 {"code", "Enter"},
                                                                 {"windowsVirtualKeyCode", 13},
                                                                 {"text", std::string(type) == "keyDown" ? "\r" : ""}});
        if (!taken)
            break;
        ++clicked.Pressed;
        if (connection.Closed())
            break;
    }
    // What a press started on a timer (a reveal after a moment) is given a second of virtual time.
    if (std::optional<BrowserError> error =
            RunVirtualTime(connection, session, std::chrono::milliseconds(1000), deadline))
        return error;
    DomWalk after;
    if (std::optional<BrowserError> error =
            ReadPage(connection, session, target, url, deadline, clicked.After, after, world))
        return error;
    for (const long long node : clickLinks)
    {
        const auto href = after.Hrefs.find(node);
        if (href != after.Hrefs.end())
            clicked.ClickLinks.push_back(href->second);
    }
    return std::nullopt;
}

} // namespace tarnwerk::cli
