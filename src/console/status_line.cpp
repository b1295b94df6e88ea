#include "console/status_line.h"

#include "platform/platform.h"
#include "platform/text_screen.h"
#include "session/session_state.h"
#include "util/text_format.h"

namespace kivo {

// The status pages have no texts yet: pages 1 to 9 show two blank status rows.
void showStatusPage(std::uint8_t page) {
  if (page == state.exitInfo.statusPage()) return;
  if (page > 10) page = static_cast<std::uint8_t>(page - 10);
  if (page == 0 || page > 10) return;
  auto& screen = platform::current().screen();
  const std::uint8_t keptAttr = state.currentAttr;
  state.currentAttr = page == 10 ? 7
                                 : static_cast<std::uint8_t>(state.config.statusForeground() +
                                                             16 * state.config.statusBackground());
  if (!(page == 10 && state.exitInfo.statusPage() == 10)) {
    writeVideoAt(0, 23, replicate(' ', 80));
    writeVideoAt(0, 24, replicate(' ', 80));
  }
  state.currentAttr = keptAttr;
  const int column = screen.whereX() + screen.windowLeft() - 1;
  int row = screen.whereY() + screen.windowTop() - 1;
  if (page == 10) {
    screen.window(1, 1, 80, 25);
  } else {
    screen.window(1, 1, 80, 23);
    if (row > 23) row = 23;
  }
  screen.gotoXY(column, row);
  state.exitInfo.statusPage() = page;
}

}  // namespace kivo
