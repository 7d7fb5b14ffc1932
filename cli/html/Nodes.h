// Internal to cli/html: the node helpers that the parse and the structure reading both use.
#pragma once

#include <gumbo.h>

namespace tarnwerk::cli
{

inline bool IsElement(const GumboNode* node)
{
    return node->type == GUMBO_NODE_ELEMENT || node->type == GUMBO_NODE_TEMPLATE;
}

inline const GumboVector& Children(const GumboNode* node)
{
    return node->type == GUMBO_NODE_DOCUMENT ? node->v.document.children : node->v.element.children;
}

} // namespace tarnwerk::cli
