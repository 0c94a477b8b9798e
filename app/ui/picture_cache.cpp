#include "app/ui/picture_cache.h"

PictureCache& PictureCache::shared() {
    static PictureCache cache;
    return cache;
}

std::optional<QImage> PictureCache::find(const QString& address, const QDateTime& now) {
    const Entry* entry = mEntries.object(address);
    if (entry == nullptr)
        return std::nullopt;
    if (entry->fetched.addSecs(std::chrono::seconds(kFreshFor).count()) <= now) {
        mEntries.remove(address);
        return std::nullopt;
    }
    return entry->picture;
}

void PictureCache::insert(const QString& address, const QImage& picture, QDateTime now) {
    // The cache owns the entry, and deletes it at once when it is too large to keep.
    mEntries.insert(address, new Entry{picture, std::move(now)}, picture.sizeInBytes());
}
