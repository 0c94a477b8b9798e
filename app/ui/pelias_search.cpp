/*
 * A place-search field whose edits ask a routing service for autocomplete suggestions and show
 * them in a DynamicList below the field. The working state (the list widget, the shared vector of
 * suggestions and the active flag) is created on the first show. Before that, the edit, submit,
 * reset and key handlers do nothing. Each change runs through requestRedraw, which applies a step
 * and then requests a build. build shows or hides the list and refits the widget over its parent.
 * Choosing a suggestion by tap, Enter or the arrow keys hands it to the selection callback and
 * empties the field and the suggestions.
 */
#include "app/ui/pelias_search.h"

#include "app/ui/css_color.h"

#include <QColor>
#include <QEvent>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLineEdit>
#include <QShortcut>
#include <QStringList>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>
#include <algorithm>

#include "app/ui/dynamicList.h"
#include "kvorlog/src/kvorlog_base.h"

namespace {

constexpr const char* kNoLabel = "Ei dataa";

}  // namespace

thePeliasSearchWidget::thePeliasSearchWidget(SelectionCallback selectionCallback, QWidget* parent)
    : QFrame(parent),
      selectionCallback(std::move(selectionCallback)),
      mField(nullptr),
      mResetButton(nullptr) {
    setObjectName(QStringLiteral("peliasSearch"));

    auto* fieldCard = new QFrame(this);
    fieldCard->setObjectName(QStringLiteral("searchFieldCard"));
    fieldCard->setStyleSheet(QStringLiteral("QFrame#searchFieldCard { background-color: %1; "
                                            "border-radius: 4px; }")
                                 .arg(cssColor(kCardTint)));
    auto* row = new QHBoxLayout(fieldCard);
    row->setContentsMargins(8, 8, 8, 8);
    row->setSpacing(8);

    mResetButton = new QToolButton(fieldCard);
    mResetButton->setObjectName(QStringLiteral("searchReset"));
    mResetButton->setAutoRaise(false);  // a raised button
    mResetButton->setFont(QFont(QStringLiteral("Material Icons"), 24));
    mResetButton->setText(QString(QChar(kResetGlyph)));
    mResetButton->setToolTip(tr("Empty the search"));
    // Without focus, a click on the button leaves the focus in the field, and Tab passes the
    // button over.
    mResetButton->setFocusPolicy(Qt::NoFocus);
    row->addWidget(mResetButton);

    mField = new QLineEdit(fieldCard);
    mField->setObjectName(QStringLiteral("searchField"));
    // Focused, the outline thickens in the accent colour, as an outlined field does; the
    // padding gives the extra width back so that the text stays where it is.
    mField->setStyleSheet(
        QStringLiteral("QLineEdit#searchField { border: 1px solid black; "
                       "border-radius: 4px; padding: 4px; "
                       "background: transparent; } "
                       "QLineEdit#searchField:focus { border: 2px solid #1565C0; "
                       "padding: 3px; }"));
    row->addWidget(mField, 1);

    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(4);
    column->addWidget(fieldCard);

    // textEdited, not textChanged: changes made by the program send no request.
    connect(mField, &QLineEdit::textEdited, this, &thePeliasSearchWidget::onTextEdited);
    // Enter submits the highlighted suggestion, or the first one when none is highlighted.
    connect(mField, &QLineEdit::returnPressed, this, &thePeliasSearchWidget::submit);
    connect(mResetButton, &QToolButton::clicked, this, &thePeliasSearchWidget::reset);
    // The filter sees Escape and the arrow keys before QLineEdit handles them.
    mField->installEventFilter(this);

    // Find (Ctrl+F here) from anywhere in the window.
    const auto focusField = [this] {
        mField->setFocus(Qt::ShortcutFocusReason);
        mField->selectAll();
    };
    auto* find = new QShortcut(QKeySequence::Find, this);
    find->setContext(Qt::WindowShortcut);
    connect(find, &QShortcut::activated, this, focusField);
    // Ctrl+F is added only where the platform's Find binding lacks it; registering the same key
    // twice would make both shortcuts ambiguous, and neither would fire.
    if (!QKeySequence::keyBindings(QKeySequence::Find)
             .contains(QKeySequence(Qt::CTRL | Qt::Key_F))) {
        auto* ctrlF = new QShortcut(QKeySequence(Qt::CTRL | Qt::Key_F), this);
        ctrlF->setContext(Qt::WindowShortcut);
        connect(ctrlF, &QShortcut::activated, this, focusField);
    }

    // The parent's resize events drive fitToParent, which keeps the widget's width and height in
    // step with the parent.
    if (parent != nullptr)
        parent->installEventFilter(this);
    traceMe("Init search widget...");
}

