// Received prints joining the open window: the real local socket, the real home window
// and workshop, their real loads, saves and dialogs; and the real program handing its
// print over, or opening its own window when the hand-over cannot be made.

#include "app/config.h"
#include "app/reunion.h"
#include "chrome/travail_de_fond.h"
#include "home/main_window.h"
#include "options/options_dialog.h"
#include "printer/driver_velinor.h"
#include "printer/remise.h"
#include "workshop/print_editor_dialog.h"
#include "workshop/resizable_pixmap_item.h"
#include "support/bruit.h"
#include "support/dossiers.h"

#include <QLocalServer>
#include <QLocalSocket>
#include <QMessageBox>
#include <QPainter>
#include <QPdfWriter>
#include <QProcess>
#include <QPushButton>
#include <QSemaphore>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QtConcurrent>
#include <QtTest>

#ifdef Q_OS_UNIX
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>
#endif

namespace {

const QString VELINOR = QStringLiteral(VELINOR_BIN_DIR "/velinor");

/// A received print of `pages` pages, filed where the printer files them.
QString impression(const QString &nom, int pages)
{
    const QString chemin = QDir(driver_velinor::dossier_impressions()).filePath(nom);
    QPdfWriter writer(chemin);
    QPainter peintre(&writer);
    for (int i = 0; i < pages; ++i) {
        if (i > 0)
            writer.newPage();
        peintre.fillRect(QRect(500, 500, 3000, 2000), Qt::black);
    }
    return chemin;
}

/// What each sheet holds, in row order: the names of its elements' files, joined by "+".
QStringList contenu_des_feuilles(PrintEditorDialog *atelier)
{
    QStringList r;
    for (int i = 0; i < atelier->papers.size(); ++i) {
        QStringList noms;
        const auto elements = atelier->_elements_de_page(i);
        for (auto it = elements.rbegin(); it != elements.rend(); ++it)
            noms << ((*it)->origine ? QFileInfo((*it)->origine->chemin).fileName() : QStringLiteral("?"));
        r << noms.join('+');
    }
    return r;
}

/// Hands `chemin` over from another thread, as another process would, so that the
/// window's own loop keeps running.
QFuture<bool> envoyer(const QString &chemin, int delai_ms = remise::DELAI_MS)
{
    return QtConcurrent::run([chemin, delai_ms] { return remise::remettre(remise::adresse(), chemin, delai_ms); });
}

bool attendre(const std::function<bool()> &condition, int delai_ms = 20000)
{
    return QTest::qWaitFor(condition, delai_ms);
}

/// Leaves the workshop without keeping its work.
void abandonner(PrintEditorDialog *atelier)
{
    QTimer::singleShot(0, [] {
        if (auto *m = qobject_cast<QMessageBox *>(QApplication::activeModalWidget()))
            m->button(QMessageBox::Yes)->click();
    });
    atelier->findChild<QPushButton *>("retour")->click();
}

} // namespace

class TstReunion : public QObject
{
    Q_OBJECT

    QTemporaryDir racine_;
    QString photo_;
    QString photo2_;
    QStringList bruits_;

    QString image(const QString &nom, const QImage &contenu)
    {
        const QString chemin = racine_.filePath(nom);
        contenu.save(chemin);
        return chemin;
    }

