#include "import/chargement.h"
#include "import/erreurs.h"
#include "import/pont.h"
#include "import/processus.h"
#include "support/dossiers.h"
#include "support/programmes.h"

#include <QAbstractButton>
#include <QApplication>
#include <QElapsedTimer>
#include <QMessageBox>
#include <QPointer>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QThread>
#include <QTimer>
#include <QWidget>
#include <QtConcurrent>
#include <QtTest>

#include <thread>

namespace {

QImage page()
{
    QImage i(4, 3, QImage::Format_RGB32);
    i.fill(Qt::blue);
    return i;
}

std::atomic<bool> programme_lance{false};
QString famille; // the script below, written by initTestCase
QString dossier_famille;

// A program that starts a child, which starts a grandchild; each notes its pid.
const char *FAMILLE = "sh -c 'sleep 300 & echo $! > \"$1/petit\"; wait' sh \"$DOSSIER\" &\n"
                      "echo $! > \"$DOSSIER/enfant\"\n"
                      "sleep 300\n";

qint64 pid_note(const QString &nom)
{
    QFile f(QDir(dossier_famille).filePath(nom));
    return f.open(QIODevice::ReadOnly) ? f.readAll().trimmed().toLongLong() : 0;
}

// Waits until the child and the grandchild have both noted their pid.
bool famille_lancee()
{
    QElapsedTimer t;
    t.start();
    while ((pid_note("enfant") == 0 || pid_note("petit") == 0) && t.elapsed() < 10000)
        QThread::msleep(10);
    return pid_note("enfant") > 0 && pid_note("petit") > 0;
}

// A loader that asks a yes/no question on the interface thread for "q" files.
Resultat lecteur_qui_demande(const QString &chemin)
{
    if (chemin.startsWith(QLatin1Char('q'))) {
        const bool oui = pont::au_premier_plan([chemin] {
            auto *boite = new QMessageBox(QMessageBox::Question, "Velinor", "Continuer " + chemin + " ?",
                                          QMessageBox::Yes | QMessageBox::No, pont::parent_des_questions());
            QPointer<QMessageBox> garde(boite);
            const int reponse = boite->exec();
            const bool oui = garde && reponse == QMessageBox::Yes;
            delete garde;
            return oui;
        });
        if (!oui)
            throw ErreurLecture("refusé");
    }
    if (chemin == "sommeil") {
        programme_lance = true;
        processus::lancer(famille, {}, 60000, "famille");
    }
    return {page()};
}

// Waits, without running the interface thread's events, until a load thread waits on it.
bool attendre_une_question(int ms = 5000)
{
    QElapsedTimer t;
    t.start();
    while (pont::en_attente() == 0 && t.elapsed() < ms)
        QThread::msleep(2);
    return pont::en_attente() > 0;
}

// Clicks `bouton` in the next message box, then stops.
void repondre(QObject *contexte, QMessageBox::StandardButton bouton, QStringList *textes = nullptr)
{
    auto *minuteur = new QTimer(contexte);
    QObject::connect(minuteur, &QTimer::timeout, contexte, [=] {
        auto *boite = qobject_cast<QMessageBox *>(QApplication::activeModalWidget());
        if (!boite)
            return;
        if (textes)
            *textes << boite->text();
        minuteur->stop();
        minuteur->deleteLater();
        boite->button(bouton)->click();
    });
    minuteur->start(10);
}

} // namespace

class TstPont : public QObject
{
    Q_OBJECT

    QTemporaryDir dossier_;

    void effacer_les_pids()
    {
        QFile::remove(QDir(dossier_famille).filePath("enfant"));
        QFile::remove(QDir(dossier_famille).filePath("petit"));
    }

private slots:
    void initTestCase()
    {
        isoler_dossiers(dossier_.path());
        dossier_famille = dossier_.filePath("famille");
        QDir().mkpath(dossier_famille);
        qputenv("DOSSIER", QFile::encodeName(dossier_famille));
        famille = faux_programme(dossier_.filePath("bin"), "famille", FAMILLE);
    }

    void resultat_et_erreur_traversent()
    {
        QThread *interface = QThread::currentThread();
        auto resultat = QtConcurrent::run([interface] {
            return pont::au_premier_plan([interface] { return QThread::currentThread() == interface ? 42 : -1; });
        });
        QTRY_VERIFY(resultat.isFinished());
        QCOMPARE(resultat.result(), 42);

        auto echec = QtConcurrent::run([] {
            try {
                pont::au_premier_plan([]() -> int { throw ErreurLecture("venu de l'interface"); });
            } catch (const ErreurLecture &e) {
                return e.message();
            }
            return QString();
        });
        QTRY_VERIFY(echec.isFinished());
        QCOMPARE(echec.result(), QString("venu de l'interface"));

        // On the interface thread itself the function runs at once.
        QCOMPARE(pont::au_premier_plan([] { return 7; }), 7);
        pont::au_premier_plan([] {});
    }

    void la_question_attend_la_reponse_puis_le_lot_continue()
    {
        QWidget fenetre;
        fenetre.show();
        Chargement chargement;
        QSignalSpy fin(&chargement, &Chargement::termine);
        QStringList textes;
        repondre(this, QMessageBox::Yes, &textes);
        chargement.demarrer(lecteur_qui_demande, {"a", "q1", "b"});
        QVERIFY(fin.wait(10000));
        QCOMPARE(textes, QStringList{"Continuer q1 ?"});
        QCOMPARE(fin[0][0].value<Lot>().size(), 3);
        QVERIFY(fin[0][1].toStringList().isEmpty());
    }