thePeliasSearchWidget::~thePeliasSearchWidget() = default;

std::vector<PeliasDataFeature> thePeliasSearchWidget::parseRoutePeliasData(std::string_view body) {
    return PeliasParser().do_parse_string(body);
}

std::vector<PeliasDataFeature>& thePeliasSearchWidget::get_list_of_items() {
    // Valid only after the first show, when mState exists.
    return *mState->autocompleteItems;
}

DynamicList* thePeliasSearchWidget::list() const {
    return mState ? mState->theLista : nullptr;
}

bool thePeliasSearchWidget::autocompleteActive() const {
    return mState && mState->autocompleteActive;
}

void thePeliasSearchWidget::getAutoComleteItemsFor(const std::string& text) {
    traceMe("AutoComplete for string // " + text + " //");
    // The old suggestions are dropped before the request, so the answer is appended to an empty
    // vector.
    mState->autocompleteItems->clear();
    // Failures, and answers the parser rejects, end as an error line of the client.
    mState->routingServices.get_autocomplete(
        text, [this](const net::TextAnswer& answer) { onAnswer(answer.body); });
}

void thePeliasSearchWidget::onAnswer(const std::string& body) {
    traceMe("Autocomplete:");
    PeliasResult parsed = parsePeliasAnswer(body);
    // A failed parse leaves the vector empty and tells the list nothing, so the list keeps what it
    // last showed.
    if (!parsed.ok()) {
        traceMe("Error: " + parsed.error);
        return;
    }
    std::vector<PeliasDataFeature>& features = parsed.places;
    // A server may send more than was asked for; every suggestion costs a card and its lines.
    constexpr std::size_t kAskedFor = TheRoutingServices::kAutocompleteSize;
    // If the limit were 5 and the server sent 8 features, the trace would report 3 dropped, and
    // the first 5 would remain.
    if (features.size() > kAskedFor) {
        traceMe("Error: the place search answered " + std::to_string(features.size()) +
                " features, more than the " + std::to_string(kAskedFor) + " asked for; dropped " +
                std::to_string(features.size() - kAskedFor));
        features.erase(features.begin() + kAskedFor, features.end());
    }
    for (const PeliasDataFeature& feature : features) {
        const Json label = feature.getProperty(Json(kNoLabel));
        // The suggestions before it stay, but the list is not told of them.
        if (!label.is_string()) {
            traceMe(std::string("Error: a suggestion's label is ") + label.type_name() +
                    ", not a text");
            return;
        }
        mState->autocompleteItems->push_back(feature);
        traceMe("Got autocomplete hint // " + label.get<std::string>() + " //");
    }
    // The list is handed the shared vector, the same one its item getter reads.
    mState->theLista->set_list_of_items(mState->autocompleteItems);
}

void thePeliasSearchWidget::onTextEdited(const QString& qtext) {
    if (!mState)
        return;
    const std::string text = qtext.toStdString();
    // The flag is set before the request, so the next build shows the list even before an answer
    // arrives.
    mState->autocompleteActive = true;
    // A highlight belongs to the suggestions of the previous text.
    mState->theLista->clearHighlight();
    getAutoComleteItemsFor(text);
    traceMe("autocomplete input changed to: " + text);
    requestRedraw([this] {
        mState->autocompleteActive = true;
        traceMe("Changed, redraw UI");
    });
}

void thePeliasSearchWidget::submit() {
    if (!mState)
        return;
    traceMe("autocomplete submit value: " + mField->text().toStdString());
    DynamicList& lista = *mState->theLista;
    // Also when the list is hidden: a late answer may have filled it after the last Enter.
    if (!lista.items().empty()) {
        const int highlighted = lista.highlighted();
        // With no highlight, which is -1, the first suggestion is chosen: a highlight of 2 picks
        // index 2, and -1 picks index 0.
        const std::size_t index = highlighted >= 0 ? static_cast<std::size_t>(highlighted) : 0;
        // A copy: selecting empties the list that holds it.
        const PeliasDataFeature chosen = mState->autocompleteItems->at(index);
        traceMe("autocomplete value: " + chosen.toString());
        do_on_tap(chosen);
    }
    // Whether or not something was chosen, the field and the suggestions are emptied, and the step
    // below turns autocomplete off so that the list hides.
    mField->clear();
    mState->autocompleteItems->clear();
    lista.clearHighlight();
    requestRedraw([this] {
        mState->autocompleteActive = false;
        traceMe("Submitted, redraw UI");
    });
}