    /// Opens the workshop on `premier` from the home window, runs `scenario` in it, then
    /// leaves it; false when the workshop never came or never went.
    bool dans_l_atelier(MainWindow &fenetre, const QStringList &premiers,
                        const std::function<void(PrintEditorDialog *)> &scenario)
    {
        bool fini = false;
        QTimer minuteur;
        connect(&minuteur, &QTimer::timeout, this, [&] {
            auto *atelier = qobject_cast<PrintEditorDialog *>(QApplication::activeModalWidget());
            if (!atelier || atelier->_items().isEmpty())
                return;
            minuteur.stop();
            scenario(atelier);
            abandonner(atelier);
            fini = true;
        });
        minuteur.start(20);
        fenetre.ouvrir_chemins(premiers);
        return attendre([&] { return fini; }, 60000);
    }

private slots:
    void initTestCase()
    {
        QVERIFY(racine_.isValid());
        isoler_dossiers(racine_.path());
        qputenv("HOME", QFile::encodeName(racine_.filePath("maison")));
        QDir().mkpath(racine_.filePath("maison"));
        // The machine's own print service is never asked.
        qputenv("CUPS_SERVER", QFile::encodeName(racine_.filePath("pas_de_cups.sock")));
        config::recharger();
        QVERIFY(QDir().mkpath(driver_velinor::dossier_impressions()));
        QVERIFY(driver_velinor::dossier_impressions().startsWith(racine_.path()));
        QImage i(64, 48, QImage::Format_RGB32);
        i.fill(Qt::red);
        photo_ = image("photo.png", i);
        i.fill(Qt::blue);
        photo2_ = image("photo2.png", i);
        // Three pictures that no encoder squeezes: a save of them lasts well over a second.
        for (int i = 1; i <= 3; ++i)
            bruits_ << image(QStringLiteral("bruit%1.png").arg(i), image_bruit(3000 + i, 2000));
    }

    void adresse_privee()
    {
        const QString adresse = remise::adresse();
        QCOMPARE(adresse, racine_.filePath("run/velinor/remise"));
        QFileInfo dossier(QFileInfo(adresse).absolutePath());
        QCOMPARE(dossier.permissions() & 0x0077, QFileDevice::Permissions());
        MainWindow fenetre;
        auto reunion = std::make_unique<Reunion>(&fenetre, adresse);
        QVERIFY(reunion->ecoute());
        // Only the user may reach the socket.
        QCOMPARE(QFileInfo(adresse).permissions() & 0x0077, QFileDevice::Permissions());
        // A second window leaves the first its prints, and takes over once the first has gone.
        MainWindow autre;
        Reunion seconde(&autre, adresse);
        QVERIFY(!seconde.ecoute());
        QTest::qWait(Reunion::RELEVE_MS + 500);
        QVERIFY(reunion->ecoute());
        QVERIFY(!seconde.ecoute());
        reunion.reset();
        QTRY_VERIFY_WITH_TIMEOUT(seconde.ecoute(), Reunion::RELEVE_MS * 3);
    }

    void lien_a_la_place_du_dossier()
    {
        // A runtime folder's "velinor" that is a link (to a folder someone else could
        // reach) gives no address at all: the print then opens its own window.
        const QString velinor = racine_.filePath("run/velinor");
        const QString ailleurs = racine_.filePath("ailleurs");
        QVERIFY(QDir().mkpath(ailleurs));
        QVERIFY(QDir(velinor).removeRecursively());
        QVERIFY(QFile::link(ailleurs, velinor));
        QCOMPARE(remise::adresse(), QString());
        QVERIFY(QFile::remove(velinor));
        QVERIFY(!remise::adresse().isEmpty());
    }

