// The parts of a frame's composition that run outside the main form's own
// steps: the frame composed straight from the paletted image, and the text
// page, cover and frame line that every composed frame ends with.
#pragma once

#include "platform/Display.h"
#include "show/ShowState.h"

namespace velmora {

// The frame as FX_RenderToScreen composes it right after the main image was
// looked up into the current overlay through `palette`, with the overlay left
// out: the lookup and the picture go straight onto the surface rows that the
// overlay copy would fill, and the surface's last row keeps what it held.
// Nothing reads that overlay before the next frame writes it whole, so only
// its size is kept. False, with nothing done, when the surface cannot be
// drawn: the caller then takes the way through the overlay.
bool ComposeFromMainImage(TShowState& s, TDXDraw& display, const TPalette& palette);

// The text page and the fade cover mixed over the surface, then the black
// frame line around it.
void DrawFrameCovers(TShowState& s, TDXDraw& display);

}  // namespace velmora
