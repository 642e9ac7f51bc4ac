#include "app/config.h"
#include "chrome/attente.h"
#include "chrome/barre_titre.h"
#include "chrome/image_attente.h"
#include "home/main_window.h"
#include "import/pont.h"
#include "chrome/travail_de_fond.h"
#include "output/fichier_velinor.h"
#include "workshop/resizable_pixmap_item.h"
#include "workshop/paper_item.h"
#include "workshop/print_editor_dialog.h"
#include "support/png_abime.h"

#include <QApplication>
#include <QFileDialog>
#include <QMessageBox>
#include <QTemporaryDir>
#include <QThread>

#include <QElapsedTimer>
#include <QGraphicsView>
#include <QKeyEvent>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QPushButton>
#include <QRandomGenerator>
#include <QRegularExpression>
#include <QSignalSpy>
#include <QVBoxLayout>
#include <QtTest>





namespace {

QPixmap uni(const QColor &couleur)
{
    QPixmap p(100, 100);
    p.fill(couleur);
    return p;
}

/// Noise that PNG cannot squeeze, so that saving or reading a few of these takes a while.
QImage bruit(int cote, quint32 graine)
{
    QImage image(cote, cote, QImage::Format_RGB32);
    QRandomGenerator hasard(graine);
    for (int y = 0; y < cote; ++y) {
        auto *ligne = reinterpret_cast<quint32 *>(image.scanLine(y));
        hasard.fillRange(ligne, cote);
        for (int x = 0; x < cote; ++x)
            ligne[x] |= 0xff000000;
    }
    return image;
}

/// Notes every text the overlay shows while it is visible, from a timer of the
/// interface thread: what it notes also proves that the thread kept running.
struct Releve : QObject {
    QStringList textes;
    bool indice_vu = false;
    QTimer minuteur;

    /// `cache`: notes the message also while the overlay waits for its delay.
    explicit Releve(const std::function<LoadingOverlay *()> &voile, bool cache = false)
    {
        connect(&minuteur, &QTimer::timeout, this, [this, voile, cache] {
            LoadingOverlay *v = voile();
            if (!v || !(cache || v->isVisible()))
                return;
            const QString texte = v->message()->text();
            if (textes.isEmpty() || textes.last() != texte)
                textes << texte;
            indice_vu = indice_vu || v->indice()->isVisible();
        });
        minuteur.start(cache ? 5 : 20);
    }
};

/// Accepts the next modal message box and notes its title and text.
QString *intercepter_message(QObject *parent)
{
    auto *texte = new QString;
    auto *minuteur = new QTimer(parent);
    QObject::connect(minuteur, &QTimer::timeout, parent, [texte, minuteur] {
        if (auto *boite = qobject_cast<QMessageBox *>(QApplication::activeModalWidget())) {
            *texte = boite->windowTitle() + "|" + boite->text();
            boite->accept();
            minuteur->stop();
        }
    });
    minuteur->start(20);
    return texte;
}

} // namespace

class TstAttente : public QObject
{
    Q_OBJECT

    QTemporaryDir maison_;

    /// Pixmaps of distinct noise (one encoding each), with their first image.
    static QList<QPixmap> images_bruitees(int nombre, QImage *premiere = nullptr)
    {
        QList<QPixmap> images;
        for (int i = 0; i < nombre; ++i) {
            const QImage image = bruit(1500, quint32(i + 1));
            if (i == 0 && premiere)
                *premiere = image;
            images << QPixmap::fromImage(image);
        }
        return images;
    }

private slots:
    void initTestCase()
    {
        // The windows remember their place in the settings: never in the real ones.
        qputenv("HOME", maison_.path().toLocal8Bit());
        config::recharger();
    }

    void images()
    {
        const QList<QPixmap> &images = image_attente::images_attente();
        QCOMPARE(images.size(), 2);
        QCOMPARE(images[0].size(), QSize(374, 426));
        QCOMPARE(images[1].size(), QSize(408, 285));
        QVERIFY(images[0].hasAlphaChannel());
        // Transparent corners, soft shadow below the drawing, the same list every time.
        const QImage presse = images[0].toImage();
        QCOMPARE(qAlpha(presse.pixel(0, 0)), 0);
        QCOMPARE(&image_attente::images_attente(), &images);
    }

