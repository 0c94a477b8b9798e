/*
 * Configures a given or new QScrollArea to scroll only vertically, frameless, with its content
 * resized to the area's width.
 */
#include "app/ui/vertical_scroller.h"

QScrollArea* verticalScroller(QWidget* content, QScrollArea* scroller) {
    scroller->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroller->setWidgetResizable(true);
    scroller->setFrameShape(QFrame::NoFrame);
    if (content != nullptr)
        scroller->setWidget(content);
    return scroller;
}

QScrollArea* verticalScroller(QWidget* content) {
    return verticalScroller(content, new QScrollArea);
}
