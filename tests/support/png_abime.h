#pragma once

#include <QByteArray>
#include <QtEndian>

#include <libdeflate.h>

/// The PNG (one IDAT chunk) with bytes changed in the middle of its deflate
/// stream and the chunk's CRC made right again: only the stream itself is wrong.
inline QByteArray deflate_abime(QByteArray png)
{
    const qsizetype idat = png.indexOf("IDAT");
    const auto n = qsizetype(qFromBigEndian<quint32>(png.constData() + idat - 4));
    for (qsizetype i = idat + 4 + n / 2; i < idat + 4 + n / 2 + 16; ++i)
        png[i] = char(~png[i]);
    qToBigEndian(quint32(libdeflate_crc32(0, png.constData() + idat, size_t(n) + 4)), png.data() + idat + 4 + n);
    return png;
}