    void position_data()
    {
        QTest::addColumn<qint64>("t");
        QTest::addColumn<int>("courante");
        QTest::addColumn<int>("suivante");
        QTest::addColumn<double>("progres");
        QTest::newRow("début") << qint64(0) << 0 << 1 << 0.0;
        QTest::newRow("fin de la pause") << qint64(1999) << 0 << 1 << 0.0;
        QTest::newRow("mi-fondu") << qint64(2450) << 0 << 1 << 0.5;
        QTest::newRow("traceur seul") << qint64(2900) << 1 << 0 << 0.0;
        QTest::newRow("retour à la presse") << qint64(5350) << 1 << 0 << 0.5;
        QTest::newRow("boucle") << qint64(5800 + 2450) << 0 << 1 << 0.5;
    }

    void position()
    {
        QFETCH(qint64, t);
        QFETCH(int, courante);
        QFETCH(int, suivante);
        QFETCH(double, progres);
        const FonduAttente::Position p = FonduAttente::position(t, 2);
        QCOMPARE(p.courante, courante);
        QCOMPARE(p.suivante, suivante);
        QCOMPARE(p.progres, progres);
    }

    void fondu_peint_a_mi_course()
    {
        FonduAttente fondu({uni(Qt::red), uni(Qt::blue)}, nullptr);
        fondu.resize(200, 100);
        fondu.demarrer();
        QVERIFY(fondu.anime());
        QCOMPARE(fondu.prets().first().deviceIndependentSize(), QSizeF(100, 100));
        const auto peint_a = [&](qint64 t) {
            QImage image(200, 100, QImage::Format_ARGB32_Premultiplied);
            image.fill(Qt::transparent);
            QPainter painter(&image);
            fondu.peindre(painter, t);
            painter.end();
            return image;
        };
        // At 2.45 s the press and the plotter are drawn at half opacity each.
        QImage sur_noir(200, 100, QImage::Format_RGB32);
        sur_noir.fill(Qt::black);
        {
            QPainter painter(&sur_noir);
            fondu.peindre(painter, 2450);
        }
        const QColor mi = sur_noir.pixelColor(100, 50);
        QVERIFY2(qAbs(mi.red() - 64) <= 3 && qAbs(mi.blue() - 128) <= 3, qPrintable(mi.name(QColor::HexArgb)));
        QCOMPARE(peint_a(1000).pixelColor(100, 50), QColor(Qt::red));
        QCOMPARE(peint_a(3000).pixelColor(100, 50), QColor(Qt::blue));
        // Centred: the 100-pixel picture leaves 50 pixels each side.
        QCOMPARE(peint_a(1000).pixelColor(49, 50).alpha(), 0);
        fondu.arreter();
        QVERIFY(!fondu.anime());

        FonduAttente seul({uni(Qt::red)}, nullptr);
        seul.resize(100, 100);
        seul.demarrer();
        QVERIFY(!seul.anime()); // one picture stands still
    }

    void fondu_sur_ecran_agrandi()
    {
        FonduAttente fondu({uni(Qt::red).scaled(300, 200)}, nullptr);
        fondu.resize(150, 150);
        fondu.demarrer();
        const qreal ratio = fondu.devicePixelRatioF();
        QCOMPARE(fondu.prets().first().devicePixelRatio(), ratio);
        QCOMPARE(fondu.prets().first().deviceIndependentSize(), QSizeF(150, 100));
    }

    void court_chargement_rien_ne_se_montre()
    {
        QWidget fenetre;
        fenetre.resize(600, 500);
        LoadingOverlay voile(&fenetre);
        fenetre.show();
        voile.start();
        QVERIFY(voile.en_attente());
        QTest::qWait(100);
        voile.stop();
        QVERIFY(!voile.en_attente()); // the grace timer can no longer fire
        QVERIFY(!voile.isVisible());
    }

