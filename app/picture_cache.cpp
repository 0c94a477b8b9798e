/*
 * A byte-bounded least-recently-used cache: a list kept most recent first, plus a map from address
 * to list iterator, both kept in step by erase.
 */
#include "app/picture_cache.h"

PictureCache& PictureCache::shared() {
    static PictureCache cache;
    return cache;
}

std::optional<QImage> PictureCache::find(const QString& address, QDateTime now) {
    auto found = mByAddress.find(address);
    if (found == mByAddress.end())
        return std::nullopt;
    auto entry = found->second;
    // An entry fetched at t is fresh at t+599 s and is erased when looked up at t+600 s.
    if (entry->fetched.addSecs(std::chrono::seconds(kFreshFor).count()) <= now) {
        erase(entry);
        return std::nullopt;
    }
    mEntries.splice(mEntries.begin(), mEntries, entry);
    return entry->picture;
}

void PictureCache::insert(const QString& address, const QImage& picture, QDateTime now) {
    if (auto found = mByAddress.find(address); found != mByAddress.end())
        erase(found->second);
    const qint64 size = picture.sizeInBytes();
    // A picture larger than the whole limit is not stored, and any older picture for that address
    // is already gone.
    if (size > mMaxBytes)
        return;
    mEntries.push_front({address, picture, now});
    mByAddress.emplace(address, mEntries.begin());
    mBytes += size;
    // Example: with a 10-byte limit holding 4 and 4 bytes, inserting 5 makes 13, so the oldest 4
    // is evicted, leaving 9.
    while (mBytes > mMaxBytes)
        erase(std::prev(mEntries.end()));
}

void PictureCache::clear() {
    mEntries.clear();
    mByAddress.clear();
    mBytes = 0;
}

void PictureCache::erase(std::list<Entry>::iterator entry) {
    mBytes -= entry->picture.sizeInBytes();
    // The map entry is erased by address before the list node that owns that string is destroyed.
    mByAddress.erase(entry->address);
    mEntries.erase(entry);
}
