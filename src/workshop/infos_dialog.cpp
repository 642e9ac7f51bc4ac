/*
 * Builds the read-only information window for one image element. The free functions in infos turn
 * the element's origin record, its pixel size and a dots-per-inch value into display strings
 * gathered in a Fiche. The dialog's constructor builds that Fiche, adds the print resolution and
 * colour profile read from the item, and lays one labelled row per field in a grid. The folder
 * button is enabled only when the record's folder exists, and clicking it closes the dialog only
 * if the system launcher could be started.
 */
#include "infos_dialog.h"

#include "app/theme.h"
#include "chrome/barre_titre.h"
#include "workshop/resizable_pixmap_item.h"
#include "workshop/resolution_impression.h"

#include <QApplication>
#include <QDir>
#include <QFileInfo>
#include <QFrame>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QProcess>
#include <QPushButton>
#include <QVBoxLayout>

#include <cmath>

namespace infos {
namespace {

// Placeholder shown wherever a value is missing or cannot be computed. It is not plain ASCII, so
// it always goes through QString::fromUtf8.
constexpr const char *TIRET = "—";

// Two lengths in millimetres match within TOLERANCE_MM. For example, a width of 2480 pixels at 300
// ppp gives 2480 / 300 × 25.4 ≈ 209.97 mm, which is within 4 mm of A4's 210.
bool proche(double a, double b)
{
    // Inclusive bound, with room for the rounding of the division.
    return std::abs(a - b) <= TOLERANCE_MM + 1e-9;
}

// One decimal with a comma as the separator: 1.5 becomes "1,5".
QString decimal(double valeur)
{
    return QString::number(valeur, 'f', 1).replace(QLatin1Char('.'), QLatin1Char(','));
}

/// The file's folder with links resolved, or as written when it has gone.
QString dossier_resolu(const QString &chemin)
{
    // canonicalFilePath resolves links and returns empty when the file no longer exists. That case
    // falls back to the parent folder resolved on its own, and then to the path as written.
    const QFileInfo fichier(chemin);
    const QString reel = fichier.canonicalFilePath();
    if (!reel.isEmpty())
        return QFileInfo(reel).absolutePath();
    const QString dossier = QFileInfo(fichier.absolutePath()).canonicalFilePath();
    return dossier.isEmpty() ? fichier.absolutePath() : dossier;
}

} // namespace

// Built once on the first call and shared by later calls. Each entry holds the short side first
// and the long side second, which format_papier relies on when it compares against its sorted
// pair.
const QList<FormatMm> &FORMATS_MM()
{
    static const QList<FormatMm> formats = {
        {QStringLiteral("A3"), 297, 420},       {QStringLiteral("A4"), 210, 297},
        {QStringLiteral("A5"), 148, 210},       {QStringLiteral("A6"), 105, 148},
        {QStringLiteral("B4"), 250, 353},       {QStringLiteral("B5"), 176, 250},
        {QStringLiteral("Letter"), 215.9, 279.4}, {QStringLiteral("Legal"), 215.9, 355.6}};
    return formats;
}

QString format_papier(int largeur_px, int hauteur_px, int ppp)
{
    // Guards the division by ppp and rejects sizes that mean nothing.
    if (largeur_px <= 0 || hauteur_px <= 0 || ppp <= 0)
        return QString::fromUtf8(TIRET);
    // Pixels divided by dots per inch give inches, and inches times 25.4 give millimetres.
    const double largeur = largeur_px / double(ppp) * 25.4;
    const double hauteur = hauteur_px / double(ppp) * 25.4;
    // A square image counts as portrait.
    const bool portrait = hauteur >= largeur;
    // Comparing short side with short side and long with long lets one table entry match both
    // orientations. For example, 3508 × 2480 pixels at 300 ppp is 297 × 210 mm, which matches A4
    // and is labelled paysage.
    const double court = std::min(largeur, hauteur);
    const double long_ = std::max(largeur, hauteur);
    // The first format in list order that matches wins. When none matches, the fallback keeps the
    // image's own orientation, width first.
    for (const FormatMm &f : FORMATS_MM())
        if (proche(f.largeur, court) && proche(f.hauteur, long_))
            return QStringLiteral("%1 (%2)").arg(f.nom, portrait ? QStringLiteral("portrait")
                                                                 : QStringLiteral("paysage"));
    // Halves go to the even neighbour.
    return QStringLiteral("%1 × %2 mm").arg(std::lrint(largeur)).arg(std::lrint(hauteur));
}

QString poids_lisible(qint64 octets)
{
    // Below 1000 bytes the exact count is shown, without decimals.
    if (octets < 1000)
        return QStringLiteral("%1 octets").arg(octets);
    // Powers of 1000 are tried in turn, and the first unit that keeps the quotient below 1000 is
    // used. For example, 1 500 000 bytes is 1500 in Ko, which is too large, and then 1.5 in Mo,
    // shown as "1,5 Mo".
    const std::pair<double, const char *> unites[] = {{1e3, "Ko"}, {1e6, "Mo"}, {1e9, "Go"}};
    for (const auto &[unite, nom] : unites)
        if (octets / unite < 1000)
            return decimal(octets / unite) + QLatin1Char(' ') + QLatin1String(nom);
    // Reached only at or beyond 1000 Go.
    return decimal(octets / 1e12) + QStringLiteral(" To");
}

bool montrer_dans_explorateur(const QString &chemin)
{
    const QFileInfo fichier(chemin);
    // absolutePath gives the parent folder even when the file itself is gone.
    const QString dossier = fichier.absolutePath();
#if defined(Q_OS_WIN)
    // Explorer's /select, switch opens the folder with the file highlighted. It is used only while
    // the file still exists; otherwise the bare folder is opened if it exists.
    if (fichier.exists())
        return QProcess::startDetached(QStringLiteral("explorer"),
                                       {QStringLiteral("/select,"),
                                        QDir::toNativeSeparators(fichier.absoluteFilePath())});
    if (QDir(dossier).exists())
        return QProcess::startDetached(QStringLiteral("explorer"), {QDir::toNativeSeparators(dossier)});
    return false;
#else
#if defined(Q_OS_MACOS)
    const QString programme = QStringLiteral("open");
#else
    // Neither open nor xdg-open is given the file to select, only its folder.
    const QString programme = QStringLiteral("xdg-open");
#endif
    // An empty path is refused rather than opening a folder derived from it.
    if (chemin.isEmpty() || !QDir(dossier).exists())
        return false;
    // The result says whether the process started, not whether a window appeared.
    return QProcess::startDetached(programme, {dossier});
#endif
}

Fiche fiche(const std::optional<Origine> &origine, const QSize &image, int ppp)
{
    // A missing record is handled as a default-constructed Origine.
    const Origine o = origine.value_or(Origine{});
    // Page values below 1 are raised to 1, so the "élément X sur Y" suffix appears only when there
    // are at least two pages.
    const int pages = std::max(1, o.pages);
    const int page = std::max(1, o.page);
    Fiche f;
    // An empty path means the element has no known source file. Name, location and size get
    // placeholders, and dossier_ouvrable keeps its default false.
    if (o.chemin.isEmpty()) {
        f.nom = QStringLiteral("(élément collé — fichier d'origine inconnu)");
        f.emplacement = QString::fromUtf8(TIRET);
        f.poids = QString::fromUtf8(TIRET);
    } else {
        const QFileInfo fichier(o.chemin);
        f.nom = fichier.fileName();
        if (pages > 1)
            f.nom += QStringLiteral("  —  élément %1 sur %2").arg(page).arg(pages);
        f.emplacement = dossier_resolu(o.chemin);
        // The size is read from disk when the card is built, not taken from the record.
        f.poids = fichier.exists() ? poids_lisible(fichier.size())
                                   : QStringLiteral("(fichier introuvable)");
        // This checks the folder of the path as written, not the resolved one shown as
        // emplacement.
        f.dossier_ouvrable = QDir(fichier.absolutePath()).exists();
    }
    // image_grisee makes the dialog show this text in grey italics.
    if (!o.est_image) {
        f.taille_image = QStringLiteral("(l'élément n'est pas une image)");
        f.image_grisee = true;
    } else if (image.isEmpty()) {
        f.taille_image = QString::fromUtf8(TIRET);
    } else {
        f.taille_image = QStringLiteral("%1 × %2 pixels").arg(image.width()).arg(image.height());
    }
    // The paper format is computed from any non-empty pixel size, even when the element is not an
    // image.
    f.format = image.isEmpty() ? QString::fromUtf8(TIRET)
                              : format_papier(image.width(), image.height(), ppp);
    return f;
}

} // namespace infos

