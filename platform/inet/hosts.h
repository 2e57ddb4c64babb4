// Every web host the programs and plug-ins reach is a configuration value, so that tests can
// point them at local servers. Values come from "hosts.ini" in the program folder ([Hosts]
// key=value), or from the file named by $VIDRELLA_HOSTS when set; the built-in default is
// used for any key the file does not name.
#pragma once

#include <string_view>

#include "platform/text/text.h"

namespace inet {

txt::Text Host(std::string_view key, txt::View builtInDefault);

}  // namespace inet
