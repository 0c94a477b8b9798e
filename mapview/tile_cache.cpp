#include "mapview/tile_cache.h"

namespace mapview {

void TileCache::insert(TileId id, QImage image) {
    ++mGeneration;
    if (const auto found = mIndex.find(id); found != mIndex.end()) {
        mBytes -= found->second->image.sizeInBytes();
        mEntries.erase(found->second);
        mIndex.erase(found);
    }
    mBytes += image.sizeInBytes();
    mEntries.push_front({id, std::move(image)});
    mIndex[id] = mEntries.begin();
    // The newest tile always stays, even one larger than the whole bound.
    evictDownTo(mMaxBytes);
}

const QImage* TileCache::find(TileId id) {
    const auto found = mIndex.find(id);
    if (found == mIndex.end())
        return nullptr;
    mEntries.splice(mEntries.begin(), mEntries, found->second);
    return &found->second->image;
}

void TileCache::evictDownTo(qsizetype maxBytes) {
    while (mBytes > maxBytes && mEntries.size() > 1) {
        const Entry& oldest = mEntries.back();
        mBytes -= oldest.image.sizeInBytes();
        mIndex.erase(oldest.id);
        mEntries.pop_back();
    }
}

}  // namespace mapview
