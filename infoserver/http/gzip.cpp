/*
 * Compresses a whole buffer into gzip format with one zlib deflate call at the highest level; an
 * empty result means failure.
 */
#include "infoserver/http/gzip.h"

#include <zlib.h>

namespace infoserver::http {

QByteArray gzipCompressed(QByteArrayView bytes) {
    z_stream stream{};
    // 15 + 16: the largest window, with a gzip header and trailer.
    if (deflateInit2(&stream, Z_BEST_COMPRESSION, Z_DEFLATED, 15 + 16, 8, Z_DEFAULT_STRATEGY) !=
        Z_OK)
        return {};
    // deflateBound gives room for the worst case, so a single Z_FINISH call can end the stream.
    QByteArray out(static_cast<qsizetype>(deflateBound(&stream, static_cast<uLong>(bytes.size()))),
                   Qt::Uninitialized);
    stream.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(bytes.data()));
    stream.avail_in = static_cast<uInt>(bytes.size());
    stream.next_out = reinterpret_cast<Bytef*>(out.data());
    stream.avail_out = static_cast<uInt>(out.size());
    const int result = deflate(&stream, Z_FINISH);
    out.truncate(static_cast<qsizetype>(stream.total_out));
    deflateEnd(&stream);
    // Anything but Z_STREAM_END leaves the stream unfinished, so nothing is returned.
    return result == Z_STREAM_END ? out : QByteArray();
}

}  // namespace infoserver::http
