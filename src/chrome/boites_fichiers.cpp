#include "boites_fichiers.h"

#include "app/config.h"

#include <QApplication>
#include <QFileDialog>
#include <QFileSystemModel>
#include <QIdentityProxyModel>
#include <QLocale>
#include <QPointer>
#include <QScreen>

#include <algorithm>

namespace boites_fichiers {
namespace {

constexpr const char *CLE = "boite_fichiers";

/// Qt's file model writes dates and sizes in the system's language; the program's own
/// locale (French) writes them here instead.
class ColonnesFrancaises : public QIdentityProxyModel
{
public:
    using QIdentityProxyModel::QIdentityProxyModel;

    QVariant data(const QModelIndex &index, int role) const override
    {
        auto *fichiers = qobject_cast<QFileSystemModel *>(sourceModel());
        if (role != Qt::DisplayRole || !fichiers || !index.isValid())
            return QIdentityProxyModel::data(index, role);
        const QModelIndex source = mapToSource(index);
        const QLocale francais;
        switch (index.column()) {
        case 1:
            return fichiers->isDir(source) ? QString() : francais.formattedDataSize(fichiers->size(source));
        case 2:
            if (fichiers->isDir(source))
                return QStringLiteral("Dossier");
            break;
        case 3:
            return francais.toString(fichiers->lastModified(source), QLocale::ShortFormat);
        default:
            break;
        }
        return QIdentityProxyModel::data(index, role);
    }
};

QSize taille_retenue()
{
    const config::Json r = config::lire(CLE);
    long long l = 0, h = 0;
    if (r.is_object() && r.contains("l") && r.contains("h") && config::entier(r["l"], l) && config::entier(r["h"], h)
        && l > 0 && h > 0 && l < 100000 && h < 100000)
        return QSize(int(l), int(h));
    return {};
}

QRect ecran_de(const QWidget *boite)
{
    const QScreen *ecran = boite->screen() ? boite->screen() : QGuiApplication::primaryScreen();
    return ecran ? ecran->availableGeometry() : QRect();
}

QFileDialog *boite(QWidget *parent, const QString &titre, const QString &depart, const QString &filtre)
{
    auto *b = new QFileDialog(parent, titre, depart, filtre);
    preparer(b);
    return b;
}

} // namespace

QSize taille_dans(QSize voulue, const QRect &ecran)
{
    if (voulue.isEmpty())
        voulue = TAILLE_DEFAUT;
    if (ecran.isEmpty())
        return voulue;
    return voulue.boundedTo(ecran.size());
}

void preparer(QFileDialog *boite)
{
    // The platform's own dialog, where there is one, ignores both.
    boite->setProxyModel(new ColonnesFrancaises(boite));
    boite->resize(taille_dans(taille_retenue(), ecran_de(boite)));
}

int executer(QFileDialog *boite)
{
    QPointer<QFileDialog> garde(boite);
    const int reponse = boite->exec();
    if (garde) {
        config::ecrire(CLE, config::Json{{"l", garde->width()}, {"h", garde->height()}});
        config::enregistrer(); // a size not kept is no loss
    }
    return reponse;
}

namespace {

QStringList choisir(QWidget *parent, const QString &titre, const QString &depart, const QString &filtre,
                    QFileDialog::FileMode mode, QFileDialog::AcceptMode acceptation)
{
    QPointer<QFileDialog> b = boite(parent, titre, depart, filtre);
    b->setAcceptMode(acceptation);
    b->setFileMode(mode);
    if (mode == QFileDialog::Directory)
        b->setOption(QFileDialog::ShowDirsOnly, true);
    QStringList choisis;
    if (executer(b) == QDialog::Accepted && b)
        choisis = b->selectedFiles();
    delete b;
    return choisis;
}

QString premier(const QStringList &choisis)
{
    return choisis.isEmpty() ? QString() : choisis.first();
}

} // namespace

QString ouvrir(QWidget *parent, const QString &titre, const QString &depart, const QString &filtre)
{
    return premier(choisir(parent, titre, depart, filtre, QFileDialog::ExistingFile, QFileDialog::AcceptOpen));
}

QStringList ouvrir_plusieurs(QWidget *parent, const QString &titre, const QString &depart, const QString &filtre)
{
    return choisir(parent, titre, depart, filtre, QFileDialog::ExistingFiles, QFileDialog::AcceptOpen);
}

QString enregistrer(QWidget *parent, const QString &titre, const QString &depart, const QString &filtre)
{
    return premier(choisir(parent, titre, depart, filtre, QFileDialog::AnyFile, QFileDialog::AcceptSave));
}

QString dossier(QWidget *parent, const QString &titre, const QString &depart)
{
    return premier(choisir(parent, titre, depart, QString(), QFileDialog::Directory, QFileDialog::AcceptOpen));
}

} // namespace boites_fichiers
