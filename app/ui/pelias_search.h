#pragma once

// The place-search box over the map: a text field whose every change by the user asks Pelias for
// suggestions, and, while searching, the list of suggestions below it. The chosen place goes to
// the selection handler.

#include <QFrame>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>
#include "app/ui/build_request.h"

#include "routing_services/src/pelias_parser.h"
#include "routing_services/src/routing_services_base.h"

class DynamicList;
class QLineEdit;
class QToolButton;

class thePeliasSearchWidget final : public QFrame {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(thePeliasSearchWidget)

public:
    using SelectionCallback = std::function<void(const PeliasDataFeature&)>;

    static constexpr unsigned kCardTint = 0x468FD10C;
    static constexpr int kMaxWidth = 480;
    // "highlight_off" of the Material Icons font: a cross in a circle, outlined.
    static constexpr char16_t kResetGlyph = 0xE888;

    explicit thePeliasSearchWidget(SelectionCallback selectionCallback, QWidget* parent = nullptr);
    ~thePeliasSearchWidget() override;

    // Starts one autocomplete request; its answer is appended to the suggestions.
    void getAutoComleteItemsFor(const std::string& text);
    // The features of one Pelias answer. Throws PeliasParseError for an answer it rejects.
    [[nodiscard]] static std::vector<PeliasDataFeature> parseRoutePeliasData(std::string_view body);
    // Hands `feature` to the selection handler and returns to idle with an empty field.
    void do_on_tap(const PeliasDataFeature& feature);
    // The current suggestions: the one list that the suggestion list shows.
    [[nodiscard]] std::vector<PeliasDataFeature>& get_list_of_items();

    [[nodiscard]] QLineEdit* field() const { return mField; }
    [[nodiscard]] QToolButton* resetButton() const { return mResetButton; }
    // Null until the search box is first shown.
    [[nodiscard]] DynamicList* list() const;
    [[nodiscard]] bool autocompleteActive() const;
    [[nodiscard]] int buildCount() const { return mBuildCount; }

protected:
    void showEvent(QShowEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    // Made when the search box is first shown; fields in the order of their making.
    struct WorkingState {
        bool autocompleteActive = false;
        DynamicList* theLista = nullptr;  // a Qt child of the search box
        // Shared with the list, which may outlive this state while Qt deletes the children.
        std::shared_ptr<std::vector<PeliasDataFeature>> autocompleteItems =
            std::make_shared<std::vector<PeliasDataFeature>>();
        TheRoutingServices routingServices;
    };

    void onTextEdited(const QString& text);
    void onAnswer(const std::string& body);
    void submit();
    void reset();
    // Runs `step` at once and draws the search box again on the event loop.
    void requestRedraw(const std::function<void()>& step);
    void build();
    void fitToParent();

    SelectionCallback selectionCallback;
    QLineEdit* mField;
    QToolButton* mResetButton;
    std::unique_ptr<WorkingState> mState;
    BuildRequest mBuildRequest{this, [this] { build(); }};
    int mBuildCount = 0;
};