    void arrivee_data()
    {
        QTest::addColumn<QString>("moment");
        QTest::addColumn<QStringList>("attendues");
        QTest::newRow("accueil au repos") << "accueil" << QStringList{"impression_a.pdf+impression_a.pdf"};
        QTest::newRow("atelier au repos")
            << "atelier" << QStringList{"photo.png", "impression_a.pdf+impression_a.pdf"};
        QTest::newRow("atelier pendant un ajout")
            << "ajout" << QStringList{"photo.png", "photo2.png", "impression_a.pdf+impression_a.pdf"};
        QTest::newRow("atelier pendant une sauvegarde")
            << "sauvegarde"
            << QStringList{"bruit1.png+bruit2.png+bruit3.png", "impression_a.pdf+impression_a.pdf"};
        QTest::newRow("atelier pendant un dialogue")
            << "dialogue" << QStringList{"photo.png", "impression_a.pdf+impression_a.pdf"};
    }
    void arrivee()
    {
        QFETCH(QString, moment);
        QFETCH(QStringList, attendues);
        const QString a = impression("impression_a.pdf", 2);
        MainWindow fenetre;
        fenetre.show();
        QVERIFY(QTest::qWaitForWindowExposed(&fenetre));
        Reunion reunion(&fenetre, remise::adresse());
        QVERIFY(reunion.ecoute());
        QStringList vu;           // the sheets once the print is in
        QStringList pendant;      // what held it back, noted while it waited
        bool pris = false;        // the sender's answer
        // Where the print went, and whether a save was running when it came and when it went.
        QSignalSpy recues(&reunion, &Reunion::recue);
        QList<bool> en_sauvegarde;
        connect(&reunion, &Reunion::recue, this, [&] { en_sauvegarde << travail_de_fond::en_cours(); });
        connect(&reunion, &Reunion::livree, this, [&] { en_sauvegarde << travail_de_fond::en_cours(); });
        QSignalSpy livrees(&reunion, &Reunion::livree);

        // Waits for the answer, then notes whether the print is still held back.
        const auto repondue_et_retenue = [&](QFuture<bool> envoi, PrintEditorDialog *atelier) {
            attendre([&] { return envoi.isFinished(); });
            pris = envoi.result();
            QTest::qWait(4 * Reunion::INTERVALLE_MS);
            pendant << QString::number(reunion.en_attente().size()) << QString::number(atelier->papers.size());
        };
        const auto une_fois_arrivee = [&](PrintEditorDialog *atelier, int feuilles_attendues) {
            attendre([&] {
                return atelier->papers.size() == feuilles_attendues && !atelier->chargement_en_cours()
                    && reunion.en_attente().isEmpty();
            });
            vu = contenu_des_feuilles(atelier);
        };

        if (moment == "accueil") {
            QTimer minuteur;
            connect(&minuteur, &QTimer::timeout, this, [&] {
                auto *atelier = qobject_cast<PrintEditorDialog *>(QApplication::activeModalWidget());
                if (!atelier || atelier->_items().isEmpty())
                    return;
                minuteur.stop();
                vu = contenu_des_feuilles(atelier);
                abandonner(atelier);
            });
            minuteur.start(20);
            QFuture<bool> envoi = envoyer(a);
            QVERIFY(attendre([&] { return envoi.isFinished() && !vu.isEmpty(); }));
            pris = envoi.result();
            QCOMPARE(livrees.size(), 1);
            QCOMPARE(livrees[0][1].toBool(), false); // opened by the home window
        } else {
            const QStringList premiers = moment == "sauvegarde" ? bruits_ : QStringList{photo_};
            QVERIFY(dans_l_atelier(fenetre, premiers, [&](PrintEditorDialog *atelier) {
                if (moment == "atelier") {
                    QFuture<bool> envoi = envoyer(a);
                    attendre([&] { return envoi.isFinished(); });
                    pris = envoi.result();
                    une_fois_arrivee(atelier, 2);
                } else if (moment == "ajout") {
                    // The addition's load waits until the test lets it go.
                    QSemaphore feu;
                    atelier->set_chargeur([&fenetre, &feu](const QString &chemin) {
                        feu.tryAcquire(1, 30000); // bounded: a failed test must not hang the workshop
                        return fenetre.load_as_pixmap(chemin);
                    });
                    atelier->ajouter_chemins({photo2_});
                    repondue_et_retenue(envoyer(a), atelier);
                    feu.release(10);
                    une_fois_arrivee(atelier, 3);
                } else if (moment == "sauvegarde") {
                    // Sent just before the save starts (connecting and writing need nothing of
                    // this thread): the window reads it while the noise is written.
                    QFuture<bool> envoi = envoyer(a);
                    QThread::msleep(300);
                    atelier->enregistrer_sous(racine_.filePath("mise_en_page.velinor"));
                    pendant << QString::number(reunion.en_attente().size());
                    attendre([&] { return envoi.isFinished(); });
                    pris = envoi.result();
                    une_fois_arrivee(atelier, 2);
                } else if (moment == "dialogue") {
                    QTimer::singleShot(0, this, [&] {
                        attendre([] { return qobject_cast<OptionsDialog *>(QApplication::activeModalWidget()) != nullptr; });
                        repondue_et_retenue(envoyer(a), atelier);
                        QApplication::activeModalWidget()->findChild<QPushButton *>("annuler")->click();
                    });
                    atelier->_ouvrir_options();
                    une_fois_arrivee(atelier, 2);
                }
            }));
            QCOMPARE(livrees.size(), 1);
            QCOMPARE(livrees[0][1].toBool(), true); // added by the workshop
        }
        QVERIFY(pris);
        QCOMPARE(recues.size(), 1);
        QCOMPARE(vu, attendues);
        if (moment == "ajout" || moment == "dialogue")
            QCOMPARE(pendant, (QStringList{"1", "1"})); // queued, and no sheet for it yet
        if (moment == "sauvegarde") {
            QCOMPARE(en_sauvegarde, (QList<bool>{true, false})); // taken during the save, added after it
            QCOMPARE(pendant, QStringList{"1"});
        }
        QFile::remove(a);
    }

