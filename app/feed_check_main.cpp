// kelivisio-feed-check FILE: reads one information-server answer ("-" for standard input),
// builds the station and camera sets as the application does, writes their trace lines and a
// summary. Exit status 0: the application would take it; 1: it would reject it; 2: unreadable.

#include <fcntl.h>
#include <unistd.h>

#include <QCoreApplication>
#include <cerrno>
#include <cstring>
#include <iostream>
#include <optional>
#include <string>

#include "app/data/feed_answer.h"
#include "app/data/feed_sets.h"
#include "net/run_settings.h"
#include "net/text_decoding.h"

namespace {

constexpr const char* kProgram = "kelivisio-feed-check";

// Reads the file ("-": standard input), at most `limit` bytes and one more, so that an endless
// input ends; sets errno and gives nothing when it cannot.
std::optional<std::string> readAll(const std::string& path, qint64 limit) {
    const int fd = path == "-" ? STDIN_FILENO : ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return std::nullopt;
    std::string content;
    char buffer[1 << 16];
    for (;;) {
        const ssize_t got = ::read(fd, buffer, sizeof buffer);
        if (got == 0)
            break;
        if (got < 0) {
            if (errno == EINTR)
                continue;
            const int error = errno;
            if (fd != STDIN_FILENO)
                ::close(fd);
            errno = error;
            return std::nullopt;
        }
        content.append(buffer, static_cast<std::size_t>(got));
        if (static_cast<qint64>(content.size()) > limit)
            break;
    }
    if (fd != STDIN_FILENO)
        ::close(fd);
    return content;
}

int reject(const std::string& source, const std::string& why) {
    std::cerr << kProgram << ": " << source << ": rejected: " << why << '\n';
    return 1;
}

}  // namespace

int main(int argc, char** argv) {
    // Reading the settings loads certificates (KELIVISIO_EXTRA_CA_CERTS), which wants Qt's
    // application object.
    QCoreApplication application(argc, argv);
    if (argc != 2) {
        std::cerr << "usage: " << kProgram << " FILE   (- reads standard input)\n";
        return 2;
    }
    const std::string path = argv[1];
    const std::string source = path == "-" ? "standard input" : path;
    const qint64 limit = net::runSettings().maxFeedBytes;
    auto body = readAll(path, limit);
    if (!body) {
        std::cerr << kProgram << ": cannot read " << source << ": " << std::strerror(errno) << '\n';
        return 2;
    }
    if (static_cast<qint64>(body->size()) > limit) {
        return reject(source, "more than the limit of " + std::to_string(limit) +
                                  " bytes (KELIVISIO_MAX_FEED_BYTES)");
    }
    // As the application reads a body that names no charset.
    net::DecodedText text = net::decodeBody(*body, {});
    if (!text.ok)
        return reject(source, text.error);

    try {
        Json answer = parseFeedAnswer(text.text);
        // All or nothing: the first member that cannot be applied rejects the answer.
        FeedSets sets;
        applyFeedAnswer(
            sets,
            [&answer](std::string_view key, std::string_view) -> std::optional<PrettyPart> {
                const auto member = answer.find(key);
                if (member == answer.end())
                    return std::nullopt;
                return PrettyPart{std::move(*member), {}, {}};
            },
            {FeedApplying::OnFault::Throw, std::nullopt});
        const std::size_t stations = sets.stations ? sets.stations->entries().size() : 0;
        const std::size_t cameras = sets.cameras ? sets.cameras->entries().size() : 0;
        std::cout << "stations: " << stations << ", cameras: " << cameras << std::endl;
        return 0;
    } catch (const std::exception& error) {
        return reject(source, error.what());
    }
}
