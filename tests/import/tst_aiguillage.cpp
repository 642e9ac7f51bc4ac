#include "app/config.h"
#include "import/aiguillage.h"
#include "import/erreurs.h"
#include "support/fichiers.h"

#include <QFile>
#include <QPageSize>
#include <QPainter>
#include <QPdfWriter>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QtConcurrent>
#include <QtTest>

class TstAiguillage : public QObject
{
    Q_OBJECT

    QTemporaryDir dossier_;

    QString ecrire(const QString &nom, const QByteArray &contenu)
    {
        return ecrire_fichier(dossier_, nom, contenu);
    }

    QString image(const QString &nom, const char *format)
    {
        QImage i(30, 20, QImage::Format_ARGB32);
        i.fill(QColor(0, 0, 0, 128));
        i.save(dossier_.filePath(nom), format);
        return dossier_.filePath(nom);
    }

    QString pdf(const QString &nom, int pages)
    {
        QPdfWriter ecrivain(dossier_.filePath(nom));
        ecrivain.setPageSize(QPageSize(QPageSize::A4));
        QPainter p(&ecrivain);
        for (int i = 1; i < pages; ++i)
            ecrivain.newPage();
        return dossier_.filePath(nom);
    }

private slots:
    void initTestCase()
    {
        qputenv("HOME", dossier_.path().toLocal8Bit());
        config::recharger();
        config::ecrire("render_dpi", 96);
    }

    void chaque_famille_sur_un_fil_de_chargement_data()
    {
        QTest::addColumn<QString>("chemin");
        QTest::addColumn<int>("pages");
        QTest::addColumn<QSize>("taille");
        const QSize a4(793, 1123);
        QTest::newRow("PDF") << pdf("deux.pdf", 2) << 2 << a4;
        QTest::newRow("PDF, extension en capitales") << pdf("TROIS.PDF", 3) << 3 << a4;
        QTest::newRow("texte") << ecrire("note.txt", "Bonjour") << 1 << a4;
        QTest::newRow("HTML") << ecrire("page.html", "<h1>Bonjour</h1>") << 1 << a4;
        QTest::newRow("SVG") << ecrire("d.svg", "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"72\" "
                                                "height=\"36\"><rect width=\"72\" height=\"36\"/></svg>")
                             << 1 << QSize(96, 48);
        QTest::newRow("BMP par la bibliothèque d'images") << image("IMAGE.BMP", "BMP") << 1 << QSize(30, 20);
        QTest::newRow("PNG par Qt") << image("i.png", "PNG") << 1 << QSize(30, 20);
        QTest::newRow("sans extension") << image("sans_extension", "PNG") << 1 << QSize(30, 20);
    }

    void chaque_famille_sur_un_fil_de_chargement()
    {
        QFETCH(QString, chemin);
        QFETCH(int, pages);
        QFETCH(QSize, taille);
        QTest::failOnWarning(QRegularExpression("thread", QRegularExpression::CaseInsensitiveOption));
        const Resultat resultat = QtConcurrent::run([chemin] { return aiguillage::charger(chemin); }).result();
        QCOMPARE(resultat.size(), pages);
        for (const QImage &page : resultat) {
            QCOMPARE(page.size(), taille);
            QVERIFY(!page.hasAlphaChannel());
        }
    }

    void format_inconnu()
    {
        // Zero bytes in its head: not a document, so LibreOffice never sees it.
        std::atomic<bool> drapeau{false};
        aiguillage::Contexte contexte;
        contexte.format_inconnu = &drapeau;
        try {
            aiguillage::charger(ecrire("x.abc", QByteArray("\0\1rien de connu", 15)), contexte);
            QFAIL("lu");
        } catch (const ErreurLecture &e) {
            QCOMPARE(e.message(), DEJA_DIT);
        }
        QVERIFY(drapeau);
    }
};

QTEST_MAIN(TstAiguillage)
#include "tst_aiguillage.moc"