    void long_chargement_messages()
    {
        QWidget fenetre;
        fenetre.resize(600, 500);
        auto *colonne = new QVBoxLayout(&fenetre);
        auto *bouton = new QPushButton(QStringLiteral("dessous"));
        colonne->addWidget(bouton);
        LoadingOverlay voile(&fenetre);
        fenetre.show();
        QVERIFY(QTest::qWaitForWindowExposed(&fenetre));

        QElapsedTimer montre;
        montre.start();
        voile.start();
        QTRY_VERIFY(voile.isVisible());
        const qint64 apparu = montre.elapsed();
        QVERIFY2(apparu >= LoadingOverlay::DELAI_GRACE, qPrintable(QString::number(apparu)));
        QCOMPARE(voile.geometry(), fenetre.rect());
        QCOMPARE(voile.carte()->geometry(), QRect(110, 60, 380, 380));
        QCOMPARE(voile.message()->text(), QStringLiteral("Ça vient…"));
        QCOMPARE(voile.indice()->text(), QStringLiteral("Conversion du document…"));
        QVERIFY(voile.fondu()->anime());

        // A click on the veil does not reach the button under it.
        QSignalSpy clics(bouton, &QPushButton::clicked);
        QTest::mouseClick(&voile, Qt::LeftButton, {}, bouton->geometry().center());
        QCOMPARE(clics.count(), 0);

        QTRY_COMPARE_WITH_TIMEOUT(voile.message()->text(), QStringLiteral("Patience…"), 3000);
        const qint64 deuxieme = montre.elapsed();
        QTRY_COMPARE_WITH_TIMEOUT(voile.message()->text(), QStringLiteral("On y est presque"), 3000);
        const qint64 troisieme = montre.elapsed();
        QVERIFY2(deuxieme >= 1500 && troisieme - deuxieme >= 1100,
                 qPrintable(QStringLiteral("%1 %2").arg(deuxieme).arg(troisieme)));

        voile.stop();
        QVERIFY(!voile.isVisible());
        QVERIFY(!voile.fondu()->anime());
        // Shown again: from the first message.
        voile.start();
        QTRY_VERIFY(voile.isVisible());
        QCOMPARE(voile.message()->text(), QStringLiteral("Ça vient…"));
    }

    void accueil_demarre_et_arrete_le_voile()
    {
        MainWindow accueil;
        accueil.show();
        auto *voile = accueil.findChild<LoadingOverlay *>();
        QVERIFY(voile);
        QCOMPARE(voile->parentWidget(), barre_titre::contenu(&accueil));
        QTimer fermeur;
        connect(&fermeur, &QTimer::timeout, [] {
            if (auto *boite = qobject_cast<QMessageBox *>(QApplication::activeModalWidget()))
                boite->accept();
        });
        fermeur.start(20);
        QSignalSpy fin(&accueil, &MainWindow::chargement_termine);
        accueil.run_with_paths({QStringLiteral("/nulle/part/absent.png")});
        QVERIFY(voile->en_attente());
        QVERIFY(fin.wait(20000));
        QVERIFY(!voile->en_attente());
        QVERIFY(!voile->isVisible());
    }

    void atelier_ajout_long()
    {
        QTemporaryDir dossier;
        const QString chemin = dossier.filePath(QStringLiteral("photo.png"));
        QImage(20, 20, QImage::Format_RGB32).save(chemin);
        PrintEditorDialog atelier({});
        // A slow reader on the load thread: the overlay must come, speak, and go.
        atelier.set_chargeur([](const QString &) {
            QThread::msleep(1900);
            QImage image(60, 40, QImage::Format_RGB32);
            image.fill(Qt::darkGreen);
            return QList<Original>{image};
        });
        atelier.show();
        // The path as the add dialog or a drop hands it over.
        QTimer::singleShot(0, &atelier, [&] { atelier.ajouter_chemins({chemin}); });
        QTRY_VERIFY(atelier.findChild<LoadingOverlay *>());
        auto *voile = atelier.findChild<LoadingOverlay *>();
        QCOMPARE(voile->parentWidget(), barre_titre::contenu(&atelier));
        QTRY_VERIFY_WITH_TIMEOUT(voile->isVisible(), 3000);
        QCOMPARE(voile->message()->text(), QStringLiteral("Ça vient…"));
        QTRY_COMPARE_WITH_TIMEOUT(voile->message()->text(), QStringLiteral("Patience…"), 3000);
        QTRY_VERIFY_WITH_TIMEOUT(!voile->isVisible(), 10000);
        QCOMPARE(atelier.papers.size(), 2);
    }

