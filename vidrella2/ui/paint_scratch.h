// Small scratch pictures the painters draw into before copying: a 32 x 32 target and a
// 16 x 16 colour table. Each is made on first use and kept until freed.
#pragma once

namespace v2::ui {

int SetPaintTarget();       // the 32 x 32 picture's number, 0 when it cannot be made
int SetPaintColourTable();  // the 16 x 16 picture's number, 0 when it cannot be made
void FreePaintScratch();

}  // namespace v2::ui
