#include "mapview/tile_cache.h"

#include <algorithm>

namespace mapview {

void TileCache::insert(TileId id, QImage image) {
    ++mGeneration;
    // The newest tile always stays, even one larger than the whole bound.
    const qsizetype cost = std::min(image.sizeInBytes(), mCache.maxCost());
    mCache.insert(id, new QImage(std::move(image)), cost);  // the cache owns it
}

}  // namespace mapview
