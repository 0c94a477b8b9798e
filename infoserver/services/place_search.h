#pragma once

// The places of the place search and the search over them: names that begin with the text
// first, then names that contain it, each group in the order of the place list.

#include <QByteArrayView>
#include <QString>
#include <QStringView>
#include <vector>

namespace infoserver::services {

struct Place {
    int id = 0;  // 1-based position in the place list, stable while the list is
    QString name;
    QString region;
    double lat = 0;
    double lon = 0;
    QString foldedName;  // foldForSearch(name)
};

class PlaceSearch {
public:
    // Reads a JSON array of {"name", "region", "lat", "lon"}; skips entries without a name or a
    // finite position. Throws std::runtime_error when the text is not such an array.
    [[nodiscard]] static PlaceSearch fromJson(QByteArrayView json);

    // At most `size` places matching `text`, best first; nothing for an empty text.
    [[nodiscard]] std::vector<Place> find(QStringView text, int size) const;

    [[nodiscard]] std::size_t count() const { return mPlaces.size(); }

private:
    std::vector<Place> mPlaces;
};

}  // namespace infoserver::services