// chemin_ is kept apart from the Fiche for the folder button, and is empty when the item has no
// record.
InfosDialog::InfosDialog(const ResizablePixmapItem *item, int ppp, QWidget *parent)
    : QDialog(parent), fiche_(infos::fiche(item->origine, item->original.size(), ppp)),
      chemin_(item->origine ? item->origine->chemin : QString())
{
    // These two fields need the item itself, so they are filled here rather than by infos::fiche.
    fiche_.resolution = resolution::texte(item->resolution_impression());
    fiche_.profil = item->original.profil().description();
    setWindowTitle(QStringLiteral("Infos"));
    setWindowFlag(Qt::WindowContextHelpButtonHint, false);
    setWindowFlag(Qt::WindowMinMaxButtonsHint, false);
    setModal(true);
    setMinimumWidth(520);

    auto *colonne = new QVBoxLayout(this);
    colonne->setContentsMargins(26, 22, 26, 18);
    colonne->setSpacing(14);

    auto *titre = new QLabel(QStringLiteral("Informations sur l'élément"));
    titre->setStyleSheet(QStringLiteral("color: %1; font-family: \"%2\"; font-size: 12pt; "
                                        "font-weight: bold;")
                             .arg(QLatin1String(theme::ACCENT), QLatin1String(theme::FONT_UI)));
    colonne->addWidget(titre);

    auto *grille = new QGridLayout;
    grille->setHorizontalSpacing(18);
    grille->setVerticalSpacing(10);
    // Column 1, the values, takes the extra width, so long values wrap there.
    grille->setColumnStretch(1, 1);
    // One grid row: label, value text, object name given to the value label, greyed flag and
    // selectable flag.
    struct Rangee {
        const char *libelle;
        QString texte;
        const char *nom;
        bool grisee;
        bool selectionnable;
    };
    // Display order follows this array. Only the location is selectable, and only the image size
    // can be greyed.
    const Rangee rangees[] = {
        {"Nom du fichier", fiche_.nom, "valeur_nom", false, false},
        {"Taille de l'image", fiche_.taille_image, "valeur_taille", fiche_.image_grisee, false},
        {"Format papier", fiche_.format, "valeur_format", false, false},
        {"Résolution à l'impression", fiche_.resolution, "valeur_resolution", false, false},
        {"Profil de couleur", fiche_.profil, "valeur_profil", false, false},
        {"Poids du fichier", fiche_.poids, "valeur_poids", false, false},
        {"Emplacement", fiche_.emplacement, "valeur_emplacement", false, true}};
    int ligne = 0;
    for (const Rangee &r : rangees) {
        auto *libelle = new QLabel(QString::fromUtf8(r.libelle) + QStringLiteral(" :"));
        libelle->setStyleSheet(
            QStringLiteral("color: %1; font-size: 9pt;").arg(QLatin1String(theme::FG_DISCRET)));
        // Labels are aligned to the top so they stay level with the first line of a wrapped value.
        grille->addWidget(libelle, ligne, 0, Qt::AlignRight | Qt::AlignTop);
        grille->addWidget(valeur(r.texte, QLatin1String(r.nom), r.grisee, r.selectionnable), ligne, 1);
        ++ligne;
    }
    colonne->addLayout(grille);

    auto *trait = new QFrame;
    trait->setFixedHeight(1);
    trait->setStyleSheet(
        QStringLiteral("background: %1; border: none;").arg(QLatin1String(theme::BORDER_COL)));
    colonne->addWidget(trait);

    auto *boutons = new QHBoxLayout;
    boutons->setSpacing(10);
    auto *dossier = new QPushButton(QStringLiteral("📂  Aller dans le dossier du fichier"));
    dossier->setObjectName(QStringLiteral("dossier"));
    dossier->setMinimumHeight(34);
    // With auto-default off, pressing Enter does not launch the folder opener.
    dossier->setAutoDefault(false);
    dossier->setEnabled(fiche_.dossier_ouvrable);
    auto *fermer = new QPushButton(QStringLiteral("Fermer"));
    fermer->setObjectName(QStringLiteral("fermer"));
    fermer->setMinimumHeight(34);
    connect(dossier, &QPushButton::clicked, this, &InfosDialog::aller_au_dossier);
    connect(fermer, &QPushButton::clicked, this, &QDialog::accept);
    boutons->addWidget(dossier);
    boutons->addStretch();
    boutons->addWidget(fermer);
    colonne->addLayout(boutons);
    barre_titre::poser_cadre(this, false, false);
}

QLabel *InfosDialog::valeur(const QString &texte, const QString &nom, bool grisee,
                            bool selectionnable)
{
    // Empty values show the same dash as TIRET.
    auto *label = new QLabel(texte.isEmpty() ? QStringLiteral("—") : texte);
    label->setObjectName(nom);
    label->setWordWrap(true);
    label->setStyleSheet(grisee ? QStringLiteral("color: #858ca3; font-style: italic; font-size: 9pt;")
                                : QStringLiteral("color: %1; font-size: 9pt;")
                                      .arg(QLatin1String(theme::FG)));
    // A greyed value is never made selectable, whatever the flag says.
    if (selectionnable && !grisee)
        label->setTextInteractionFlags(Qt::TextSelectableByMouse);
    return label;
}

void InfosDialog::aller_au_dossier()
{
    if (chemin_.isEmpty())
        return;
    // Wait cursor while the launcher starts; it is restored whatever the outcome.
    QApplication::setOverrideCursor(Qt::WaitCursor);
    const bool ouvert = infos::montrer_dans_explorateur(chemin_);
    QApplication::restoreOverrideCursor();
    // On failure the dialog stays open, since it only closes when the launcher started.
    if (ouvert)
        accept();
}
