#pragma once

// Camera pictures already fetched, by address, shared by every view of the program: views are
// made anew at every build, the pictures should not be. Bounded in bytes, least recently used
// first out, and each entry is fresh for 10 minutes (road cameras take a picture about every
// 10 minutes).

#include <QCache>
#include <QDateTime>
#include <QImage>
#include <QString>
#include <chrono>
#include <optional>

class PictureCache final {
public:
    static constexpr qint64 kDefaultMaxBytes = 96ll * 1024 * 1024;
    static constexpr std::chrono::minutes kFreshFor{10};

    explicit PictureCache(qint64 maxBytes = kDefaultMaxBytes) : mEntries(maxBytes) {}

    // The program's cache.
    [[nodiscard]] static PictureCache& shared();

    // A fresh picture of the address, or nothing.
    [[nodiscard]] std::optional<QImage> find(
        const QString& address, const QDateTime& now = QDateTime::currentDateTimeUtc());
    // A picture larger than the whole bound is not kept.
    void insert(const QString& address, const QImage& picture,
                QDateTime now = QDateTime::currentDateTimeUtc());
    void clear() { mEntries.clear(); }

    [[nodiscard]] qint64 bytes() const { return mEntries.totalCost(); }
    [[nodiscard]] std::size_t size() const { return static_cast<std::size_t>(mEntries.size()); }

private:
    struct Entry {
        QImage picture;
        QDateTime fetched;
    };

    QCache<QString, Entry> mEntries;  // cost: bytes
};
