#include "vidrella2/ui/frame/search_hint.h"

#include "platform/gui/gui.h"
#include "vidrella2/core/main_process.h"
#include "vidrella2/core/process_state.h"
#include "vidrella2/ui/dispatch/dispatcher.h"
#include "vidrella2/ui/frame/main_frame.h"
#include "vidrella2/ui/frame/skin_gadgets.h"

namespace v2::ui {

using txt::Text;
using txt::View;

namespace {

bool g_focused = false;
Text g_shownHint;  // the hint as the field shows it, in the language it was shown in

Text HintText() { return LocalText("VDL_Search"); }

bool FieldFocused() { return gui::GetActiveWindow() == kMainWindow && gui::GetActiveGadget() == kSearchField; }

void SetHint(bool on) {
  MainDispatcher& d = TheDispatcher();
  const bool changed = d.searchPlaceholder != on;
  d.searchPlaceholder = on;
  if (changed) ColourSearchEdit();
}

void Show(View text, bool hint) {
  if (!gui::IsGadget(kSearchField)) return;
  TheDispatcher().searchPlaceholder = hint;
  ColourSearchEdit();
  if (hint) g_shownHint = HintText();
  gui::SetGadgetText(kSearchField, hint ? g_shownHint : Text(text));
  // Typing replaces the hint instead of adding to it.
  if (hint) gui::SelectGadgetText(kSearchField);
  TestDumpLine("main.log", u"field " + (hint ? u"hint " + HintText() : u"text " + Text(text)));
}

// What the user typed while the hint showed, before the pass that takes the hint away: the
// letters typed over the selected hint, or typed in at the place a click put the caret, with
// the hint's own letters on either side ("Sea" + typed + "rch").
Text TypedIntoHint(const Text& now, const Text& hint) {
  if (now.size() < hint.size()) return now;
  const size_t typed = now.size() - hint.size();
  for (size_t before = hint.size() + 1; before-- > 0;)
    if (now.compare(0, before, hint, 0, before) == 0 &&
        now.compare(before + typed, hint.size() - before, hint, before, hint.size() - before) == 0)
      return now.substr(before, typed);
  return now;
}

}  // namespace

void ShowSearchText(View text) { Show(text, text.empty()); }

Text SearchFieldText() {
  if (!gui::IsGadget(kSearchField) || TheDispatcher().searchPlaceholder) return Text();
  return gui::GetGadgetText(kSearchField);
}

void RenderSearchHint() {
  if (!gui::IsGadget(kSearchField) || !TheDispatcher().searchPlaceholder) return;
  if (gui::GetGadgetText(kSearchField) == g_shownHint && g_shownHint != HintText()) Show(u"", true);
}

void UpdateTitleGadget() {
  if (!gui::IsGadget(kSearchField)) return;
  MainDispatcher& d = TheDispatcher();
  const bool focused = FieldFocused();
  const bool gained = focused && !g_focused, lost = !focused && g_focused;
  g_focused = focused;
  if (gained || lost) TestDumpLine("main.log", gained ? u"searchfocus 1" : u"searchfocus 0");
  if (d.searchPlaceholder) {
    const Text hint = g_shownHint, now = gui::GetGadgetText(kSearchField);
    // The user may have typed while the hint showed (a quick hand, or a focus that came back
    // before this pass saw it go): what was typed stays, the hint goes.
    const Text typed = TypedIntoHint(now, hint);
    if (gained) {
      Show(typed, false);
      if (!typed.empty()) gui::SetGadgetCaret(kSearchField, -1);
    } else if (now != hint) {
      SetHint(false);
      if (typed != now) {
        gui::SetGadgetText(kSearchField, typed);
        gui::SetGadgetCaret(kSearchField, -1);
      }
    }
  } else if (lost && gui::GetGadgetText(kSearchField).empty()) {
    Show(u"", true);
  }
  if (TestDumpEnabled() && !d.searchPlaceholder) {
    // What the user's typing left in the field, for the tests.
    static Text typed;
    const Text now = gui::GetGadgetText(kSearchField);
    if (now != typed) TestDumpLine("main.log", u"typed " + (typed = now));
  }
}

}  // namespace v2::ui
