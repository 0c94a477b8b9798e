#pragma once

// Decoded tiles in memory, bounded by their size in bytes; the least recently used go first.

#include <QCache>
#include <QImage>

#include "mapview/tile_id.h"

namespace mapview {

class TileCache final {
public:
    static constexpr qsizetype kDefaultMaxBytes = qsizetype(128) * 1024 * 1024;

    explicit TileCache(qsizetype maxBytes = kDefaultMaxBytes) : mCache(maxBytes) {}

    void insert(TileId id, QImage image);
    // The tile's image, marked as just used; valid until the next insert.
    [[nodiscard]] const QImage* find(TileId id) { return mCache.object(id); }
    [[nodiscard]] bool contains(TileId id) const { return mCache.contains(id); }
    [[nodiscard]] qsizetype sizeInBytes() const { return mCache.totalCost(); }
    [[nodiscard]] size_t count() const { return static_cast<size_t>(mCache.count()); }
    // Changes with every insert, so that drawings made from the cache know when they are old.
    [[nodiscard]] quint64 generation() const { return mGeneration; }

private:
    QCache<TileId, QImage> mCache;  // cost: bytes
    quint64 mGeneration = 0;
};

}  // namespace mapview