void thePeliasSearchWidget::reset() {
    if (!mState)
        return;
    mField->clear();
    mState->autocompleteItems->clear();
    // Unlike submit, reset leaves the active flag as it is.
    mState->theLista->clear_list();
    requestRedraw([] { traceMe("Tapped reset, redraw UI"); });
}

void thePeliasSearchWidget::do_on_tap(const PeliasDataFeature& feature) {
    traceMe("Do on tap: WidgetState");
    traceMe("Do on tap: WidgetState");
    // The callback runs before the vector is cleared, because the feature may refer into it.
    selectionCallback(feature);
    mField->clear();
    mState->autocompleteItems->clear();
    mState->theLista->clear_list();
    requestRedraw([] { traceMe("Tapped reset, redraw UI"); });
    mState->autocompleteActive = false;
}

void thePeliasSearchWidget::showEvent(QShowEvent* event) {
    QFrame::showEvent(event);
    // The state is made once; later shows keep the same list and suggestions.
    if (mState)
        return;
    mState = std::make_unique<WorkingState>();
    // The item getter holds its own copy of the shared pointer, so the list always reads the
    // vector this widget fills.
    mState->theLista = new DynamicList([this](const PeliasDataFeature& f) { do_on_tap(f); },
                                       [items = mState->autocompleteItems] { return items; }, this);
    mState->theLista->setVisible(false);
    // The stretch of 1 lets the list take the height left below the field card.
    static_cast<QVBoxLayout*>(layout())->addWidget(mState->theLista, 1);
    build();
}

bool thePeliasSearchWidget::eventFilter(QObject* watched, QEvent* event) {
    if (watched == parent() && event->type() == QEvent::Resize) {
        fitToParent();
    } else if (watched == mField && event->type() == QEvent::KeyPress && mState) {
        const auto* key = static_cast<QKeyEvent*>(event);
        switch (key->key()) {
            case Qt::Key_Escape:
                reset();
                return true;
            case Qt::Key_Down:
            case Qt::Key_Up:
                // The arrows are always consumed, so the field's cursor never moves; the highlight
                // moves only while suggestions are active, one step down for Down and one up for
                // Up.
                if (mState->autocompleteActive)
                    mState->theLista->moveHighlight(key->key() == Qt::Key_Down ? 1 : -1);
                return true;
            default:
                break;
        }
    }
    return QFrame::eventFilter(watched, event);
}

void thePeliasSearchWidget::requestRedraw(const std::function<void()>& step) {
    step();
    // The step runs first, so the build it requests sees the new state.
    mBuildRequest.request();
}

void thePeliasSearchWidget::build() {
    ++mBuildCount;
    const WorkingState& state = *mState;
    traceMe("[BUILD pelias_search] start .....");
    traceMe("[BUILD pelias_search] Check point 1 .....");
    QStringList hints;
    for (const std::string& label : state.theLista->get_list_items_as_string_list())
        hints.append(QString::fromStdString(label));
    // Autofill hints: kept on the field, as the desktop has no autofill service to show them.
    mField->setProperty("autofillHints", hints);
    traceMe("[BUILD pelias_search] Check point 2 .....");
    traceMe("[BUILD pelias_search] Check point 3 .....");
    traceMe("[BUILD pelias_search] Check point 3 Autocomplete items: " +
            std::to_string(state.autocompleteItems->size()));
    const std::string active = state.autocompleteActive ? "true" : "false";
    traceMe("[BUILD pelias_search] Check point 3 Autocomplete active: " + active);
    traceMe("[BUILD pelias_search] Check point 4 .....");
    traceMe("The list is: " + state.theLista->objectName().toStdString() + " ...");
    traceMe("Adding list widget? " + active);
    if (state.autocompleteActive)
        traceMe("Adding list widget....");
    // The list's visibility follows the active flag alone; an empty list still shows while
    // autocomplete is active.
    state.theLista->setVisible(state.autocompleteActive);
    fitToParent();
}

void thePeliasSearchWidget::fitToParent() {
    const QWidget* over = parentWidget();
    // A widget with no parent, or one shown as its own window, sizes itself, so there is nothing
    // to fit.
    if (over == nullptr || isWindow())
        return;
    // If kMaxWidth were 600, a parent 1200 wide would give 600 and one 400 wide would give 400.
    const int width = std::min(kMaxWidth, over->width());
    // While searching, the list takes all the height left below the field.
    const int height = autocompleteActive() ? over->height() : sizeHint().height();
    // The widget is always pinned to the parent's top-left corner.
    setGeometry(0, 0, width, height);
}
