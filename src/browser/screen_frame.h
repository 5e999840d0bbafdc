// The browser screen: the title line, the double-line frame and the status
// line, and the starting view.
#pragma once

#include <string_view>

#include "browser/list_paint.h"
#include "browser/view_state.h"
#include "index/steps.h"
#include "platform/pc/console.h"
#include "platform/pc/screen.h"
#include "platform/pc/text.h"

namespace dov {

// Plays the opening tune, paints the title line, the frame and statusText
// on row 25 (noted in paint, for DrawBrowserFrame), and gives view its
// starting values.
void DrawBrowserScreen(Console& console, std::string_view statusText, ViewState& view,
                       ListPaint& paint, Steps& steps);

// The title line, the frame and the status line, as DrawBrowserScreen paints
// them after its tune.
void DrawBrowserFrame(Screen& screen, std::string_view statusText, Steps& steps);

// A double-line frame with its top edge on row top and its bottom edge on
// row bottom; the inside is right - left columns wide from column left + 1.
// Returns with the colours 0 on 7.
void DrawFrameBox(Screen& screen, int top, int left, int bottom, int right, Steps& steps);

}  // namespace dov
