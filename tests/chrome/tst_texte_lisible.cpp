// Text as a user reads it: every quiet label of the program, as it is
// rendered on its real background, reaches 4.5:1 (with a dark and a light
// title bar), and a label's words sit on the same baseline whatever symbol
// leads them.

#include "app/config.h"
#include "app/velinor.h"
#include "chrome/attente.h"
#include "chrome/barre_titre.h"
#include "chrome/boites_bouton.h"
#include "home/main_window.h"
#include "output/apres_impression.h"
#include "workshop/boite_format.h"
#include "workshop/infos_dialog.h"
#include "workshop/print_editor_dialog.h"
#include "workshop/resizable_pixmap_item.h"

#include <QApplication>
#include <QLabel>
#include <QPainter>
#include <QStyle>
#include <QScrollArea>
#include <QTemporaryDir>
#include <QtTest>

#include <cmath>
#include <functional>
#include <map>
#include <memory>

namespace {

// Relative luminance as WCAG defines it: each sRGB channel is linearised, then the channels are
// weighted. White gives 1.0 and black gives 0.
double luminance(QRgb c)
{
    const auto canal = [](int v) {
        const double x = v / 255.0;
        return x <= 0.03928 ? x / 12.92 : std::pow((x + 0.055) / 1.055, 2.4);
    };
    return 0.2126 * canal(qRed(c)) + 0.7152 * canal(qGreen(c)) + 0.0722 * canal(qBlue(c));
}

double contraste(QRgb a, QRgb b)
{
    const double la = luminance(a), lb = luminance(b);
    // The contrast ratio runs from 1 to 21. Black on white gives (1 + 0.05) / (0 + 0.05) = 21.
    return (std::max(la, lb) + 0.05) / (std::min(la, lb) + 0.05);
}

/// The label as the window paints it: its background is the commonest
/// colour under it, its ink the pixel that stands out most from that.
double contraste_rendu(QWidget *fenetre, const QWidget *label)
{
    // The area is grabbed from the window rather than from the label, so the parents' painted
    // backgrounds are included.
    const QRect zone(label->mapTo(fenetre, QPoint(0, 0)), label->size());
    const QImage image = fenetre->grab(zone).toImage().convertToFormat(QImage::Format_RGB32);
    std::map<QRgb, int> comptes;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            ++comptes[image.pixel(x, y)];
    // The commonest pixel is taken as the background. On a tie, max_element keeps the first
    // maximum in the map's QRgb order.
    const QRgb fond = std::max_element(comptes.begin(), comptes.end(), [](auto &a, auto &b) {
                          return a.second < b.second;
                      })->first;
    // Starting at 1.0 means an area of a single colour scores 1:1 and fails.
    double meilleur = 1.0;
    for (const auto &[couleur, nombre] : comptes)
        meilleur = std::max(meilleur, contraste(couleur, fond));
    return meilleur;
}

// Returns the first visible label, among all descendants, whose text starts with debut, or nullptr
// if there is none.
QLabel *label_qui_commence(QWidget *fenetre, const QString &debut)
{
    for (QLabel *label : fenetre->findChildren<QLabel *>())
        if (label->text().startsWith(debut) && label->isVisible())
            return label;
    return nullptr;
}

// A case names a row, builds a new top-level widget that the test then owns, and finds the label
// either by object name in objet or, when objet is null, by its leading text in debut.
struct Cas {
    const char *nom;
    std::function<QWidget *()> fenetre;
    QString debut; // the label, found by its text; empty: by object name
    const char *objet;
};

QPixmap image()
{
    QPixmap p(400, 300);
    p.fill(Qt::white);
    return p;
}

} // namespace

class TstTexteLisible : public QObject
{
    Q_OBJECT

    QTemporaryDir maison_;
    std::unique_ptr<ResizablePixmapItem> element_;

