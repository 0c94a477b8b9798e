#pragma once

// Decoded tiles in memory, bounded by their size in bytes; the least recently used go first.

#include <QImage>
#include <list>
#include <unordered_map>

#include "mapview/tile_id.h"

namespace mapview {

class TileCache final {
public:
    static constexpr qsizetype kDefaultMaxBytes = qsizetype(128) * 1024 * 1024;

    explicit TileCache(qsizetype maxBytes = kDefaultMaxBytes) : mMaxBytes(maxBytes) {}

    void insert(TileId id, QImage image);
    // The tile's image, marked as just used; valid until the next insert.
    [[nodiscard]] const QImage* find(TileId id);
    [[nodiscard]] bool contains(TileId id) const { return mIndex.contains(id); }
    [[nodiscard]] qsizetype sizeInBytes() const { return mBytes; }
    [[nodiscard]] size_t count() const { return mEntries.size(); }
    // Changes with every insert, so that drawings made from the cache know when they are old.
    [[nodiscard]] quint64 generation() const { return mGeneration; }

private:
    struct Entry {
        TileId id;
        QImage image;
    };
    using Entries = std::list<Entry>;  // most recently used first

    void evictDownTo(qsizetype maxBytes);

    qsizetype mMaxBytes;
    qsizetype mBytes = 0;
    quint64 mGeneration = 0;
    Entries mEntries;
    std::unordered_map<TileId, Entries::iterator, TileIdHash> mIndex;
};

}  // namespace mapview
