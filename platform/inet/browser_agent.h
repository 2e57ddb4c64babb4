// The browser user agents the programs and plug-ins present to web sites. Every caller draws
// its own numbers (each has its own order and range of draws); the texts are built here.
#pragma once

#include "platform/text/text.h"

namespace inet {

// How items inside the parentheses are separated: "; " or ";" (the plug-ins' spelling).
enum class AgentStyle { kSpaced, kCompact };

struct AgentChoice {
  int form = 0;     // 0 Firefox, 1 Safari, 2 Internet Explorer, 3 Chrome, 4 Firefox without a
                    // blank before the parenthesis; anything else Opera
  int mozilla = 3;  // major number of the "Mozilla/" prefix (forms 0, 1, 2 and 4)
  int msie = 6;     // major version of form 2
  int opera = 55;   // minor version of the Opera form
};

txt::Text BrowserAgentText(const AgentChoice& choice, AgentStyle style);

}  // namespace inet