    // The list is rebuilt on every call, so each row gets fresh windows. Rows refer to cases by
    // index, so texte_discret_data and texte_discret depend on the list keeping the same order.
    QList<Cas> cas_() const
    {
        ResizablePixmapItem *element = element_.get();
        return {
            {"compte des feuilles", [] { return new PrintEditorDialog({image()}); }, {}, "label_feuilles"},
            {"libellés des informations", [element] { return new InfosDialog(element, 300); },
             QStringLiteral("Nom du fichier :"), nullptr},
            {"explication d'une porte", [] { return new ApresImpressionDialog; },
             QStringLiteral("Retour à l'Atelier, la mise"), nullptr},
            {"note du format", [] { return new BoiteFormat(QSizeF(595, 842)); },
             QStringLiteral("La feuille est décrite"), nullptr},
            {"aide du renommage", [] { return new BoiteRenommage(QStringLiteral("Imprimer")); }, {}, "aide"},
            {"signature de l'accueil", [] { return new MainWindow; }, QStringLiteral("Corvanne"), nullptr},
            {"titre de fenêtre", [] { return new BoiteFormat(QSizeF(595, 842)); }, {}, "titreFenetre"},
            {"indice de l'attente",
             [] {
                 auto *hote = new QWidget;
                 hote->resize(700, 600);
                 auto *attente = new LoadingOverlay(hote);
                 attente->start(0);
                 return hote;
             },
             {}, "indiceAttente"},
        };
    }

private slots:
    void initTestCase()
    {
        qputenv("HOME", maison_.path().toLocal8Bit());
        config::recharger();
        velinor::preparer_application(*qApp);
        // The pixmap item is created once, after the application is prepared, and outlives every
        // InfosDialog built from it.
        element_ = std::make_unique<ResizablePixmapItem>(image());
    }

    void texte_discret_data()
    {
        QTest::addColumn<int>("rang");
        QTest::addColumn<QString>("barre");
        const QList<Cas> tous = cas_();
        // Each case yields two rows, one with a dark title bar and one with a light one, named for
        // example "note du format, barre #f0f0f0".
        for (int i = 0; i < tous.size(); ++i)
            for (const char *barre : {"#1C2026", "#f0f0f0"})
                QTest::addRow("%s, barre %s", tous[i].nom, barre) << i << QString::fromLatin1(barre);
    }

    void texte_discret()
    {
        QFETCH(int, rang);
        QFETCH(QString, barre);
        // The title bar colour is written before the window is built.
        config::ecrire("titlebar_color", barre.toStdString());
        const Cas cas = cas_().at(rang);
        std::unique_ptr<QWidget> fenetre(cas.fenetre());
        fenetre->show();
        QVERIFY(QTest::qWaitForWindowExposed(fenetre.get()));
        QWidget *label = cas.objet ? fenetre->findChild<QWidget *>(QLatin1String(cas.objet))
                                   : label_qui_commence(fenetre.get(), cas.debut);
        QVERIFY(label);
        QTRY_VERIFY(label->isVisible());
        // A bar too wide for the screen scrolls: bring the label into sight.
        for (QWidget *w = label->parentWidget(); w; w = w->parentWidget())
            if (auto *defilement = qobject_cast<QScrollArea *>(w))
                defilement->ensureWidgetVisible(label);
        QTest::qWait(400); // fades and first paints
        const double obtenu = contraste_rendu(fenetre.get(), label);
        // On failure, the message gives the measured ratio, for example 3.20:1.
        QVERIFY2(obtenu >= 4.5, qPrintable(QStringLiteral("%1:1").arg(obtenu, 0, 'f', 2)));
    }

    // A symbol from a taller fallback font ("⧉" here) must not lift the
    // words after it: their baseline is that of a label without it.
    void symbole_sans_decalage()
    {
        QFont police(QStringLiteral("Segoe UI"));
        police.setPointSize(10);
        const auto bas_des_mots = [&police](const QString &prefixe) {
            QImage image(300, 36, QImage::Format_RGB32);
            image.fill(Qt::black);
            QPainter peintre(&image);
            peintre.setFont(police);
            QPalette palette;
            palette.setColor(QPalette::WindowText, Qt::white);
            qApp->style()->drawItemText(&peintre, image.rect(), Qt::AlignLeft | Qt::AlignVCenter, palette,
                                        true, prefixe + QStringLiteral("DUH"), QPalette::WindowText);
            peintre.end();
            // The scan starts one pixel past the rounded-up advance of the prefix, so only the
            // pixels of DUH are counted.
            const int debut = qCeil(QFontMetricsF(police).horizontalAdvance(prefixe)) + 1;
            // The scan goes from the bottom row upward. DUH has no descenders, so the first bright
            // pixel marks the words' baseline, and -1 means nothing was drawn.
            for (int y = image.height() - 1; y >= 0; --y)
                for (int x = debut; x < image.width(); ++x)
                    if (qGray(image.pixel(x, y)) > 128)
                        return y;
            return -1;
        };
        // A plain letter as the prefix gives the reference baseline that the symbol prefixes must
        // match.
        const int sans = bas_des_mots(QStringLiteral("A  "));
        QVERIFY(sans > 0);
        QCOMPARE(bas_des_mots(QStringLiteral("⧉  ")), sans);
        QCOMPARE(bas_des_mots(QStringLiteral("▦  ")), sans);
    }
};

QTEST_MAIN(TstTexteLisible)
#include "tst_texte_lisible.moc"
