// kaptero's log-in state and its sibling libraries.
#pragma once

#include <cstdint>

#include "plugins/portal-a/common/portal_data.h"

namespace kaptero {

enum LoginStates : int32_t { kLoggedOut = 0, kLoggedIn = 1, kLoginRequested = 2 };

int32_t LoginState();
void SetLoginData(pa::View user, pa::View password);
void LogIn();
void LogOut();
void MarkLoggedOut();  // a page said the video needs an account

void OpenSiblings();   // the window-theme and log-in libraries, at initSide
void CloseLoginWindow();

}  // namespace kaptero
