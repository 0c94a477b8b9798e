/*
 * Draws a 256-pixel square tile with an alternating fill, a border and its z/x/y label, then
 * encodes it as PNG; addresses outside zoom 0 to 19, or outside that zoom's grid, get nothing.
 */
#include "infoserver/services/placeholder_tiles.h"

#include <QBuffer>
#include <QImage>
#include <QPainter>

namespace infoserver::services {

namespace {
constexpr int kTileSize = 256;
constexpr int kMaxZoom = 19;
}  // namespace

std::optional<QByteArray> placeholderTile(int z, int x, int y) {
    if (z < 0 || z > kMaxZoom)
        return std::nullopt;
    // There are 2^z tiles per side, so at z 3, x and y run from 0 to 7; the 64-bit shift stays
    // exact up to z 19.
    const long long side = 1ll << z;
    if (x < 0 || y < 0 || x >= side || y >= side)
        return std::nullopt;

    QImage tile(kTileSize, kTileSize, QImage::Format_RGB32);
    // Alternate two pale shades like a chequerboard so that panning is easy to follow.
    tile.fill(((x + y) % 2 == 0) ? QColor(0xF2, 0xEF, 0xE9) : QColor(0xE8, 0xE4, 0xDC));
    QPainter painter(&tile);
    painter.setPen(QPen(QColor(0xC8, 0xC2, 0xB8), 1));
    painter.drawRect(0, 0, kTileSize - 1, kTileSize - 1);
    painter.setPen(QColor(0x9A, 0x94, 0x8A));
    painter.drawText(QRect(0, 0, kTileSize, kTileSize), Qt::AlignCenter,
                     QStringLiteral("%1/%2/%3").arg(z).arg(x).arg(y));
    painter.end();

    QByteArray png;
    QBuffer buffer(&png);
    buffer.open(QIODevice::WriteOnly);
    // The result of save is not checked; the bytes written so far are returned.
    tile.save(&buffer, "PNG");
    return png;
}

}  // namespace infoserver::services