    void fermer_pendant_une_question_en_attente()
    {
        auto *fenetre = new QWidget;
        auto *chargement = new Chargement(fenetre);
        QSignalSpy fin(chargement, &Chargement::termine);
        chargement->demarrer(lecteur_qui_demande, {"q1", "a", "q2"});
        QVERIFY(attendre_une_question());
        QElapsedTimer chrono;
        chrono.start();
        delete fenetre; // the question has not even reached the interface thread
        QVERIFY2(chrono.elapsed() < 1000, qPrintable(QString::number(chrono.elapsed())));
        QCOMPARE(pont::en_attente(), 0);
        // The cancelled question is never shown afterwards.
        QTest::qWait(50);
        QVERIFY(!QApplication::activeModalWidget());
        QVERIFY(fin.isEmpty());
    }

    void fermer_pendant_que_la_question_s_affiche()
    {
        auto *fenetre = new QWidget;
        fenetre->show();
        QVERIFY(QTest::qWaitForWindowActive(fenetre));
        auto *chargement = new Chargement(fenetre);
        chargement->demarrer(lecteur_qui_demande, {"q1", "q2"});
        qint64 duree = -1;
        QPointer<QWidget> garde(fenetre);
        QTimer minuteur;
        connect(&minuteur, &QTimer::timeout, this, [&] {
            if (!qobject_cast<QMessageBox *>(QApplication::activeModalWidget()) || !garde)
                return;
            minuteur.stop();
            QElapsedTimer chrono;
            chrono.start();
            delete fenetre; // from inside the question's own event loop
            duree = chrono.elapsed();
        });
        minuteur.start(10);
        QTRY_VERIFY(duree >= 0);
        QVERIFY2(duree < 1000, qPrintable(QString::number(duree)));
        QTRY_VERIFY(!QApplication::activeModalWidget());
        QCOMPARE(pont::en_attente(), 0);
    }

    void fermer_pendant_un_programme_exterieur()
    {
        effacer_les_pids();
        auto *chargement = new Chargement;
        chargement->demarrer(lecteur_qui_demande, {"sommeil"});
        QTRY_VERIFY(programme_lance);
        QVERIFY(famille_lancee());
        QElapsedTimer chrono;
        chrono.start();
        delete chargement;
        QVERIFY2(chrono.elapsed() < 1000, qPrintable(QString::number(chrono.elapsed())));
        // Nothing the program started outlives it.
        QTRY_VERIFY_WITH_TIMEOUT(!processus_vivant(pid_note("enfant")) && !processus_vivant(pid_note("petit")), 2000);
    }

    void delai_depasse()
    {
        effacer_les_pids();
        QElapsedTimer chrono;
        chrono.start();
        try {
            processus::lancer(famille, {}, 1000, "Famille");
            QFAIL("fini");
        } catch (const ErreurLecture &e) {
            QCOMPARE(e.message(), QString("Famille n'a pas répondu dans les 1 secondes : il a été arrêté."));
        }
        QVERIFY2(chrono.elapsed() < 4000, qPrintable(QString::number(chrono.elapsed())));
        QVERIFY(pid_note("enfant") > 0 && pid_note("petit") > 0);
        QTRY_VERIFY_WITH_TIMEOUT(!processus_vivant(pid_note("enfant")) && !processus_vivant(pid_note("petit")), 2000);
    }

    void fin_normale_sans_reste()
    {
        // A launcher that hands over to a worker and returns at once: the worker goes with it.
        const QString lanceur = faux_programme(dossier_.filePath("bin"), "lanceur",
                                               "sleep 300 &\necho $! > \"$DOSSIER/petit\"\n");
        effacer_les_pids();
        QCOMPARE(processus::lancer(lanceur, {}, 10000, "Lanceur").code, 0);
        QVERIFY(pid_note("petit") > 0);
        QTRY_VERIFY_WITH_TIMEOUT(!processus_vivant(pid_note("petit")), 2000);
    }

    void rien_n_est_lance_apres_un_arret()
    {
        const QString temoin = dossier_.filePath("lance");
        const QString programme = faux_programme(dossier_.filePath("bin"), "temoin", "touch \"$1\"\n");
        std::unique_ptr<QThread> fil(QThread::create([&] {
            QThread::currentThread()->requestInterruption();
            try {
                processus::lancer(programme, {temoin}, 10000, "Témoin");
            } catch (const pont::Annulation &) {
            }
        }));
        fil->start();
        QVERIFY(fil->wait(10000));
        QTest::qWait(200);
        QVERIFY(!QFile::exists(temoin));
    }

    void sans_questions_ne_vaut_que_pour_son_fil()
    {
        QVERIFY(pont::questions_permises());
        {
            pont::SansQuestions silence;
            QVERIFY(!pont::questions_permises());
            bool ailleurs = false;
            std::thread([&ailleurs] { ailleurs = pont::questions_permises(); }).join();
            QVERIFY(ailleurs);
        }
        QVERIFY(pont::questions_permises());
    }
};

QTEST_MAIN(TstPont)
#include "tst_pont.moc"