    void progression_remplace_les_messages()
    {
        QWidget fenetre;
        fenetre.resize(600, 500);
        LoadingOverlay voile(&fenetre);
        fenetre.show();
        QElapsedTimer montre;
        montre.start();
        voile.start(700);
        voile.progression(QStringLiteral("Sauvegarde… 1 / 3 images"));
        QTRY_VERIFY(voile.isVisible());
        QVERIFY(montre.elapsed() >= 700);
        QCOMPARE(voile.message()->text(), QStringLiteral("Sauvegarde… 1 / 3 images"));
        QVERIFY(voile.indice()->isHidden());
        voile.progression(QStringLiteral("Sauvegarde… 2 / 3 images"));
        // No rotating message takes its place.
        QTest::qWait(1400);
        QCOMPARE(voile.message()->text(), QStringLiteral("Sauvegarde… 2 / 3 images"));
        voile.stop();
        QVERIFY(!voile.isVisible());
        // An ordinary start brings the messages and the hint back.
        voile.start();
        QTRY_VERIFY(voile.isVisible());
        QCOMPARE(voile.message()->text(), QStringLiteral("Ça vient…"));
        QVERIFY(voile.indice()->isVisible());
        QTRY_COMPARE_WITH_TIMEOUT(voile.message()->text(), QStringLiteral("Patience…"), 3000);
        voile.stop();
    }

    void arret_sur_une_fenetre_cachee()
    {
        // A save from the after-print doors runs while the workshop is hidden:
        // the overlay stopped then must not come back with the workshop.
        QWidget fenetre;
        fenetre.resize(600, 500);
        LoadingOverlay voile(&fenetre);
        voile.start(0);
        QTRY_VERIFY(!voile.en_attente());
        voile.stop();
        fenetre.show();
        QVERIFY(QTest::qWaitForWindowExposed(&fenetre));
        QVERIFY(!voile.isVisible());
    }

    void sauvegarde_longue()
    {
        // How long a save lasts depends on the machine: more images each round
        // until it has lasted well beyond the overlay's delay.
        const QString chemin = maison_.filePath(QStringLiteral("longue.velinor"));
        for (int nombre = 6;; nombre *= 2) {
            QImage premiere;
            PrintEditorDialog atelier(images_bruitees(nombre, &premiere));
            atelier.show();
            QVERIFY(QTest::qWaitForWindowExposed(&atelier));
            Releve releve([&] { return atelier.findChild<LoadingOverlay *>(); });
            // The system asks the window to close in the middle of the save: it stays.
            bool fini = false, fermee = false, essayee = false, portes = false;
            QTimer::singleShot(300, &atelier, [&] {
                if (fini)
                    return;
                essayee = true;
                // Were the exit doors to open, they are noted and closed again.
                QTimer::singleShot(200, &atelier, [&] {
                    auto *d = qobject_cast<QDialog *>(QApplication::activeModalWidget());
                    if (d && d != &atelier) {
                        portes = true;
                        d->reject();
                    }
                });
                fermee = atelier.close();
                // Delete and Escape typed while waiting: dropped, never replayed afterwards.
                QWidget *vue = atelier.findChild<QGraphicsView *>();
                for (const int touche : {int(Qt::Key_Delete), int(Qt::Key_Escape)})
                    for (const QEvent::Type type : {QEvent::KeyPress, QEvent::KeyRelease})
                        QCoreApplication::postEvent(vue, new QKeyEvent(type, touche, Qt::NoModifier));
            });
            atelier._items().first()->setSelected(true);
            QElapsedTimer montre;
            montre.start();
            QVERIFY(atelier.enregistrer_sous(chemin));
            fini = true;
            const qint64 duree = montre.elapsed();
            QVERIFY(!portes);
            QVERIFY(!fermee);
            QVERIFY(!essayee || atelier.isVisible());
            releve.minuteur.stop();
            QCoreApplication::processEvents();
            QVERIFY(atelier.isVisible());
            QCOMPARE(int(atelier._items().size()), nombre);
            QVERIFY(atelier.est_enregistre());
            auto *voile = atelier.findChild<LoadingOverlay *>();
            QVERIFY(voile && !voile->isVisible());
            if (duree < travail_de_fond::DELAI_VOILE + 400 && nombre < 48)
                continue;

            QVERIFY2(!releve.textes.isEmpty(), "the overlay never showed during the save");
            const QRegularExpression forme(QStringLiteral("^Sauvegarde… (\\d+) / %1 images$").arg(nombre));
            int avant = 0;
            for (const QString &texte : std::as_const(releve.textes)) {
                const QRegularExpressionMatch m = forme.match(texte);
                QVERIFY2(m.hasMatch(), qPrintable(texte));
                QVERIFY(m.captured(1).toInt() >= avant);
                avant = m.captured(1).toInt();
            }
            QVERIFY(!releve.indice_vu); // "Conversion du document…" says nothing of a save

            const fichier_velinor::MiseEnPage relue = fichier_velinor::lire(chemin);
            QCOMPARE(relue.elements.size(), nombre);
            // Topmost first: the first image added lies at the bottom.
            QCOMPARE(relue.elements.last().original.image().convertToFormat(QImage::Format_RGB32), premiere);
            return;
        }
    }

