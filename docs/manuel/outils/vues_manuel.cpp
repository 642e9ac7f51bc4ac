// Screenshots of the real windows for the user's manual, grabbed off screen.
// Usage: velinor_vues_manuel DOSSIER  (scripts/fabriquer_vues_manuel.sh gives it a scratch
// home folder, so that no one's settings or remembered windows show).

#include "app/velinor.h"
#include "chrome/aide_dialog.h"
#include "home/main_window.h"
#include "import/format_inconnu.h"
#include "import/origines.h"
#include "options/options_dialog.h"
#include "output/apres_impression.h"
#include "workshop/choix_pages.h"
#include "workshop/infos_dialog.h"
#include "workshop/print_editor_dialog.h"
#include "workshop/resizable_pixmap_item.h"

#include <QApplication>
#include <QDir>
#include <QEventLoop>
#include <QFile>
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>
#include <QRadialGradient>
#include <QTabWidget>
#include <QTimer>

#include <cmath>
#include <cstdio>

namespace {

// Folder that receives every screenshot, set from the single command-line argument before the
// first photographier call.
QString dossier_sortie;
// Cleared by any screenshot that fails to save; main turns it into exit status 1, so a missing
// picture does not go unnoticed.
bool tout_ecrit = true;

// Blocks the caller for ms milliseconds while a local event loop keeps processing posted events
// such as layouts, paints and pixmap loading.
void attendre(int ms)
{
    QEventLoop boucle;
    QTimer::singleShot(ms, &boucle, &QEventLoop::quit);
    boucle.exec();
}

/// The window as shown, drawn at twice the screen's density so that it prints sharp.
void photographier(QWidget *fenetre, const QString &nom)
{
    fenetre->show();
    attendre(400); // layouts settle, screen copies of the pictures arrive
    // Twice the widget's size in pixels with a device pixel ratio of 2, so render works in logical
    // coordinates at doubled detail: a 700×400 window gives a 1400×800 image. The transparent fill
    // keeps undrawn corners see-through in a PNG.
    QImage image(fenetre->size() * 2, QImage::Format_ARGB32_Premultiplied);
    image.setDevicePixelRatio(2);
    image.fill(Qt::transparent);
    fenetre->render(&image);
    // A photograph-like window (the leather desk) goes in as JPEG, on the page's white.
    const bool jpeg = nom.endsWith(QLatin1String(".jpg"));
    if (jpeg) {
        // JPEG has no alpha, so the render is drawn over an opaque white image of the same size
        // and pixel ratio before saving.
        QImage blanc(image.size(), QImage::Format_RGB32);
        blanc.setDevicePixelRatio(image.devicePixelRatio());
        blanc.fill(Qt::white);
        QPainter(&blanc).drawImage(0, 0, image);
        image = blanc;
    }
    const QString chemin = dossier_sortie + QLatin1Char('/') + nom;
    // The null format lets Qt choose from the suffix. Quality 88 applies to JPEG, and -1 leaves
    // PNG at Qt's default.
    if (!image.save(chemin, nullptr, jpeg ? 88 : -1)) {
        std::fprintf(stderr, "écriture impossible : %s\n", qPrintable(chemin));
        tout_ecrit = false;
    }
}

/// A landscape at dusk: sky, sun, hills and a lake.
QImage paysage()
{
    QImage image(1800, 1200, QImage::Format_RGB32);
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    QLinearGradient ciel(0, 0, 0, 700);
    ciel.setColorAt(0, QColor("#2b4c8c"));
    ciel.setColorAt(1, QColor("#f3a65a"));
    p.fillRect(image.rect(), ciel);
    QRadialGradient soleil(1250, 560, 150);
    soleil.setColorAt(0, QColor("#fff3c4"));
    soleil.setColorAt(1, QColor(255, 200, 120, 0));
    p.setBrush(soleil);
    p.setPen(Qt::NoPen);
    p.drawEllipse(QPointF(1250, 560), 150, 150);
    const QColor collines[] = {QColor("#6a7b4a"), QColor("#485e36"), QColor("#2f4226")};
    // Three hills are drawn back to front, each darker than the one before. Each is a polyline
    // sampled every 150 px, with a baseline of 600+70·i and an amplitude of 60, and a period and
    // phase that change with i so the ridges differ. It is closed down to the bottom corners and
    // filled.
    for (int i = 0; i < 3; ++i) {
        QPainterPath chemin(QPointF(0, 640 + i * 60));
        for (int x = 0; x <= 1800; x += 150)
            chemin.lineTo(x, 600 + i * 70 + 60 * std::sin(x / (230.0 + 70 * i) + i));
        chemin.lineTo(1800, 1200);
        chemin.lineTo(0, 1200);
        p.setBrush(collines[i]);
        p.drawPath(chemin);
    }
    QLinearGradient lac(0, 900, 0, 1200);
    lac.setColorAt(0, QColor("#5f86b8"));
    lac.setColorAt(1, QColor("#1f3656"));
    p.setBrush(lac);
    // The ellipse runs to y=1260, past the 1200-pixel image, so its lower edge is clipped.
    p.drawEllipse(QRectF(300, 930, 1300, 330));
    return image;
}

/// A portrait picture: a flower on a soft background.
QImage fleur()
{
    QImage image(1000, 1400, QImage::Format_RGB32);
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    QLinearGradient fond(0, 0, 0, 1400);
    fond.setColorAt(0, QColor("#d9ecd0"));
    fond.setColorAt(1, QColor("#7fa26a"));
    p.fillRect(image.rect(), fond);
    p.setPen(QPen(QColor("#3d6b2c"), 18));
    p.drawLine(500, 620, 520, 1400);
    p.setPen(Qt::NoPen);
    // Ten petals 36° apart make a full turn. Each is an ellipse drawn above the origin after
    // translating to the flower's centre and rotating. save/restore undoes that transform before
    // the next petal, and the two colours alternate by parity.
    for (int i = 0; i < 10; ++i) {
        p.save();
        p.translate(500, 560);
        p.rotate(i * 36);
        p.setBrush(QColor(i % 2 ? "#e8770a" : "#f2a03d"));
        p.drawEllipse(QRectF(-55, -300, 110, 280));
        p.restore();
    }
    p.setBrush(QColor("#6b3b12"));
    p.drawEllipse(QPointF(500, 560), 90, 90);
    return image;
}

/// A page of a document: a title, paragraphs and a chart.
QImage page_document()
{
    // The proportions of an A4 page at 150 dpi, 1240×1754 pixels.
    QImage image(1240, 1754, QImage::Format_RGB32);
    image.fill(Qt::white);
    QPainter p(&image);
    p.setFont(QFont(QStringLiteral("Noto Sans"), 36, QFont::Bold));
    p.setPen(QColor("#20304a"));
    p.drawText(QRect(120, 110, 1000, 90), Qt::AlignLeft, QStringLiteral("Compte rendu"));
    p.setPen(Qt::NoPen);
    p.setBrush(QColor("#c8ccd6"));
    for (int ligne = 0; ligne < 30; ++ligne) {
        const int y = 260 + ligne * 34 + (ligne / 10) * 40;
        const int longueur = (ligne % 10 == 9) ? 560 : 1000 - (ligne * 37 % 90);
        p.drawRect(120, y, longueur, 14);
    }
    const int bas = 1620;
    const QColor barres[] = {QColor("#e8770a"), QColor("#3a6ea5"), QColor("#5b9b4b"), QColor("#9a5fb0")};
    for (int i = 0; i < 8; ++i) {
        p.setBrush(barres[i % 4]);
        // Bar heights follow 80 + (i*53 % 170). For example, i=3 gives 159 % 170 = 159, for a
        // height of 239.
        const int h = 80 + (i * 53 % 170);
        p.drawRect(160 + i * 120, bas - h, 80, h);
    }
    p.setBrush(QColor("#20304a"));
    p.drawRect(140, bas, 980, 3);
    return image;
}

// Saves the picture under Images in the home folder, makes a pixmap from it, and records the saved
// path as that pixmap's origin with origines::noter before returning it.
QPixmap noter(const QImage &image, const QString &nom, const char *format)
{
    QDir::home().mkpath(QStringLiteral("Images"));
    const QString chemin = QDir::home().filePath(QStringLiteral("Images/") + nom);
    image.save(chemin, format, 90);
    const QPixmap pixmap = QPixmap::fromImage(image);
    origines::noter(pixmap, Origine(chemin, 1, 1, true));
    return pixmap;
}

// Fits the item into the sheet shrunk by marge on every side. The centring uses the size the item
// actually took, read back from rect, rather than the requested box.
void poser(ResizablePixmapItem *element, const QRectF &feuille, double marge)
{
    const QRectF place = feuille.adjusted(marge, marge, -marge, -marge);
    element->_set_display_size(place.width(), place.height());
    const QSizeF taille = element->rect.size();
    element->setPos(place.center() - QPointF(taille.width() / 2, taille.height() / 2));
}

void atelier(QWidget *accueil)
{
    const QPixmap lac = noter(paysage(), QStringLiteral("Vacances au lac.jpg"), "JPG");
    const QPixmap compte_rendu = noter(page_document(), QStringLiteral("Compte rendu.png"), "PNG");
    const QPixmap tournesol = noter(fleur(), QStringLiteral("Tournesol.jpg"), "JPG");
    PrintEditorDialog a({compte_rendu, lac, tournesol}, accueil);
    a.ajouter_feuilles(2);
    // Following that order, the three pictures get one sheet each, with margins of 0, 40 and 70.
    // The sheets exist because ajouter_feuilles(2) was called first.
    const QList<ResizablePixmapItem *> elements = a._items(); // topmost first
    poser(elements[2], a._sheet_rect(0), 0);
    poser(elements[1], a._sheet_rect(1), 40);
    poser(elements[0], a._sheet_rect(2), 70);
    a._dupliquer_sur(1, 4);
    elements[0]->setSelected(true);
    a.resize(1440, 760); // the whole of both bars shows, with no scroll bar
    // Fitting comes after the resize, so the view is fitted to the final window size.
    a._fit_view();
    photographier(&a, QStringLiteral("atelier.jpg"));

    ResizablePixmapItem *photo = elements[0];
    InfosDialog infos(photo, 300, &a);
    photographier(&infos, QStringLiteral("infos.png"));

    ChoixPagesDialog choix({{1, QStringLiteral("Page 2 — Vacances au lac.jpg")},
                            {2, QStringLiteral("Page 3 — Tournesol.jpg")}},
                           4, 2, &a);
    photographier(&choix, QStringLiteral("choix_pages.png"));
}

} // namespace

