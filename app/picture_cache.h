#pragma once

// Camera pictures already fetched, by address, shared by every view of the program: views are
// made anew at every build, the pictures should not be. Bounded in bytes, least recently used
// first out, and each entry is fresh for 10 minutes (road cameras take a picture about every
// 10 minutes).

#include <QDateTime>
#include <QImage>
#include <QString>
#include <chrono>
#include <list>
#include <optional>
#include <unordered_map>

class PictureCache final {
public:
    static constexpr qint64 kDefaultMaxBytes = 96ll * 1024 * 1024;
    static constexpr std::chrono::minutes kFreshFor{10};

    explicit PictureCache(qint64 maxBytes = kDefaultMaxBytes) : mMaxBytes(maxBytes) {}

    // The program's cache.
    [[nodiscard]] static PictureCache& shared();

    // A fresh picture of the address, or nothing.
    [[nodiscard]] std::optional<QImage> find(const QString& address,
                                             QDateTime now = QDateTime::currentDateTimeUtc());
    void insert(const QString& address, const QImage& picture,
                QDateTime now = QDateTime::currentDateTimeUtc());
    void clear();

    [[nodiscard]] qint64 bytes() const { return mBytes; }
    [[nodiscard]] std::size_t size() const { return mEntries.size(); }

private:
    struct Entry {
        QString address;
        QImage picture;
        QDateTime fetched;
    };
    void erase(std::list<Entry>::iterator entry);

    qint64 mMaxBytes;
    qint64 mBytes = 0;
    std::list<Entry> mEntries;  // most recently used first
    std::unordered_map<QString, std::list<Entry>::iterator> mByAddress;
};