    void livraisons_retenues_pendant_un_travail()
    {
        // During a piece of work, a batch's end and a load thread's question wait; they come,
        // in their order, once the caller is back in the event loop, and not for a gone window.
        QStringList journal;
        auto fenetre = std::make_unique<QObject>();
        QObject restante;
        std::atomic<bool> question_posee{false};
        QString reponse;
        std::unique_ptr<QThread> chargement(QThread::create([&] {
            question_posee = true;
            reponse = pont::au_premier_plan([&journal] {
                journal << "question";
                return QStringLiteral("oui");
            });
        }));
        travail_de_fond::executer([&](const travail_de_fond::Dire &) {
            QMetaObject::invokeMethod(&restante, [&] {
                QVERIFY(travail_de_fond::en_cours());
                travail_de_fond::des_que_libre(&restante, [&] { journal << "premier"; });
                travail_de_fond::des_que_libre(fenetre.get(), [&] { journal << "fenêtre fermée"; });
                chargement->start();
            }, Qt::QueuedConnection);
            // The work lasts until the question is on its way to the interface thread.
            QElapsedTimer montre;
            montre.start();
            while ((!question_posee || pont::en_attente() == 0) && montre.elapsed() < 5000)
                QThread::msleep(2);
            QThread::msleep(200);
        });
        QVERIFY(!travail_de_fond::en_cours());
        QVERIFY2(journal.isEmpty(), qPrintable(journal.join(", ")));
        fenetre.reset();
        travail_de_fond::des_que_libre(&restante, [&] { journal << "immédiat"; });
        QCOMPARE(journal, QStringList{"immédiat"});
        QTRY_COMPARE(journal, (QStringList{"immédiat", "premier", "question"}));
        QVERIFY(chargement->wait(5000));
        QCOMPARE(reponse, QString("oui"));
    }

    void sauvegarde_impossible()
    {
        QTemporaryDir dossier;
        QFile fichier(dossier.filePath(QStringLiteral("fichier")));
        QVERIFY(fichier.open(QIODevice::WriteOnly));
        fichier.close();
        PrintEditorDialog atelier({uni(Qt::red)});
        atelier.show();
        const QString *message = intercepter_message(this);
        // Nobody, not even root, writes inside a plain file.
        QVERIFY(!atelier.enregistrer_sous(fichier.fileName() + QStringLiteral("/a.velinor")));
        QVERIFY2(message->startsWith(QStringLiteral("Sauvegarde impossible|")), qPrintable(*message));
        QVERIFY(!atelier.est_enregistre());
        auto *voile = atelier.findChild<LoadingOverlay *>();
        QVERIFY(!voile || !voile->isVisible());
    }