    void deux_impressions_dans_l_ordre_d_arrivee()
    {
        const QString a = impression("impression_a.pdf", 2);
        const QString b = impression("impression_b.pdf", 1);
        const QString c = impression("impression_c.pdf", 3);
        MainWindow fenetre;
        fenetre.show();
        QVERIFY(QTest::qWaitForWindowExposed(&fenetre));
        Reunion reunion(&fenetre, remise::adresse());
        QStringList vu;
        QList<bool> pris;
        QVERIFY(dans_l_atelier(fenetre, {photo_}, [&](PrintEditorDialog *atelier) {
            QSemaphore feu;
            atelier->set_chargeur([&fenetre, &feu](const QString &chemin) {
                feu.tryAcquire(1, 30000); // bounded: a failed test must not hang the workshop
                return fenetre.load_as_pixmap(chemin);
            });
            atelier->ajouter_chemins({photo2_});
            // Three prints while the addition loads: b, then c, then a.
            for (const QString &p : {b, c, a}) {
                QFuture<bool> envoi = envoyer(p);
                attendre([&] { return envoi.isFinished(); });
                pris << envoi.result();
            }
            feu.release(100);
            attendre([&] {
                return atelier->papers.size() == 5 && !atelier->chargement_en_cours()
                    && reunion.en_attente().isEmpty();
            });
            vu = contenu_des_feuilles(atelier);
        }));
        QCOMPARE(pris, (QList<bool>{true, true, true}));
        QCOMPARE(vu, (QStringList{"photo.png", "photo2.png", "impression_b.pdf",
                                  "impression_c.pdf+impression_c.pdf+impression_c.pdf",
                                  "impression_a.pdf+impression_a.pdf"}));
        for (const QString &p : {a, b, c})
            QFile::remove(p);
    }

    void remise_impossible_data()
    {
        QTest::addColumn<QString>("cas");
        QTest::newRow("personne n'écoute") << "absent";
#ifdef Q_OS_UNIX
        QTest::newRow("socket refusé") << "refuse";
#endif
        QTest::newRow("pas une impression reçue") << "etranger";
        QTest::newRow("aucune réponse") << "muet";
        QTest::newRow("réponse hors délai") << "tard";
    }
    void remise_impossible()
    {
        // Every failure says false, so that the print opens its own window; and the
        // window took nothing it would show a second time.
        QFETCH(QString, cas);
        const QString adresse = remise::adresse();
        const QString a = impression("impression_a.pdf", 1);
        MainWindow fenetre;
        std::unique_ptr<Reunion> reunion;
        QLocalServer muet;
        QList<QLocalSocket *> tenus;
#ifdef Q_OS_UNIX
        int fd = -1;
#endif
        QString chemin = a;
        int delai = remise::DELAI_MS;
        if (cas == "refuse") {
#ifdef Q_OS_UNIX
            // A socket file that nobody accepts on.
            fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
            sockaddr_un adr{};
            adr.sun_family = AF_UNIX;
            qstrncpy(adr.sun_path, QFile::encodeName(adresse).constData(), sizeof adr.sun_path);
            QCOMPARE(::bind(fd, reinterpret_cast<sockaddr *>(&adr), sizeof adr), 0);
#endif
        } else if (cas == "muet") {
            QVERIFY(muet.listen(adresse));
            connect(&muet, &QLocalServer::newConnection, this, [&] { tenus << muet.nextPendingConnection(); });
            delai = 800;
        } else if (cas != "absent") {
            reunion = std::make_unique<Reunion>(&fenetre, adresse);
            QVERIFY(reunion->ecoute());
            if (cas == "etranger")
                chemin = photo_;
            else
                delai = remise::MARGE_MS - 200; // the window cannot answer in time any more
        }
        QElapsedTimer montre;
        montre.start();
        QFuture<bool> envoi = envoyer(chemin, delai);
        QVERIFY(attendre([&] { return envoi.isFinished(); }));
        QVERIFY(!envoi.result());
        QVERIFY(montre.elapsed() < delai + 1000);
        if (reunion)
            QVERIFY(reunion->en_attente().isEmpty());
        muet.close();
#ifdef Q_OS_UNIX
        if (fd >= 0) {
            ::close(fd);
            QFile::remove(adresse);
        }
#endif
        QFile::remove(a);
    }

