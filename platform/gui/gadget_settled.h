// Whether the toolkit has caught up with a gadget's last move: until it has, a press on the
// gadget's new place still reaches what lay there before. Kept apart from gui.h because only
// those who drive the windows from outside (the tests' synthetic input) need to wait for it.
#pragma once

namespace gui {

// True once the gadget is shown and laid out where it was last put.
bool GadgetSettled(int gadget);

}  // namespace gui
