#pragma once

#include <QByteArray>
#include <QImage>
#include <QString>
#include <QStringList>

/// Camera RAW files developed by LibRaw.
namespace lecture_raw {

/// Extensions developed by LibRaw: .cr2, .nef, .arw, .dng.
const QStringList &RAW_EXTS();

/// The file developed with LibRaw's default processing, upright, as opaque
/// RGB32. Throws ErreurLecture with LibRaw's text when it cannot.
QImage _load_raw(const QString &chemin);

/// The same, from the file's bytes.
QImage developper(const QByteArray &octets);

/// The preview the camera stored in the file, upright; null when there is
/// none or it cannot be decoded.
QImage apercu_integre(const QByteArray &octets);

} // namespace lecture_raw
