// The program's own modal dialogs, framed by the window-theme library: a question box, the
// category-name box, the video-address dialog; the about window and the help.
#pragma once

#include "platform/gui/gui.h"
#include "vidrella1/core/program_state.h"

namespace v1 {

// Where the question box puts things for a text of `lines` lines whose widest line is
// `widest` pixels.
struct QuestionGeometry {
  int width = 0, height = 0;
  int textX = 0, textY = 0, textWidth = 0, textHeight = 0;
  int checkY = 0;   // the check box's top (with a check box)
  int buttonY = 0;
};
QuestionGeometry QuestionBoxGeometry(int lines, int widest, bool withCheckBox);

// kind 4 asks yes or no: 6 yes, 7 no or Escape, 0 closed; any other kind shows OK and gives 1.
// `parent` is a window number (0: the active window, else the main window). With a check-box
// text and `checkValue`, a check box shows that value and writes its state back.
int SkinQuestionBox(View title, View text, int kind, int parent = 0, View checkText = u"", int* checkValue = nullptr);
// The category name: the typed text with 1 in *confirmed, or "" when cancelled or when there
// is no window to belong to. `parent` 0 takes the active window.
Text SkinInputBox(int* confirmed, View preset, int parent = 0);
// The video address: the typed text with *mode 1 (play, also Return) or 2 (download); ""
// when cancelled.
Text SkinInputDialog(int* mode);
// The converter's download page at the link-target service, opened in the user's browser with
// a message that says so; nothing is downloaded or run here. Always 0: the offer ends, and the
// user chooses Convert again once the converter is installed.
int ConverterOfferWindow();
// The setup's address at the link-target service `host`.
Text ConverterOfferAddress(View host, View edition, View systemLanguage, View uiLanguage);

// Closes the kept input boxes (language or skin change, quit); the next use builds them anew.
void CloseKeptDialogs();

// Builds the about window hidden; its number, 0 when it could not be opened.
int ShowAboutBox();
int AboutWindow();
// The skinned push button that closes the about window; 0 while there is none.
int AboutCloseButton();
// One pass of the about window's own events (its close button hides it).
void HandleAboutEvent(int window, int event, int gadget);
// The about window's role column and close button in the current language.
void RelabelAboutBox();
// The role column as it shows.
Text AboutCaptionsText();

// The help page for a main tab in the program folder: the UI language's pages, else the
// English ones when that page is missing or empty.
Text HelpTopicPath(View programFolder, View languageCode, int mainTab);
// Opens it in the desktop's viewer; nothing happens when there is no help.
void OpenHelp();

}  // namespace v1