    void ouverture_suit_la_lecture()
    {
        // One noisy picture under six provenances: written once, decoded six times.
        constexpr int NOMBRE = 6;
        const QImage image = bruit(1500, 7);
        QList<fichier_velinor::ElementAEcrire> elements;
        for (int i = 0; i < NOMBRE; ++i)
            elements.append({10.0 * i, 20, image.scaled(150, 150), image,
                             Origine{QStringLiteral("/photos/%1.jpg").arg(i), 1, 1, true}});
        const QString chemin = maison_.filePath(QStringLiteral("six.velinor"));
        QVERIFY(fichier_velinor::enregistrer(chemin, {{0, 0, 595, 842}}, elements));

        MainWindow accueil;
        accueil.show();
        QVERIFY(QTest::qWaitForWindowExposed(&accueil));
        auto *voile = accueil.findChild<LoadingOverlay *>();
        // Too short here for the overlay to show: what it would show is noted all the same.
        Releve releve([voile] { return voile; }, true);
        // The workshop that the opening leads to: noted, then left.
        QStringList chemins;
        QTimer retour;
        connect(&retour, &QTimer::timeout, this, [&] {
            if (auto *atelier = qobject_cast<PrintEditorDialog *>(QApplication::activeModalWidget())) {
                for (const ResizablePixmapItem *e : atelier->_items())
                    chemins.prepend(e->origine ? e->origine->chemin : QString());
                QCOMPARE(atelier->_items().first()->original.image().convertToFormat(QImage::Format_RGB32),
                         image);
                atelier->reject();
            }
        });
        retour.start(20);
        // The system asks the home window to close while the file is read: it stays.
        bool essayee = false, fermee = false;
        QTimer::singleShot(0, &accueil, [&] {
            if (voile->en_attente()) {
                essayee = true;
                fermee = accueil.close();
            }
        });
        accueil.ouvrir_velinor(chemin);
        releve.minuteur.stop();
        QVERIFY(essayee);
        QVERIFY(!fermee);
        QVERIFY(accueil.isVisible());
        QCOMPARE(chemins.size(), NOMBRE);
        // From the bottom up: the file's first element lies on top, as when it was saved.
        QCOMPARE(chemins.first(), QStringLiteral("/photos/5.jpg"));
        QCOMPARE(chemins.last(), QStringLiteral("/photos/0.jpg"));
        QVERIFY(!voile->isVisible());

        // The share read, never going back, as the reading thread tells it to the
        // interface thread; at the end, the number of images. Which shares the
        // polling catches depends on the machine's speed.
        QVERIFY2(releve.textes.size() >= 2, qPrintable(releve.textes.join(", ")));
        QCOMPARE(releve.textes.takeLast(), QStringLiteral("Ouverture… 6 images"));
        const QRegularExpression forme(QStringLiteral("^Ouverture… (\\d+) %$"));
        int avant = 0;
        for (const QString &texte : std::as_const(releve.textes)) {
            const QRegularExpressionMatch m = forme.match(texte);
            QVERIFY2(m.hasMatch(), qPrintable(texte));
            QVERIFY(m.captured(1).toInt() >= avant);
            avant = m.captured(1).toInt();
        }
    }

    void ouverture_d_un_fichier_abime()
    {
        // A layout in the JSON form whose one original has its deflate stream damaged (the chunk's CRC made right).
        QTemporaryDir dossier;
        const QString chemin = dossier.filePath(QStringLiteral("abime.velinor"));
        QFile f(chemin);
        QVERIFY(f.open(QIODevice::WriteOnly));
        const QImage image = bruit(200, 3);
        QVERIFY(fichier_velinor::ecrire(f, {{0, 0, 595, 842}}, {{0, 0, image, image, std::nullopt}}));
        f.close();
        QVERIFY(f.open(QIODevice::ReadOnly));
        QByteArray texte = f.readAll();
        f.close();
        const qsizetype debut = texte.indexOf("\"original\": \"") + 13;
        const QByteArray avant = texte.mid(debut, texte.indexOf('"', debut) - debut);
        texte.replace(avant, deflate_abime(QByteArray::fromBase64(avant)).toBase64());
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write(texte);
        f.close();
        MainWindow accueil;
        accueil.show();
        bool atelier_vu = false;
        QTimer guet;
        connect(&guet, &QTimer::timeout, this, [&] {
            atelier_vu = atelier_vu || accueil.findChild<PrintEditorDialog *>();
        });
        guet.start(5);
        const QString *message = intercepter_message(this);
        accueil.ouvrir_velinor(chemin);
        QVERIFY2(message->startsWith(QStringLiteral("Importation impossible|Ce fichier n'est pas une mise en page")),
                 qPrintable(*message));
        QVERIFY2(message->contains(QStringLiteral("image d'origine illisible")), qPrintable(*message));
        QVERIFY(!atelier_vu);
        QVERIFY(!accueil.findChild<PrintEditorDialog *>());
        QVERIFY(!accueil.findChild<LoadingOverlay *>()->isVisible());
        // The home window opens layouts again.
        int elements = -1;
        QTimer retour;
        connect(&retour, &QTimer::timeout, this, [&] {
            if (auto *atelier = qobject_cast<PrintEditorDialog *>(QApplication::activeModalWidget())) {
                elements = int(atelier->_items().size());
                atelier->reject();
            }
        });
        retour.start(20);
        PrintEditorDialog petit({uni(Qt::blue)});
        const QString bon = dossier.filePath(QStringLiteral("bon.velinor"));
        QVERIFY(petit.enregistrer_sous(bon));
        accueil.ouvrir_velinor(bon);
        QCOMPARE(elements, 1);
    }
};

QTEST_MAIN(TstAttente)
#include "tst_attente.moc"
