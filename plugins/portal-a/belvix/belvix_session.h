// belvix's own internet session, with the agent the product keeps in network.dat.
#pragma once

#include "plugins/portal-a/common/portal_data.h"

namespace belvix {

void InitSide(InetHandle* hostSession);
// Whether the library runs inside the sibling program that brings its own session.
bool RunsInSiblingProgram(pa::View programPath);
pa::Text SpecialFolder(int folderId);  // with a trailing separator; "" for unknown ids
pa::Text ProgramFile();                // the running program's file, at most 260 characters

}  // namespace belvix
