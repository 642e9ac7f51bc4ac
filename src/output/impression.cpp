#include "impression.h"

#include "app/config.h"
#include "output/choix_fichier.h"

#include <QDesktopServices>
#include <QFile>
#include <QFileInfo>
#include <QGraphicsScene>
#include <QMessageBox>
#include <QPageSize>
#include <QPainter>
#include <QPdfDocument>
#include <QPrinter>
#include <QProcess>
#include <QRandomGenerator>
#include <QUrl>

#include <algorithm>
#include <filesystem>
#include <numeric>

namespace impression {

QList<int> ordre_des_feuilles(const QList<QRectF> &feuilles)
{
    QList<int> ordre(feuilles.size());
    std::iota(ordre.begin(), ordre.end(), 0);
    std::stable_sort(ordre.begin(), ordre.end(), [&](int a, int b) {
        const QRectF &fa = feuilles[a], &fb = feuilles[b];
        return fa.top() != fb.top() ? fa.top() < fb.top() : fa.left() < fb.left();
    });
    return ordre;
}

QPageLayout mise_en_page(const QSizeF &points)
{
    const bool portrait = points.height() >= points.width();
    const QSizeF debout(std::min(points.width(), points.height()), std::max(points.width(), points.height()));
    const QPageSize taille(debout, QPageSize::Point, QString(), QPageSize::FuzzyMatch);
    return QPageLayout(taille, portrait ? QPageLayout::Portrait : QPageLayout::Landscape, QMarginsF(0, 0, 0, 0),
                       QPageLayout::Point);
}

QString regler_page(QPrinter &imprimante, const QSizeF &points)
{
    const QPageLayout voulue = mise_en_page(points);
    if (!imprimante.setPageSize(voulue.pageSize()))
        return QStringLiteral("le format de papier %1").arg(voulue.pageSize().name());
    if (!imprimante.setPageOrientation(voulue.orientation()))
        return voulue.orientation() == QPageLayout::Portrait ? QStringLiteral("l'orientation portrait")
                                                             : QStringLiteral("l'orientation paysage");
    imprimante.setFullPage(true);
    if (!imprimante.fullPage())
        return QStringLiteral("l'impression en pleine page");
    return QString();
}

std::optional<std::pair<int, int>> selection(int de, int a, int nombre)
{
    const int premier = (de == 0 ? 1 : de) - 1;
    const int dernier = std::min(a == 0 ? nombre : a, nombre) - 1;
    const int debut = std::max(premier, 0);
    if (debut > dernier || debut >= nombre)
        return std::nullopt;
    return std::pair(debut, dernier);
}

QString nom_pdf_propose(const QDateTime &quand)
{
    return QStringLiteral("Velinor %1.pdf").arg(quand.toString(QStringLiteral("yyyy-MM-dd HH'h'mm")));
}

QString avec_extension_pdf(const QString &chemin)
{
    return chemin.endsWith(QLatin1String(".pdf"), Qt::CaseInsensitive) ? chemin : chemin + QStringLiteral(".pdf");
}

bool rendre(QPrinter &imprimante, QGraphicsScene &scene, const QList<QRectF> &sources)
{
    QPainter peintre;
    if (!peintre.begin(&imprimante))
        return false;
    peintre.setRenderHints(QPainter::Antialiasing | QPainter::SmoothPixmapTransform
                           | QPainter::TextAntialiasing);
    bool ok = true;
    for (int i = 0; i < sources.size() && ok; ++i) {
        if (i > 0)
            ok = imprimante.newPage();
        const QRectF cible(QPointF(0, 0), imprimante.pageRect(QPrinter::DevicePixel).size());
        if (ok)
            scene.render(&peintre, cible, sources[i], Qt::KeepAspectRatio);
    }
    return peintre.end() && ok;
}

PdfProvisoire::PdfProvisoire(const QString &destination) : destination_(destination)
{
    // In the destination's folder, so that the final move is a rename on one
    // volume; created new, with the permissions any new file gets there.
    const QString dossier = QFileInfo(destination).absolutePath();
    for (int essai = 0; essai < 16 && chemin_.isEmpty(); ++essai) {
        const QString nom = QStringLiteral("%1/.velinor-%2.pdf")
                                .arg(dossier)
                                .arg(QRandomGenerator::global()->generate(), 8, 16, QLatin1Char('0'));
        QFile fichier(nom);
        if (fichier.open(QIODevice::WriteOnly | QIODevice::NewOnly))
            chemin_ = nom;
        else if (fichier.error() != QFileDevice::OpenError || !QFileInfo::exists(nom))
            break; // not a name already taken: the folder refuses
    }
}

PdfProvisoire::~PdfProvisoire()
{
    if (!installe_ && !chemin_.isEmpty())
        QFile::remove(chemin_);
}

bool PdfProvisoire::installer(int pages)
{
    if (chemin_.isEmpty() || !pdf_complet(chemin_, pages))
        return false;
    std::error_code erreur;
    std::filesystem::rename(QFileInfo(chemin_).filesystemAbsoluteFilePath(),
                            QFileInfo(destination_).filesystemAbsoluteFilePath(), erreur);
    installe_ = !erreur;
    return installe_;
}

bool pdf_complet(const QString &chemin, int pages)
{
    QFile fichier(chemin);
    if (!fichier.open(QIODevice::ReadOnly) || fichier.size() < 64 || !fichier.seek(fichier.size() - 64))
        return false;
    // The writer ends with its trailer: a file cut short by a full disk lacks it.
    if (!fichier.read(64).contains("%%EOF"))
        return false;
    fichier.close();
    QPdfDocument document;
    return document.load(chemin) == QPdfDocument::Error::None && document.pageCount() == pages;
}

QString fichier_pdf(QWidget *parent)
{
    const QString propose = config::depart_fichier_pour("pdf", nom_pdf_propose(QDateTime::currentDateTime()));
    const QString chemin = choix_fichier::fichier_a_ecrire(parent, QStringLiteral("Imprimer en PDF"), propose,
                                                           QStringLiteral("PDF (*.pdf)"), avec_extension_pdf);
    config::retenir_dossier("pdf", chemin);
    return chemin;
}

void montrer_le_pdf(const QString &chemin, QWidget *parent)
{
    if (!config::get_ouvrir_pdf_apres() || !QFileInfo(chemin).isFile())
        return;
    QString message;
    const QString lecteur = config::get_lecteur_pdf();
    if (!lecteur.isEmpty() && QFileInfo(lecteur).isFile()) {
        QProcess processus;
        processus.setProgram(lecteur);
        processus.setArguments({chemin});
        if (processus.startDetached())
            return;
        message = processus.errorString();
    } else {
        if (QDesktopServices::openUrl(QUrl::fromLocalFile(chemin)))
            return;
        message = QStringLiteral("Windows n'a pas trouvé de programme pour ouvrir les fichiers PDF.");
    }
    QMessageBox::information(parent, QStringLiteral("Ouverture du PDF"),
                             QStringLiteral("Le PDF a bien été écrit :\n%1\n\nMais il n'a pas pu être ouvert.\n%2")
                                 .arg(chemin, message));
}

} // namespace impression
