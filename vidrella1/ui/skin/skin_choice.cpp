#include "vidrella1/ui/skin/skin_choice.h"

#include <cstdio>

#include "platform/gfx/loaders.h"
#include "platform/sys/sys.h"
#include "vidrella1/core/program_state.h"
#include "vidrella1/ui/skin/skin_loader.h"
#include "vidrella2/core/plugin_host.h"
#include "vidrella2/core/settings_files.h"

namespace v1 {

namespace {
std::vector<SkinListEntry> g_skins;
std::vector<ShippedPortal> g_shipped;
int g_current = -1;
}  // namespace

std::vector<SkinListEntry>& SkinList() { return g_skins; }
std::vector<ShippedPortal>& ShippedPortalList() { return g_shipped; }

void ListSkinFolder(txt::View generationFolder, int32_t generation, bool secondGenerationSelectable) {
  if (!sys::FolderExists(generationFolder)) return;
  const txt::Text base(generationFolder);
  for (const txt::Text& d : sys::ListFolder(base)) {
    const txt::Text folder = base + d + u"/";
    if (!sys::FolderExists(folder)) continue;
    const txt::Text ini = folder + u"skin.ini";
    if (sys::FileSize(ini) <= 0) continue;
    g_skins.emplace_back();
    sys::Preferences prefs;
    // An unreadable file leaves its element empty and not selectable.
    if (!prefs.Open(ini)) continue;
    SkinListEntry& e = g_skins.back();
    e.folder = d;
    e.displayName = prefs.ReadString(u"Skin", u"Skin_name", u"default " + txt::Str(int64_t(g_skins.size())));
    const txt::Text picture = prefs.ReadString(u"Skin", u"Skin_img", d + u"_s.png");
    gfx::SkinImage preview;
    if (!picture.empty() && gfx::LoadImageFile(sys::ResolvePath(folder + picture), preview)) e.previewImage = preview.image;
    e.generation = generation;
    e.selectable = generation == 0 ? 1 : (secondGenerationSelectable ? 1 : 0);
  }
}

bool SecondGenerationSkinsSelectable(txt::View guiDatPath) {
  std::optional<std::string> bytes = sys::ReadFileBytes(guiDatPath, 1 << 16);
  if (!bytes) return true;
  const std::string& b = *bytes;
  size_t end = b.find_first_of("\r\n");
  // The whole first line, untrimmed.
  return b.substr(0, end) != "2";
}

bool ReadShippedPortalList(txt::View listPath, txt::View pluginsFolder) {
  g_shipped.clear();
  std::optional<std::string> bytes = sys::ReadFileBytes(listPath, 1 << 20);
  if (!bytes) return false;
  for (const v2::PluginListLine& line : v2::ParsePluginList(*bytes, pluginsFolder))
    g_shipped.push_back({line.displayName, line.fileName, line.listNumber, 0});
  return true;
}

bool SelectSkinAndPluginList() {
  Program& p = P();
  for (SkinListEntry& e : g_skins)
    if (e.previewImage) gfx::FreeImage(e.previewImage);
  g_skins.clear();
  const txt::Text root = SkinRoot();
  ListSkinFolder(root + u"skins/v1/", 0, true);
  // A damaged hand-over is set aside before a restart can write over it: then there is none.
  if (const txt::Text kept = v2::settings::SetAsideDamagedGuiDat(p.dataFolder); !kept.empty()) p.setAsideFiles.push_back(kept);
  const bool second = SecondGenerationSkinsSelectable(p.dataFolder + u"gui.dat");
  ListSkinFolder(root + u"skins/v2/", 1, second);
  const txt::Text pluginsFolder = p.programFolder + u"plugins/";
  p.pluginListName = v2::ChoosePluginList(sys::LocaleLanguageId(), p.uiLanguageCode, pluginsFolder);
  if (ReadShippedPortalList(pluginsFolder + p.pluginListName, pluginsFolder)) return true;
  // The user sees nothing; the error output says why the program ended.
  std::fprintf(stderr, "Vidrella: the plug-in list %s cannot be read\n", txt::ToUtf8(pluginsFolder + p.pluginListName).c_str());
  return false;
}

int ChooseCurrentSkin(txt::Text& settingsSkinName) {
  const txt::Text wanted = txt::LCase(settingsSkinName);
  for (size_t i = 0; i < g_skins.size(); ++i)
    if (!g_skins[i].folder.empty() && txt::LCase(g_skins[i].folder) == wanted) return g_current = int(i);
  // An element whose file could not be read has no name and cannot be a skin.
  for (size_t i = 0; i < g_skins.size(); ++i)
    if (g_skins[i].selectable && !g_skins[i].folder.empty()) {
      settingsSkinName = g_skins[i].folder;
      return g_current = int(i);
    }
  return g_current = -1;
}

bool StartSkin() {
  Program& p = P();
  if (ChooseCurrentSkin(p.settings.skinVariant) >= 0 && LoadSkin(p.settings.skinVariant) == 1) {
    // A name of the other generation, or of a folder that is gone, is drawn with this
    // generation's default: the list marks what is shown as the active skin.
    const txt::Text shown = txt::LCase(Skin().folder);
    for (size_t i = 0; i < g_skins.size(); ++i)
      if (g_skins[i].generation == 0 && txt::LCase(g_skins[i].folder) == shown) {
        g_current = int(i);
        break;
      }
    // Dialogs shown before the main window exists already take the skin; the main window's
    // handle follows once it is built.
    if (p.themeLibrary)
      sys::CallByName<int>(p.themeLibrary, "SetSkin", static_cast<const char16_t*>(u"v1"),
                           static_cast<const char16_t*>(Skin().folder.c_str()), intptr_t(0));
    return true;
  }
  std::fprintf(stderr, "Vidrella: no usable skin in %sskins/\n", txt::ToUtf8(SkinRoot()).c_str());
  return false;
}

int CurrentSkinIndex() { return g_current; }
void SetCurrentSkinIndex(int index) { g_current = index; }

}  // namespace v1
