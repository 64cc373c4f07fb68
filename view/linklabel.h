#pragma once

class QLabel;

namespace view {

// A label that answers a click, as assistive technology sees it: a link, focusable, with a
// press action. The press is the keyboard's Space on the label, which its window takes as the
// click, so the action runs exactly what a click runs.
void showAsLink(QLabel& label);

} // namespace view
