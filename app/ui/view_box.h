#pragma once

// The size rule of the information views inside dialogs.

#include <QWidget>

// Makes `widget` a box of `size` that a narrower parent may narrow, as dialogs do: it starts at
// that size, never grows beyond it, and in a layout takes what is offered up to it.
inline void boundToBox(QWidget* widget, QSize size) {
    widget->setMaximumSize(size);
    widget->setMinimumSize(0, 0);
    widget->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
    widget->resize(size);
}