int main(int argc, char **argv)
{
    if (argc != 2) {
        std::fprintf(stderr, "usage : velinor_vues_manuel DOSSIER\n");
        return 2;
    }
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Velinor"));
    // Prepared before any window is built, so every widget below is created in the prepared
    // application.
    velinor::preparer_application(app);
    dossier_sortie = QString::fromLocal8Bit(argv[1]);
    QDir().mkpath(dossier_sortie);

    // The main window stays alive for the whole run and is the parent of each dialog.
    MainWindow accueil;
    photographier(&accueil, QStringLiteral("accueil.png"));

    atelier(&accueil);

    OptionsDialog options(&accueil);
    // With no tab widget found, the loop is skipped. It photographs at most four tabs, one per
    // name in noms.
    auto *onglets = options.findChild<QTabWidget *>();
    const char *noms[] = {"options_chemins", "options_interface", "options_qualite", "options_driver"};
    for (int i = 0; onglets && i < onglets->count() && i < 4; ++i) {
        onglets->setCurrentIndex(i);
        photographier(&options, QLatin1String(noms[i]) + QStringLiteral(".png"));
    }
    // Hidden before the next dialog so it stays off screen from then on.
    options.hide();

    // The manual where an installed program would find it.
    const QString programme = QDir::home().filePath(QStringLiteral("Velinor"));
    QDir().mkpath(programme);
    // Opening for writing creates the file empty. The temporary QFile closes it at the end of the
    // statement, before AideDialog looks in programme.
    QFile(programme + QLatin1Char('/') + QLatin1String(AideDialog::MODE_EMPLOI)).open(QIODevice::WriteOnly);
    AideDialog aide(&accueil, programme);
    photographier(&aide, QStringLiteral("aide.png"));
    aide.hide();

    ApresImpressionDialog destination(&accueil, QStringLiteral("Imprimer — Velinor"), QStringLiteral("🖨️   Imprimer"),
                                      QStringLiteral("Où envoyer les pages ?"), PORTES_DESTINATION(),
                                      ApresImpressionDialog::ANNULER);
    photographier(&destination, QStringLiteral("destination.png"));
    destination.hide();
    ApresImpressionDialog apres(&accueil);
    photographier(&apres, QStringLiteral("apres_impression.png"));
    apres.hide();

    format_inconnu::FormatInconnuDialog inconnu({QStringLiteral("Relevé de compte.qfx")}, &accueil);
    photographier(&inconnu, QStringLiteral("format_inconnu.png"));
    // Exit status 0 when every picture was written, 1 when one failed, and 2 (above) for wrong
    // usage.
    return tout_ecrit ? 0 : 1;
}
