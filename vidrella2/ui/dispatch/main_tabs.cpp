#include "vidrella2/ui/dispatch/main_tabs.h"

#include <algorithm>

#include "vidrella2/core/command_channel.h"
#include "vidrella2/core/main_process.h"
#include "vidrella2/core/process_state.h"
#include "vidrella2/ui/dispatch/dispatcher.h"
#include "vidrella2/ui/frame/tab_strip.h"

namespace v2 {

using txt::Text;
using txt::View;

int AddTab(View text, bool select, bool atEnd) {
  MainProcess& m = Main();
  int n = m.nextTabNumber++;
  const auto current = std::find(m.tabs.begin(), m.tabs.end(), m.currentTab);
  const int after = atEnd || current == m.tabs.end() ? 0 : m.currentTab;
  m.tabs.insert(after ? current + 1 : m.tabs.end(), n);
  ui::AddStripTab(ui::MainTabStrip(), n, 1, u"", after);
  SendCreateTab(n);
  m.currentTab = n;
  m.currentTabUsed = false;
  if (select) SelectTab(n, true);
  if (!text.empty()) TestDumpLine("main.log", u"tab " + txt::Str(n) + u" " + Text(text));
  return n;
}

int TabRecordIndex(MainDispatcher& d, int number) {
  for (size_t i = 0; i < d.tabs.size(); ++i)
    if (d.tabs[i].number == number) return int(i);
  TabRecord r;
  r.number = number;
  d.tabs.push_back(std::move(r));
  return int(d.tabs.size()) - 1;
}

void SelectTab(int tab, bool keepSearchText) {
  MainProcess& m = Main();
  m.currentTab = tab;
  // A tab chosen again keeps its search: the next one typed there opens a tab of its own.
  m.currentTabUsed = std::find(m.usedTabs.begin(), m.usedTabs.end(), tab) != m.usedTabs.end();
  MainDispatcher& d = TheDispatcher();
  SelectTab(d, TabRecordIndex(d, tab), keepSearchText);
}

void ForgetTab(int tab) {
  std::vector<int>& used = Main().usedTabs;
  used.erase(std::remove(used.begin(), used.end(), tab), used.end());
  MainDispatcher& d = TheDispatcher();
  for (size_t i = 0; i < d.tabs.size(); ++i) {
    if (d.tabs[i].number != tab) continue;
    d.tabs.erase(d.tabs.begin() + long(i));
    // A closed current tab keeps nothing: the next choice stores the field into no tab.
    if (d.currentTab == int(i)) d.currentTab = -1;
    else if (d.currentTab > int(i)) --d.currentTab;
    return;
  }
}

void ForgetAllTabs() {
  Main().tabs.clear();
  Main().usedTabs.clear();
  Main().currentTab = 0;
  TheDispatcher().tabs.clear();
  TheDispatcher().currentTab = -1;
}

// The player work runs every pass; the dispatcher polls the commands at most every 50 ms.
void DispatchChildCommands() { RunMainDispatcher(); }

}  // namespace v2
