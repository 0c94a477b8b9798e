#pragma once

// A colour with its alpha in the form that style sheets take: "rgba(r, g, b, a)".

#include <QColor>
#include <QString>

[[nodiscard]] inline QString cssColor(QRgb argb) {
    const QColor color = QColor::fromRgba(argb);
    return QStringLiteral("rgba(%1, %2, %3, %4)")
        .arg(color.red())
        .arg(color.green())
        .arg(color.blue())
        .arg(color.alpha());
}