    void impression_en_attente_jamais_perdue()
    {
        // The window goes while a print waits (a hidden window takes nothing): the print
        // opens a program of its own.
        const QString a = impression("impression_a.pdf", 1);
        QStringList ouvertes;
        {
            MainWindow fenetre;
            Reunion reunion(&fenetre, remise::adresse());
            reunion.ouvrir_a_part = [&ouvertes](const QString &chemin) { ouvertes << chemin; };
            QFuture<bool> envoi = envoyer(a);
            QVERIFY(attendre([&] { return envoi.isFinished(); }));
            QVERIFY(envoi.result());
            QTest::qWait(3 * Reunion::INTERVALLE_MS);
            QCOMPARE(reunion.en_attente(), QStringList{a});
        }
        QCOMPARE(ouvertes, QStringList{a});
        QVERIFY(!QFileInfo::exists(remise::adresse()));
        QFile::remove(a);
    }

    void programme_lance_data()
    {
        QTest::addColumn<bool>("option");
        QTest::addColumn<bool>("fenetre_ouverte");
        QTest::addColumn<bool>("remis");
        QTest::newRow("option cochée, fenêtre ouverte") << true << true << true;
        QTest::newRow("option cochée, aucune fenêtre") << true << false << false;
        QTest::newRow("option décochée") << false << true << false;
    }
    void programme_lance()
    {
        // The real program, started with a received print as the watcher starts it.
        QFETCH(bool, option);
        QFETCH(bool, fenetre_ouverte);
        QFETCH(bool, remis);
        config::ecrire("reunir_impressions", option);
        QVERIFY(config::enregistrer());
        const QString a = impression("impression_a.pdf", 1);
        MainWindow fenetre;
        std::unique_ptr<Reunion> reunion;
        if (fenetre_ouverte)
            reunion = std::make_unique<Reunion>(&fenetre, remise::adresse());

        QProcess velinor;
        velinor.start(VELINOR, {a});
        QVERIFY(velinor.waitForStarted());
        const bool fini = attendre([&] { return velinor.state() == QProcess::NotRunning; }, remis ? 15000 : 3000);
        if (remis) {
            QVERIFY2(fini, "the program should have handed its print over and ended");
            QCOMPARE(velinor.exitCode(), 0);
            QVERIFY(attendre([&] { return reunion->en_attente() == QStringList{a}; }));
        } else {
            // Its own window: it runs on.
            QVERIFY2(!fini, qPrintable(QString::fromLocal8Bit(velinor.readAllStandardError())));
            velinor.kill();
            velinor.waitForFinished();
            if (reunion)
                QVERIFY(reunion->en_attente().isEmpty());
        }
        if (reunion)
            reunion->ouvrir_a_part = {};
        config::ecrire("reunir_impressions", false);
        QFile::remove(a);
    }
};

QTEST_MAIN(TstReunion)
#include "tst_reunion.moc"
