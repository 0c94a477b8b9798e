#pragma once

// The scroll area of the information views: frameless, scrolling only vertically, its content
// as wide as the area.

#include <QScrollArea>

// Sets `scroller` up so around `content` (none: empty for now) and returns it.
QScrollArea* verticalScroller(QWidget* content, QScrollArea* scroller);
// The same in a plain QScrollArea.
QScrollArea* verticalScroller(QWidget* content);
