// The measurement table of one weather station: its name as a heading, a divider, and one entry
// per measurement (name at the left, value and unit at the right), on a translucent green card.

#include <QFrame>
#include <QGraphicsDropShadowEffect>
#include <QHBoxLayout>
#include <QLabel>
#include <QScrollArea>
#include <QVBoxLayout>
#include <optional>

#include "app/data/IlmatieteenlaitosData.h"
#include "app/data/settings.h"
#include "app/ui/css_color.h"
#include "app/ui/vertical_scroller.h"
#include "kvorlog/src/kvorlog_base.h"
#include "utils/src/utils_base.h"

namespace {

constexpr int kNameValueGap = 15;
constexpr QRgb kCardColor = 0x7B0AB30F;
constexpr qreal kCardElevation = 4;

// The card asks for the width it was given; a narrower parent (a dialog's insets) narrows it.
class Card final : public QFrame {
public:
    explicit Card(int width) : mWidth(width) {}
    [[nodiscard]] QSize sizeHint() const override { return {mWidth, QFrame::sizeHint().height()}; }

private:
    int mWidth;
};

struct Entry {
    QString name;
    QString value;
    QString unit;
};

QString displayUnit(const QString& unit) {
    if (unit == "degC")
        return QString::fromUtf8("°C");
    if (unit == "deg")
        return QString::fromUtf8("°");
    if (unit == "1/8")
        return QStringLiteral("/8");
    return unit;
}

QLabel* boldLabel(const QString& text, double pixelSize, const char* objectName) {
    auto* label = new QLabel(text);
    label->setObjectName(objectName);
    label->setTextFormat(Qt::PlainText);
    QFont font = label->font();
    font.setPixelSize(std::max(1, qRound(pixelSize)));
    font.setWeight(QFont::Bold);
    label->setFont(font);
    return label;
}

// One measurement: name at the start, value and unit at the end, at least 15 apart. `spread`
// lets the entry take the width of its line; otherwise it takes what its pieces need.
QWidget* mk_dataRow(const Entry& entry, double fontSize, bool spread) {
    const bool missing = entry.value == "NaN";
    auto* row = new QWidget;
    row->setObjectName("dataRow");
    auto* layout = new QHBoxLayout(row);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(boldLabel(entry.name, fontSize, "name"));
    layout->addSpacing(kNameValueGap);
    if (spread)
        layout->addStretch(1);
    layout->addWidget(boldLabel(missing ? QStringLiteral("N/A") : entry.value, fontSize, "value"));
    layout->addWidget(boldLabel(missing ? QString() : displayUnit(entry.unit), fontSize, "unit"));
    if (!spread)
        row->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Preferred);
    return row;
}

// A line of the two-column layout: the left entry at the left, the right one at the right.
QWidget* makeRowOfRowItems(const std::optional<Entry>& left, const std::optional<Entry>& right,
                           double fontSize) {
    auto* line = new QWidget;
    line->setObjectName("pairRow");
    auto* layout = new QHBoxLayout(line);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    if (left)
        layout->addWidget(mk_dataRow(*left, fontSize, false), 0, Qt::AlignVCenter);
    layout->addStretch(1);
    if (right)
        layout->addWidget(mk_dataRow(*right, fontSize, false), 0, Qt::AlignVCenter);
    // A line with no entries shows nothing and takes no space, spacing included.
    if (!left && !right)
        line->hide();
    return line;
}

// The heading, a divider and the entries: one per line upright, two per line lying.
QWidget* tableColumn(const QString& heading, const std::vector<Entry>& entries, bool portrait,
                     double titleFont, double dataFont) {
    auto* column = new QWidget;
    auto* lines = new QVBoxLayout(column);
    // Only to the top: aligned left, a table without rows would shrink to its heading's
    // width, and the heading would no longer stand centred over the card.
    lines->setAlignment(Qt::AlignTop);
    lines->addWidget(boldLabel(heading, titleFont, "heading"), 0, Qt::AlignHCenter);
    auto* divider = new QFrame;
    divider->setObjectName("divider");
    divider->setFrameShape(QFrame::HLine);
    lines->addWidget(divider);

    if (portrait) {
        for (const Entry& entry : entries)
            lines->addWidget(mk_dataRow(entry, dataFont, true));
        return column;
    }
    std::optional<Entry> left;
    std::optional<Entry> right;
    bool nextGoesLeft = true;
    for (const Entry& entry : entries) {
        if (nextGoesLeft) {
            left = entry;
        } else {
            right = entry;
            lines->addWidget(makeRowOfRowItems(left, right, dataFont));
            left.reset();
            right.reset();
        }
        nextGoesLeft = !nextGoesLeft;
    }
    lines->addWidget(makeRowOfRowItems(left, right, dataFont));
    return column;
}

// The translucent green card of `width` around `content`, scrolling it.
QWidget* scrollingCard(QWidget* content, int width) {
    QScrollArea* scroller = verticalScroller(content);
    scroller->setStyleSheet(
        "QScrollArea, QScrollArea > QWidget > QWidget "
        "{ background: transparent; }");

    auto* card = new Card(width);
    card->setObjectName("measurementCard");
    card->setAttribute(Qt::WA_StyledBackground);
    card->setStyleSheet(QStringLiteral("#measurementCard { background: %1; border: none; }")
                            .arg(cssColor(kCardColor)));
    auto* shadow = new QGraphicsDropShadowEffect(card);
    shadow->setBlurRadius(2 * kCardElevation);
    shadow->setOffset(0, kCardElevation / 2);
    shadow->setColor(QColor(0, 0, 0, 90));
    card->setGraphicsEffect(shadow);
    auto* cardLayout = new QVBoxLayout(card);
    cardLayout->setContentsMargins(0, 0, 0, 0);
    cardLayout->addWidget(scroller);
    // As wide as given, or narrower where the parent offers less (a dialog's insets).
    card->setMaximumWidth(width);
    card->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    card->resize(width, card->sizeHint().height());
    return card;
}

}  // namespace

View IlmatieteenlaitosMeasurementStation::generate_widget(QWidget* context, QSizeF size) const {
    Settings& settings = Settings::of(context);
    settings.update(context);
    traceMe("Staring of get_widget_of_measurements");
    traceMe(mPlaceText);
    // Made with the station, which never changes.
    traceMe(mMeasurementsText);

    // The texts are read now, the table's own strings made when it is shown.
    struct EntryText {
        std::string name;
        std::string value;
        std::string unit;
    };
    std::vector<EntryText> texts;
    texts.reserve(mMeasurements.size());
    for (const auto& [key, measurement] : mMeasurements.items())
        texts.push_back(
            {key, measurementText(measurement, "value"), measurementText(measurement, "units")});
    const bool portrait = settings.screenOrientation == Settings::Orientation::portrait;
    const double titleFont = settings.titleFontSize;
    const double dataFont = settings.dataFontSize;
    const int width = qRound(size.width());

    return [=, name = mName, texts = std::move(texts)]() -> QWidget* {
        const QString heading = QString::fromStdString(name);
        std::vector<Entry> entries;
        entries.reserve(texts.size());
        for (const EntryText& text : texts) {
            entries.push_back({QString::fromStdString(text.name),
                               QString::fromStdString(text.value),
                               QString::fromStdString(text.unit)});
        }
        return scrollingCard(tableColumn(heading, entries, portrait, titleFont, dataFont), width);
    };
}
