#pragma once

#include "app/config.h"

#include <QByteArray>
#include <QFile>

/// Replaces the settings file with `json` and has the program read it again.
inline void poser_reglages(const QByteArray &json)
{
    QFile f(config::chemin_config());
    f.open(QIODevice::WriteOnly);
    f.write(json);
    f.close();
    config::recharger();
}
