#pragma once

#include <QPixmap>
#include <QString>

/// The built-in desk background: a dark brown leather held inside the program.
namespace background01 {

/// The name under which the options offer it.
inline const QString NOM = QStringLiteral("Arrière-plan intégré");

/// The picture, decoded on the first call and kept for the whole run.
/// Interface thread only.
const QPixmap &image_fond();

} // namespace background01
