/*
 * Tests ApresImpressionDialog and the helpers demander_destination and demander_avant_de_quitter.
 * The dialogs run modally and block, so each test first arms agir. Its timer polls every 10 ms for
 * the active modal dialog and acts on it from inside that dialog's event loop. Buttons are found
 * by the object name "porte_<code>", and the value returned is compared with the code of the
 * button clicked, or with ANNULER or REVENIR on Escape or close.
 */
#include "output/apres_impression.h"

#include <QApplication>
#include <QPushButton>
#include <QTimer>
#include <QtTest>

class TstApresImpression : public QObject
{
    Q_OBJECT

    // Acts on the next modal dialog once it is shown: clicks a door, or presses Escape.
    void agir(std::function<void(QDialog *)> action)
    {
        // The timer is parented to the test object. Once it finds a dialog it stops and schedules
        // its own deletion, so each call to agir acts on one dialog only. It must be armed before
        // the blocking call, because nothing else runs until that dialog ends.
        auto *minuteur = new QTimer(this);
        connect(minuteur, &QTimer::timeout, this, [minuteur, action] {
            if (auto *d = qobject_cast<QDialog *>(QApplication::activeModalWidget())) {
                minuteur->stop();
                minuteur->deleteLater();
                action(d);
            }
        });
        minuteur->start(10);
    }

    static QStringList libelles(QDialog *d)
    {
        QStringList l;
        // Only buttons named "porte_…" count, in the order findChildren returns them.
        for (auto *b : d->findChildren<QPushButton *>())
            if (b->objectName().startsWith("porte_"))
                l << b->text();
        return l;
    }

private slots:
    void destination_par_porte_data()
    {
        QTest::addColumn<int>("porte"); // 0: Escape
        QTest::addColumn<int>("attendu");
        QTest::newRow("pdf") << int(ApresImpressionDialog::PDF) << int(ApresImpressionDialog::PDF);
        QTest::newRow("imprimante") << int(ApresImpressionDialog::IMPRIMANTE) << int(ApresImpressionDialog::IMPRIMANTE);
        QTest::newRow("échap") << 0 << int(ApresImpressionDialog::ANNULER);
    }
    void destination_par_porte()
    {
        QFETCH(int, porte);
        QFETCH(int, attendu);
        QStringList vus;
        QString titre;
        agir([&](QDialog *d) {
            vus = libelles(d);
            titre = d->windowTitle();
            if (porte)
                d->findChild<QPushButton *>(QString("porte_%1").arg(porte))->click();
            else
                QTest::keyClick(d, Qt::Key_Escape);
        });
        // demander_destination blocks until the action armed above ends the dialog.
        QCOMPARE(demander_destination(nullptr), attendu);
        QCOMPARE(titre, QString("Imprimer — Velinor"));
        // The destination dialog shows only these two doors.
        QCOMPARE(vus, (QStringList{"📄   Imprimer en PDF", "🖨️   Imprimantes de l'ordinateur"}));
    }

    void apres_impression_fermee_revient()
    {
        ApresImpressionDialog d(nullptr, "Impression lancée", "🖨️   Impression lancée", "Que faire maintenant ?",
                                ApresImpressionDialog::PORTES_IMPRESSION(), ApresImpressionDialog::REVENIR);
        // The dialog is closed without a door. The expected result is the value given as the
        // constructor's last argument.
        agir([](QDialog *d) { d->close(); });
        QCOMPARE(d.demander(), int(ApresImpressionDialog::REVENIR));
        // PORTES_IMPRESSION gives this dialog four doors.
        QCOMPARE(libelles(&d).size(), 4);
    }

    void sortie_sauver_ou_annuler()
    {
        agir([](QDialog *d) {
            d->findChild<QPushButton *>(QString("porte_%1").arg(ApresImpressionDialog::SAUVER))->click();
        });
        QCOMPARE(demander_avant_de_quitter(nullptr), int(ApresImpressionDialog::SAUVER));
        // Each agir timer goes away after one dialog, so the second call needs a new one.
        agir([](QDialog *d) { QTest::keyClick(d, Qt::Key_Escape); });
        QCOMPARE(demander_avant_de_quitter(nullptr), int(ApresImpressionDialog::ANNULER));
    }
};

QTEST_MAIN(TstApresImpression)
#include "tst_apres_impression.moc"
