// The video manager's sprites that carry its skin's pictures and its language's texts: made at
// its start, restyled after a skin choice, re-rendered after a language change, rebuilt after
// the screen was lost.
#pragma once

namespace v2::ui {

// At the start, once the dialog skin is read: the wall's skin pictures. The skins to choose
// from and the settings page's texts are made when the page is first shown.
void CreateManagerSprites();
// Portal and category captions drawn anew and the wall's list rebuilt (after a screen loss).
void RebuildManagerSprites();
// Every sprite that shows a text of the current language: the download category's name, the
// category and portal captions, the settings page's headings and language rows.
void RenderManagerTexts();
// Every sprite that shows a picture or colour of the dialog skin, after that skin changed.
void RestyleManagerSprites();
// The user chose entry `index` of the skin list: a skin of this generation becomes the
// manager's own at once; one of the first generation is left to the main process.
void ChooseManagerSkin(int index);

}  // namespace v2::ui
