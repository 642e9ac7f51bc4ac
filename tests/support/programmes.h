#pragma once

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QString>
#include <QtConcurrent>

/// An executable shell script standing in for an outside program.
inline QString faux_programme(const QString &dossier, const QString &nom, const QByteArray &corps = "exit 0\n")
{
    QDir().mkpath(dossier);
    const QString chemin = QDir(dossier).filePath(nom);
    QFile f(chemin);
    if (!f.open(QIODevice::WriteOnly))
        return {};
    f.write("#!/bin/sh\n" + corps);
    f.close();
    f.setPermissions(f.permissions() | QFileDevice::ExeOwner | QFileDevice::ExeUser);
    return chemin;
}

/// Runs `f` on another thread, as a load thread would, while this (interface)
/// thread keeps answering the questions it sends.
template <class F>
auto sur_un_fil(F f)
{
    auto futur = QtConcurrent::run(f);
    while (!futur.isFinished())
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    return futur.result();
}
