#include "app/config.h"
#include "chrome/apparence.h"

#include <QApplication>
#include <QMessageBox>
#include <QPushButton>
#include <QTemporaryDir>
#include <QtTest>

using namespace apparence;

namespace {

struct Appel {
    int attribut;
    int valeur;
    bool operator==(const Appel &autre) const = default;
};

} // namespace

Q_DECLARE_METATYPE(QList<Appel>)

namespace QTest {
template <>
char *toString(const QList<Appel> &appels)
{
    QByteArray texte;
    for (const Appel &a : appels)
        texte += QByteArray::number(a.attribut) + "=" + QByteArray::number(a.valeur) + " ";
    return qstrdup(texte.constData());
}
} // namespace QTest

class TstApparenceLegende : public QObject
{
    Q_OBJECT

    QTemporaryDir maison_;

private slots:
    void initTestCase()
    {
        qputenv("HOME", maison_.path().toLocal8Bit());
        config::recharger();
    }

    void clair()
    {
        QVERIFY(!_clair("#1C2026"));
        QVERIFY(_clair("#f0f0f0"));
        QVERIFY(_clair("f0f0f0"));
        QVERIFY(!_clair("#8c8c8c")); // exactly 140 is not above it
        QVERIFY(_clair("#8d8d8d"));
        QVERIFY(!_clair("#zzzzzz"));
        QVERIFY(!_clair(""));
    }

    void legende_data()
    {
        QTest::addColumn<QString>("couleur");
        QTest::addColumn<QList<int>>("refuses");
        QTest::addColumn<QList<Appel>>("appels");
        QTest::addColumn<bool>("acceptee");
        QTest::newRow("sombre par défaut")
            << "#1C2026" << QList<int>{}
            << QList<Appel>{{20, 1}, {35, 0x26201C}, {36, 16777215}} << true;
        QTest::newRow("clair") << "#f0f0f0" << QList<int>{}
                               << QList<Appel>{{20, 0}, {35, 0xF0F0F0}, {36, 0}} << true;
        QTest::newRow("bleu, octets dans l'ordre du système")
            << "#102030" << QList<int>{} << QList<Appel>{{20, 1}, {35, 0x302010}, {36, 16777215}} << true;
        // Windows 10 refuses caption colours: the mode is still sent, no text colour follows.
        QTest::newRow("couleur refusée") << "#1C2026" << QList<int>{35}
                                         << QList<Appel>{{20, 1}, {35, 0x26201C}} << false;
        QTest::newRow("mode refusé aussi") << "#f0f0f0" << QList<int>{20, 35}
                                           << QList<Appel>{{20, 0}, {35, 0xF0F0F0}} << false;
        QTest::newRow("illisible") << "rouge" << QList<int>{} << QList<Appel>{{20, 1}} << false;
    }

    void legende()
    {
        QFETCH(QString, couleur);
        QFETCH(QList<int>, refuses);
        QFETCH(QList<Appel>, appels);
        QFETCH(bool, acceptee);
        QList<Appel> vus;
        const bool resultat = colorer_legende(couleur, [&](int attribut, int valeur) {
            vus.append({attribut, valeur});
            return !refuses.contains(attribut);
        });
        QCOMPARE(vus, appels);
        QCOMPARE(resultat, acceptee);
    }

    void hors_windows()
    {
        QWidget fenetre;
        fenetre.show();
        QVERIFY(!appliquer_titlebar(&fenetre));
        installer(qApp);
        reappliquer_titlebar();
    }

    void police_data()
    {
        QTest::addColumn<QString>("taille");
        QTest::addColumn<int>("texte");
        QTest::addColumn<int>("boutons");
        QTest::addColumn<int>("largeur");
        QTest::addColumn<int>("marge");
        QTest::newRow("30") << "30" << 24 << 23 << 168 << 12;
        QTest::newRow("5") << "5" << 8 << 8 << 56 << 4;
        QTest::newRow("abc") << "\"abc\"" << 10 << 9 << 70 << 5;
        QTest::newRow("absent") << "" << 10 << 9 << 70 << 5;
    }

    void police()
    {
        QFETCH(QString, taille);
        QFETCH(int, texte);
        QFETCH(int, boutons);
        QFETCH(int, largeur);
        QFETCH(int, marge);
        if (taille.isEmpty())
            config::modifier([](config::Json &j) { j.erase("msg_font_size"); });
        else
            config::ecrire("msg_font_size", config::Json::parse(taille.toStdString()));
        const QString qss = qss_messages();
        QVERIFY2(qss.contains(QStringLiteral("QMessageBox QLabel { font-family: \"Segoe UI\"; font-size: %1pt;")
                                  .arg(texte)),
                 qPrintable(qss));
        QVERIFY(qss.contains(QStringLiteral("QMessageBox QPushButton { font-family: \"Segoe UI\"; "
                                            "font-size: %1pt; min-width: %2px; padding: %3px 14px; }")
                                 .arg(boutons)
                                 .arg(largeur)
                                 .arg(marge)));
    }

    void boite_de_message_a_la_police()
    {
        config::ecrire("msg_font_size", 10);
        appliquer_style(qApp);
        QVERIFY(qApp->styleSheet().contains("QMessageBox QPushButton"));
        QMessageBox boite(QMessageBox::Information, "Titre", "Texte", QMessageBox::Ok);
        boite.show();
        QVERIFY(boite.button(QMessageBox::Ok)->width() >= 70);
    }
};

QTEST_MAIN(TstApparenceLegende)
#include "tst_apparence_legende.moc"
