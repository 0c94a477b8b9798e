#pragma once

// Arrow keys pan the map; + and - zoom in and out about the centre.

namespace mapview {

class MapController;

class KeyboardPan final {
public:
    static constexpr double kPanStepPx = 80;
    static constexpr double kZoomStep = 1;
    static constexpr int kZoomAnimationMs = 250;

    explicit KeyboardPan(MapController& controller) : mController(controller) {}

    bool enabled = true;

    // Qt::Key code; false when the key is not one of ours.
    bool key(int qtKey);

private:
    MapController& mController;
};

}  // namespace mapview
