#pragma once

#include "originaux/couleur.h"

#include <QByteArray>
#include <QImage>
#include <QString>

/// HEIF and AVIF pictures read by libheif, transparency included (the image
/// library's route loses it): the primary image, turned and mirrored as its
/// file says, flattened on white.
namespace lecture_heif {

/// Whether this build reads HEIF through libheif.
bool disponible();

/// The primary image of `octets`, opaque RGB32 in sRGB; its own colour profile
/// (ICC, or one made from its nclx primaries) in `profil` when given. `format`
/// ("HEIC", "AVIF") names it in messages. Throws ErreurLecture, or when libheif is absent.
QImage decoder(const QByteArray &octets, const QString &format, colorimetrie::Profil *profil = nullptr);

} // namespace lecture_heif
