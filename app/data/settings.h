#pragma once

// The application's settings: where its servers are, and the one shared record of display
// decisions.

#include <QSizeF>
#include <QString>
#include <string>
#include <vector>

#include "net/environment_overrides.h"

class QWidget;

// The information server and the map tile server: compiled-in defaults that an installation or
// a test overrides through the environment variables of the same names.
struct ServerAddresses {
    QString infoApiUrl;  // KELIVISIO_INFO_API_URL: "https://host:port", no trailing slash
    QString tileUrl;     // KELIVISIO_TILE_URL: "https://host[/prefix]", no trailing slash
};

// The defaults with the overrides that `lookup` gives; a malformed value adds a message to
// `problems` and leaves the default. An empty value counts as unset.
[[nodiscard]] ServerAddresses readServerAddresses(const net::EnvironmentLookup& lookup,
                                                  std::vector<std::string>& problems);
// Read from the environment on first use and never changed; problems go to standard error.
[[nodiscard]] const ServerAddresses& serverAddresses();

// Scheme, host and port: "https://localhost:13011" unless overridden.
[[nodiscard]] const std::string& INFO_API_URL();
// The feed that the poller fetches.
[[nodiscard]] const std::string& INFO_API_URL_WEATHER_INFO_FULL();
// Base of the camera preset pictures: + "/" + preset id.
[[nodiscard]] const std::string& INFO_API_URL_WEATHER_INFO_STATION();

// The one shared record of display decisions: device class, window size and orientation, the
// sizes given to the information views and the fonts of the measurement table, all derived from
// the window's logical size by update(). Views call update() at the start of their build and
// read the fields straight after; nothing is notified.
// Declared beside the addresses with the program's other settings; the data itself does not
// use it. Its members are the interface's, in app/ui/display_settings.cpp and
// app/ui/title_and_drawer.cpp.
class Settings final {
public:
    enum class Orientation { portrait, landscape };

    bool isMobile = false;
    bool isTablet = false;
    bool isDesktop = false;
    QSizeF screenSize{0, 0};
    Orientation screenOrientation = Orientation::portrait;
    QSizeF stationPanelSize{260, 500};
    QSizeF cameraPanelSize{260, 500};
    double titleFontSize = 20;
    double dataFontSize = 15;

    // The application's Settings, reached from any widget of its windows; made on first read.
    [[nodiscard]] static Settings& of(const QWidget* context);

    // Re-derives every field from the logical size of the context's window.
    void update(const QWidget* context);
    // The same from a logical window size.
    void update(QSizeF windowSize);

    // The title of the map screen's app bar; a tap opens "/home" again.
    [[nodiscard]] QWidget* build_title_widget(QWidget* context);
    // The side drawer of the map screen: a green header and the entry that opens "/home".
    [[nodiscard]] QWidget* make_drawer(QWidget* context);

private:
    void update_widget_sizes();
    void update_widget_sizes_landscape();
    void update_widget_sizes_portrait();
};
