#include "import/origines.h"

#include <QCryptographicHash>
#include <QTemporaryDir>
#include <QtTest>

class TstOrigines : public QObject
{
    Q_OBJECT

    static QPixmap nouvelle()
    {
        QPixmap p(2, 2);
        p.fill(Qt::red);
        return p;
    }

private slots:
    void est_image_data()
    {
        QTest::addColumn<QString>("chemin");
        QTest::addColumn<bool>("attendu");
        QTest::newRow("png") << "/a/b.png" << true;
        QTest::newRow("majuscules") << "C:/Photos/IMG.JPG" << true;
        QTest::newRow("raw") << "x.SR2" << true;
        QTest::newRow("svg") << "x.svg" << true;
        QTest::newRow("pdf") << "x.pdf" << false;
        QTest::newRow("sans extension") << "/a/photo" << false;
        QTest::newRow("point dans le dossier") << "/a.png/photo" << false;
        QTest::newRow("vide") << "" << false;
    }
    void est_image()
    {
        QFETCH(QString, chemin);
        QFETCH(bool, attendu);
        QCOMPARE(origines::est_image(chemin), attendu);
    }

    void copies_partagent_la_fiche_et_image_neuve_n_en_a_pas()
    {
        const QPixmap p = nouvelle();
        origines::noter(p, "/docs/rapport.pdf", 2, 3);
        const QPixmap copie = p; // shares the cache key
        const auto fiche = origines::lire(copie);
        QVERIFY(fiche);
        QCOMPARE(fiche->chemin, QString("/docs/rapport.pdf"));
        QCOMPARE(fiche->page, 2);
        QCOMPARE(fiche->pages, 3);
        QVERIFY(!fiche->est_image);
        const QPixmap refaite = QPixmap::fromImage(p.toImage());
        QVERIFY(!origines::lire(refaite));
        QVERIFY(!origines::lire(QPixmap()));
        origines::noter(QPixmap(), "/x.png");
        origines::noter(nouvelle(), "");
    }

    void noter_resultat_saute_les_nulles()
    {
        const QList<QPixmap> r = {nouvelle(), QPixmap(), nouvelle()};
        QCOMPARE(origines::noter_resultat(r, "/p.png").size(), 3);
        QCOMPARE(origines::lire(r[0])->page, 1);
        QCOMPARE(origines::lire(r[2])->page, 2);
        QCOMPARE(origines::lire(r[2])->pages, 2);
        QVERIFY(origines::lire(r[2])->est_image);
    }

    void limite_et_ordre()
    {
        QList<QPixmap> images;
        for (int i = 0; i < origines::MAX_ENTREES; ++i) {
            images << nouvelle();
            origines::noter(images.last(), QString("/f%1.png").arg(i));
        }
        QCOMPARE(origines::taille(), origines::MAX_ENTREES);
        // Noting again keeps the key's place: the first is still the oldest.
        origines::noter(images[0], "/renomme.png");
        images << nouvelle();
        origines::noter(images.last(), "/nouveau.png");
        QCOMPARE(origines::taille(), origines::MAX_ENTREES);
        QVERIFY(!origines::lire(images[0]));
        QCOMPARE(origines::lire(images[1])->chemin, QString("/f1.png"));
        QCOMPARE(origines::lire(images.last())->chemin, QString("/nouveau.png"));
    }

    // The digest names the bytes read: a file that changed while it was read gets none;
    // only files that output may draw from themselves get one.
    void empreinte_de_la_lecture()
    {
        QTemporaryDir dossier;
        auto ecrire = [&](const QString &nom, const QByteArray &octets) {
            QFile f(dossier.filePath(nom));
            f.open(QIODevice::WriteOnly);
            f.write(octets);
            return f.fileName();
        };
        const QByteArray jpeg("\xff\xd8\xff\xe0 photo", 10);
        const QString photo = ecrire("sans_extension", jpeg);
        const origines::PriseEmpreinte stable(photo);
        QCOMPARE(stable.confirmer(), QCryptographicHash::hash(jpeg, QCryptographicHash::Sha256));
        QCOMPARE(origines::empreinte_fichier(photo), stable.confirmer());

        const origines::PriseEmpreinte changee(photo);
        ecrire("sans_extension", jpeg + "retouche");
        QVERIFY(changee.confirmer().isEmpty());

        const QString pdf = ecrire("doc.PDF", "%PDF-1.4");
        QVERIFY(!origines::PriseEmpreinte(pdf).confirmer().isEmpty());
        QVERIFY(origines::PriseEmpreinte(ecrire("image.png", "\x89PNG")).confirmer().isEmpty());
        QVERIFY(origines::PriseEmpreinte(dossier.filePath("absent.pdf")).confirmer().isEmpty());
    }
};

QTEST_MAIN(TstOrigines)
#include "tst_origines.moc"
