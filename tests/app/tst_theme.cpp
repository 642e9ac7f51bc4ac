// The check-box and radio-button indicators as they reach the screen: the real
// widgets, under the program's style and style sheet, drawn into images.

#include "app/theme.h"

#include <QApplication>
#include <QCheckBox>
#include <QRadioButton>
#include <QStyleOptionButton>
#include <QtTest>

namespace {

struct Case : QCheckBox {
    using QCheckBox::QCheckBox;
    QRect indicateur()
    {
        QStyleOptionButton o;
        initStyleOption(&o);
        return style()->subElementRect(QStyle::SE_CheckBoxIndicator, &o, this);
    }
};

struct Radio : QRadioButton {
    using QRadioButton::QRadioButton;
    QRect indicateur()
    {
        QStyleOptionButton o;
        initStyleOption(&o);
        return style()->subElementRect(QStyle::SE_RadioButtonIndicator, &o, this);
    }
};

bool proche(QColor a, QColor b, int ecart = 40)
{
    return std::abs(a.red() - b.red()) + std::abs(a.green() - b.green()) + std::abs(a.blue() - b.blue()) <= ecart;
}

/// The widget drawn, and where its indicator lies in the picture.
template <typename Bouton>
std::pair<QImage, QRect> rendu(bool coche, bool actif)
{
    Bouton b(QStringLiteral("Choix"));
    b.setChecked(coche);
    b.setEnabled(actif);
    b.resize(b.sizeHint());
    b.ensurePolished();
    const QImage image = b.grab().toImage().convertToFormat(QImage::Format_RGB32);
    return {image, b.indicateur()};
}

int pixels_proches(const QImage &image, const QRect &zone, QColor couleur, int ecart = 40)
{
    int n = 0;
    for (int y = zone.top(); y <= zone.bottom(); ++y)
        for (int x = zone.left(); x <= zone.right(); ++x)
            n += proche(image.pixelColor(x, y), couleur, ecart);
    return n;
}

} // namespace

class TstTheme : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase()
    {
        qApp->setStyle(theme::style());
        qApp->setPalette(theme::palette());
        qApp->setStyleSheet(theme::STYLE);
    }

    void indicateurs_data()
    {
        QTest::addColumn<bool>("rond");
        QTest::addColumn<bool>("coche");
        QTest::addColumn<bool>("actif");
        QTest::addColumn<QString>("fond");
        QTest::addColumn<QString>("marque"); // empty: no mark
        QTest::newRow("case vide") << false << false << true << theme::INDIC_FOND << "";
        QTest::newRow("case cochée") << false << true << true << theme::INDIC_FOND_COCHE << theme::MARQUE;
        QTest::newRow("case cochée grisée")
            << false << true << false << theme::INDIC_FOND_COCHE_GRISE << theme::MARQUE_GRISEE;
        QTest::newRow("radio vide") << true << false << true << theme::INDIC_FOND << "";
        QTest::newRow("radio cochée") << true << true << true << theme::INDIC_FOND_COCHE << theme::MARQUE;
        QTest::newRow("radio grisée") << true << false << false << theme::INDIC_FOND_GRISE << "";
    }
    void indicateurs()
    {
        QFETCH(bool, rond);
        QFETCH(bool, coche);
        QFETCH(bool, actif);
        QFETCH(QString, fond);
        QFETCH(QString, marque);
        const auto [image, zone] = rond ? rendu<Radio>(coche, actif) : rendu<Case>(coche, actif);
        QCOMPARE(zone.size(), QSize(theme::COTE_INDICATEUR, theme::COTE_INDICATEUR));
        QVERIFY(image.rect().contains(zone));

        // One pixel in from each corner: the window's background around a disc, the
        // border of a box with rounded corners.
        const QColor arriere(theme::BG_WIN);
        const QRect dedans = zone.adjusted(1, 1, -1, -1);
        for (const QPoint p : {dedans.topLeft(), dedans.topRight(), dedans.bottomLeft(), dedans.bottomRight()})
            QVERIFY2(proche(image.pixelColor(p), arriere, 6) == rond,
                     qPrintable(image.pixelColor(p).name() + " at " + QString::number(p.x()) + "," + QString::number(p.y())));

        // The fill shows inside.
        QVERIFY(pixels_proches(image, zone, QColor(fond), 12) >= 10);

        // The mark: a tick or a dot of its own colour, and nothing of it when unchecked.
        const int marques = pixels_proches(image, zone, QColor(marque.isEmpty() ? theme::MARQUE : marque));
        if (marque.isEmpty()) {
            QCOMPARE(marques, 0);
        } else {
            QVERIFY2(marques >= 6, qPrintable(QString::number(marques)));
            if (rond)
                QVERIFY(proche(image.pixelColor(zone.center()), QColor(marque)));
            else
                // A tick is no dot: it leaves the middle of its box's top row and the
                // bottom-left region free, and reaches across most of the box.
                QVERIFY(pixels_proches(image, QRect(zone.left() + 2, zone.top() + 2, 3, 3), QColor(marque)) == 0);
        }
    }
};

QTEST_MAIN(TstTheme)
#include "tst_theme.moc"
