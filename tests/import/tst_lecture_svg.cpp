#include "app/config.h"
#include "import/aiguillage.h"
#include "import/erreurs.h"
#include "import/lecture_svg.h"

#include <QFile>
#include <QTemporaryDir>
#include <QtTest>

class TstLectureSvg : public QObject
{
    Q_OBJECT

    QTemporaryDir dossier_;

    QString ecrire(const QString &nom, const QByteArray &contenu)
    {
        QFile f(dossier_.filePath(nom));
        if (!f.open(QIODevice::WriteOnly))
            return {};
        f.write(contenu);
        return f.fileName();
    }

private slots:
    void initTestCase()
    {
        qputenv("HOME", dossier_.path().toLocal8Bit());
        config::recharger();
        config::ecrire("render_dpi", 300);
    }

    void taille_naturelle_data()
    {
        QTest::addColumn<QSizeF>("declaree");
        QTest::addColumn<QSizeF>("attendue");
        QTest::newRow("100 × 100 gardé") << QSizeF(100, 100) << QSizeF(100, 100);
        QTest::newRow("2000 × 1000 réduit") << QSizeF(2000, 1000) << QSizeF(595, 297.5);
        QTest::newRow("trop haut") << QSizeF(100, 1684) << QSizeF(50, 842);
        QTest::newRow("sans taille") << QSizeF(-1, -1) << QSizeF(595, 842);
        QTest::newRow("largeur nulle") << QSizeF(0, 400) << QSizeF(595, 400);
    }

    void taille_naturelle()
    {
        QFETCH(QSizeF, declaree);
        QFETCH(QSizeF, attendue);
        QCOMPARE(lecture_svg::taille_naturelle(declaree), attendue);
    }

    void rendu_data()
    {
        QTest::addColumn<QByteArray>("entete");
        QTest::addColumn<QSize>("attendue");
        QTest::newRow("100 points") << QByteArray("width=\"100\" height=\"100\"") << QSize(417, 417);
        QTest::newRow("2000 × 1000") << QByteArray("width=\"2000\" height=\"1000\"") << QSize(2479, 1240);
        QTest::newRow("sans taille") << QByteArray() << QSize(2479, 3508);
    }

    void rendu()
    {
        QFETCH(QByteArray, entete);
        QFETCH(QSize, attendue);
        const QByteArray svg = "<svg xmlns=\"http://www.w3.org/2000/svg\" " + entete
            + "><rect x=\"0\" y=\"0\" width=\"50\" height=\"50\" fill=\"#0000ff\"/></svg>";
        const Resultat pages = aiguillage::charger(ecrire("dessin.svg", svg));
        QCOMPARE(pages.size(), 1);
        QCOMPARE(pages[0].size(), attendue);
        QCOMPARE(pages[0].format(), QImage::Format_RGB32);
        QCOMPARE(pages[0].pixel(pages[0].width() - 1, pages[0].height() - 1), qRgb(255, 255, 255));
        QCOMPARE(pages[0].pixel(2, 2), qRgb(0, 0, 255));
    }

    void svg_invalide_data()
    {
        QTest::addColumn<QByteArray>("contenu");
        QTest::newRow("pas du XML") << QByteArray("ceci n'est pas un dessin");
        QTest::newRow("XML tronqué") << QByteArray("<svg xmlns=\"http://www.w3.org/2000/svg\"><rect");
        QTest::newRow("vide") << QByteArray();
    }

    void svg_invalide()
    {
        QFETCH(QByteArray, contenu);
        try {
            lecture_svg::_load_svg(ecrire("abime.svg", contenu));
            QFAIL("aucune erreur");
        } catch (const ErreurLecture &e) {
            QCOMPARE(e.message(), QString("Fichier SVG illisible ou invalide."));
        }
    }
};

QTEST_MAIN(TstLectureSvg)
#include "tst_lecture_svg.moc"
