/*
 * Draws a made-up road camera picture as a JPEG. The time is turned to Finnish local time, which
 * sets how light the sky, ground and road are and whether the ground shows snow, and the preset
 * id's last digit moves the road's vanishing point. The helpers in the anonymous namespace only
 * compute the light share, colour blends and the season. drawDemoCameraPicture paints sky, ground,
 * road and caption in that order onto one image, so each later layer covers the earlier ones.
 */
#include "infoserver/feed/demo_camera_picture.h"

#include <QBuffer>
#include <QFont>
#include <QImage>
#include <QLinearGradient>
#include <QPainter>
#include <QPolygonF>
#include <QTimeZone>
#include <algorithm>
#include <cmath>

namespace infoserver::feed {

namespace {

constexpr int kWidth = 704;  // the size of many of Digitraffic's cameras
constexpr int kHeight = 576;
constexpr int kJpegQuality = 80;

// 0 at night .. 1 at midday, from the hour in Finland; smooth enough for a picture.
double daylightShare(const QDateTime& local) {
    // Hour with the minutes as a fraction, e.g. 15:30 gives 15.5.
    const double hour = local.time().hour() + local.time().minute() / 60.0;
    const int dayOfYear = local.date().dayOfYear();
    // Long summer days, short winter days.
    const double dayLength = 12 + 7 * -std::cos(2 * 3.14159265 * (dayOfYear - 10) / 365.25);
    // Light peaks at 13 local and falls by 1 for every 2 hours beyond half the day length. E.g. on
    // day 10 the day length is 12 + 7 * -1 = 5, so at 15:30 fromNoon is 2.5 and the share is (2.5
    // - 2.5) / 2 + 0.5 = 0.5. At midsummer noon the raw value is about 5.25 and clamps to 1.
    const double fromNoon = std::abs(hour - 13);
    return std::clamp((dayLength / 2 - fromNoon) / 2 + 0.5, 0.0, 1.0);
}

// Blends channel by channel: t 0 gives a, t 1 gives b; alpha is left at its default.
QColor mix(const QColor& a, const QColor& b, double t) {
    return QColor::fromRgbF(static_cast<float>(a.redF() + (b.redF() - a.redF()) * t),
                            static_cast<float>(a.greenF() + (b.greenF() - a.greenF()) * t),
                            static_cast<float>(a.blueF() + (b.blueF() - a.blueF()) * t));
}

bool winter(const QDate& date) {
    // November to March count as winter, which gives snow-coloured ground.
    return date.month() <= 3 || date.month() >= 11;
}

}  // namespace

QByteArray drawDemoCameraPicture(const QString& presetId, const QString& stationName,
                                 const QDateTime& when) {
    const QTimeZone finland("Europe/Helsinki");
    // Without time zone data, Finnish winter time is near enough for a picture.
    const QDateTime local = when.toTimeZone(finland.isValid() ? finland : QTimeZone(2 * 3600));
    const double light = daylightShare(local);
    // digitValue gives -1 for a final character that is not a digit, which puts the vanishing
    // point at 0.22 of the width.
    const int view = presetId.isEmpty() ? 0 : presetId.back().digitValue();

    QImage image(kWidth, kHeight, QImage::Format_RGB32);
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);

    // 230 pixels of sky, from 576 * 2 / 5 in integer arithmetic.
    const int horizon = kHeight * 2 / 5;
    QLinearGradient sky(0, 0, 0, horizon);
    sky.setColorAt(0, mix(QColor(8, 12, 30), QColor(70, 130, 200), light));
    sky.setColorAt(1, mix(QColor(30, 30, 50), QColor(190, 215, 235), light));
    painter.fillRect(0, 0, kWidth, horizon, sky);

    const QColor ground = winter(local.date()) ? QColor(225, 230, 235) : QColor(70, 110, 60);
    // At night the ground is a quarter as bright (darker(400)); at full light it has its own
    // colour.
    painter.fillRect(0, horizon, kWidth, kHeight - horizon, mix(ground.darker(400), ground, light));

    // The road runs to a vanishing point that each preset sees from another angle.
    const double vanishX = kWidth * (0.3 + 0.08 * (view % 6));
    // The road is 12 pixels wide at the horizon and spans 5% to 95% of the width at the bottom.
    // vanishX is 211.2 for view 0 and 492.8 for view 5, and view 6 wraps back to view 0.
    const QPolygonF road{{vanishX - 6, double(horizon)},
                         {vanishX + 6, double(horizon)},
                         {kWidth * 0.95, double(kHeight)},
                         {kWidth * 0.05, double(kHeight)}};
    painter.setPen(Qt::NoPen);
    painter.setBrush(mix(QColor(20, 20, 22), QColor(95, 95, 100), light));
    painter.drawPolygon(road);
    painter.setPen(QPen(mix(QColor(90, 90, 60), QColor(240, 230, 150), light), 4, Qt::DashLine));
    // The dashed centre line runs from the vanishing point to the middle of the bottom edge, x
    // 352.
    painter.drawLine(QPointF(vanishX, horizon), QPointF(kWidth * 0.5, kHeight));

    // The caption bar, as the real cameras print theirs.
    painter.fillRect(0, 0, kWidth, 64, QColor(0, 0, 0, 150));
    painter.setPen(Qt::white);
    QFont font = painter.font();
    font.setPixelSize(22);
    painter.setFont(font);
    painter.drawText(QRect(12, 4, kWidth - 24, 28), Qt::AlignLeft | Qt::AlignVCenter, stationName);
    // The preset id and the time share the second caption row, one aligned left and the other
    // right.
    painter.drawText(QRect(12, 32, kWidth - 24, 28), Qt::AlignLeft | Qt::AlignVCenter, presetId);
    painter.drawText(QRect(12, 32, kWidth - 24, 28), Qt::AlignRight | Qt::AlignVCenter,
                     local.toString(QStringLiteral("yyyy-MM-dd HH:mm")));
    // Painting ends before the image is encoded, so that every stroke is in it.
    painter.end();

    QByteArray jpeg;
    QBuffer buffer(&jpeg);
    buffer.open(QIODevice::WriteOnly);
    // The JPEG is written straight into the returned byte array through the buffer.
    image.save(&buffer, "JPG", kJpegQuality);
    return jpeg;
}

}  // namespace infoserver::feed
