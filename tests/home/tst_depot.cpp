// Files coming in from the desktop: drops on the home window and the workshop,
// layouts among the program's arguments.

#include "app/velinor.h"
#include "chrome/depot_fichiers.h"
#include "home/main_window.h"
#include "workshop/editor_view.h"
#include "workshop/paper_item.h"
#include "workshop/print_editor_dialog.h"
#include "workshop/resizable_pixmap_item.h"

#include <QApplication>
#include <QDropEvent>
#include <QGraphicsScene>
#include <QLabel>
#include <QMimeData>
#include <QPushButton>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QMessageBox>
#include <QTimer>
#include <QUrl>
#include <QtTest>

namespace {

std::unique_ptr<QMimeData> des_fichiers(const QStringList &chemins)
{
    auto donnees = std::make_unique<QMimeData>();
    QList<QUrl> urls;
    for (const QString &chemin : chemins)
        urls << QUrl::fromLocalFile(chemin);
    donnees->setUrls(urls);
    return donnees;
}

struct Reponse {
    bool acceptee = false;
    Qt::DropAction action = Qt::IgnoreAction;
};

/// A drag of `donnees` entering `widget` and moving over it, as the platform
/// sends it: Qt hands the moves, and the drop, only to the widget that took the entry.
Reponse entrer(QWidget *widget, const QMimeData *donnees)
{
    const QPoint ici = widget->rect().center();
    QDragEnterEvent entree(ici, Qt::CopyAction | Qt::MoveAction, donnees, Qt::LeftButton, {});
    QApplication::sendEvent(widget, &entree);
    QDragMoveEvent mouvement(ici, Qt::CopyAction | Qt::MoveAction, donnees, Qt::LeftButton, {});
    QApplication::sendEvent(widget, &mouvement);
    if (entree.isAccepted() && !mouvement.isAccepted())
        return {};
    return {entree.isAccepted(), entree.dropAction()};
}

/// What `widget` answers to a drag that passes over it and leaves.
Reponse survoler(QWidget *widget, const QMimeData *donnees)
{
    const Reponse r = entrer(widget, donnees);
    QDragLeaveEvent sortie;
    QApplication::sendEvent(widget, &sortie);
    return r;
}

/// A drag that ends by a drop on `widget`: whether the drop was taken.
bool lacher(QWidget *widget, const QMimeData *donnees)
{
    const bool prise = entrer(widget, donnees).acceptee;
    QDropEvent depot(QPointF(widget->rect().center()), Qt::CopyAction | Qt::MoveAction, donnees,
                     Qt::LeftButton, {});
    QApplication::sendEvent(widget, &depot);
    if (!prise) {
        // Nobody took the entry: the drag ends as the pointer leaves.
        QDragLeaveEvent sortie;
        QApplication::sendEvent(widget, &sortie);
    }
    return prise && depot.isAccepted();
}

} // namespace

class TstDepot : public QObject
{
    Q_OBJECT

    QTemporaryDir dossier_;

    QString photo(const QString &nom, QColor couleur = Qt::darkGreen)
    {
        QImage i(64, 48, QImage::Format_RGB32);
        i.fill(couleur);
        const QString chemin = dossier_.filePath(nom);
        i.save(chemin);
        return chemin;
    }

    /// A saved layout of three sheets, one element on the second.
    QString mise_en_page(const QString &nom)
    {
        PrintEditorDialog atelier(QList<QPixmap>{});
        atelier.ajouter_feuilles(2);
        QImage i(40, 30, QImage::Format_RGB32);
        i.fill(Qt::red);
        auto *element = new ResizablePixmapItem(QPixmap::fromImage(i));
        atelier.scene->addItem(element);
        element->setPos(atelier.papers[1]->scene_page_rect().topLeft() + QPointF(30, 30));
        const QString chemin = dossier_.filePath(nom);
        if (!atelier.enregistrer_sous(chemin))
            qFatal("layout not saved");
        return chemin;
    }

    // Notes what the next workshop shows, then goes back to the home window.
    struct Vu {
        int feuilles = 0;
        int elements = 0;
        bool enregistre = false;
    };
    std::shared_ptr<Vu> intercepter_atelier()
    {
        auto vu = std::make_shared<Vu>();
        auto *minuteur = new QTimer(this);
        connect(minuteur, &QTimer::timeout, this, [vu, minuteur] {
            auto *atelier = qobject_cast<PrintEditorDialog *>(QApplication::activeModalWidget());
            if (!atelier)
                return;
            vu->feuilles = int(atelier->papers.size());
            vu->elements = int(atelier->_items().size());
            vu->enregistre = atelier->est_enregistre();
            minuteur->stop();
            minuteur->deleteLater();
            // Images would be lost: "Retour" asks first, and the test abandons them.
            QTimer::singleShot(0, [] {
                if (auto *m = qobject_cast<QMessageBox *>(QApplication::activeModalWidget()))
                    m->button(QMessageBox::Yes)->click();
            });
            atelier->findChild<QPushButton *>("retour")->click();
        });
        minuteur->start(20);
        return vu;
    }

private slots:
    void initTestCase() { qputenv("HOME", dossier_.path().toLocal8Bit()); }

    void fichiers_d_un_glisser_data()
    {
        QTest::addColumn<QStringList>("urls");
        QTest::addColumn<bool>("bouton");
        QTest::addColumn<int>("fichiers");
        const QString a = photo("a.png");
        const QString b = photo("b.jpg");
        QTest::newRow("deux fichiers") << QStringList{a, b} << false << 2;
        QTest::newRow("bouton de barre") << QStringList{} << true << 0;
        QTest::newRow("bouton de barre portant un fichier") << QStringList{a} << true << 0;
        QTest::newRow("un dossier") << QStringList{dossier_.path()} << false << 0;
        QTest::newRow("fichier absent") << QStringList{a, dossier_.filePath("absent.png")} << false << 0;
        QTest::newRow("adresse web") << QStringList{"https://exemple.org/x.png"} << false << 0;
    }

    void fichiers_d_un_glisser()
    {
        QFETCH(QStringList, urls);
        QFETCH(bool, bouton);
        QFETCH(int, fichiers);
        QMimeData donnees;
        QList<QUrl> liste;
        for (const QString &u : urls)
            liste << (u.startsWith("https:") ? QUrl(u) : QUrl::fromLocalFile(u));
        if (!liste.isEmpty())
            donnees.setUrls(liste);
        if (bouton)
            donnees.setData(depot::MIME_BOUTON, "ajouter_document");
        const QStringList lus = depot::fichiers(&donnees);
        QCOMPARE(lus.size(), fichiers);
        if (fichiers)
            QCOMPARE(lus, urls);
    }

    void est_velinor()
    {
        QVERIFY(depot::est_velinor("/a/b/mise en page.velinor"));
        QVERIFY(depot::est_velinor("C:/x/MISE.VELINOR"));
        QVERIFY(!depot::est_velinor("/a/velinor"));
        QVERIFY(!depot::est_velinor("/a/b.velinor.pdf"));
    }

    // ---- The home window ----

    void accueil_charge_les_fichiers_deposes()
    {
        MainWindow fenetre;
        fenetre.show();
        const auto donnees = des_fichiers({photo("r.png", Qt::red), photo("v.png", Qt::green)});
        // Anywhere on the window: over a button, over the body.
        for (QWidget *dessous : {static_cast<QWidget *>(fenetre.findChildren<QPushButton *>()[3]),
                                 fenetre.centralWidget()}) {
            const Reponse r = survoler(dessous, donnees.get());
            QVERIFY(r.acceptee);
            QCOMPARE(r.action, Qt::CopyAction);
        }
        QSignalSpy termine(&fenetre, &MainWindow::chargement_termine);
        const auto vu = intercepter_atelier();
        QVERIFY(lacher(fenetre.centralWidget(), donnees.get()));
        // The drop returns at once; the load follows.
        QVERIFY(!fenetre.chargement_en_cours());
        QVERIFY(termine.wait(10000));
        QCOMPARE(termine[0][0].toInt(), 2);
        QTRY_COMPARE(vu->elements, 2);
        QCOMPARE(vu->feuilles, 1);
    }

    void accueil_refuse_pendant_un_chargement()
    {
        MainWindow fenetre;
        fenetre.show();
        QStringList chemins;
        for (int i = 0; i < 30; ++i)
            chemins << photo(QString("c%1.png").arg(i));
        const auto vu = intercepter_atelier();
        QSignalSpy termine(&fenetre, &MainWindow::chargement_termine);
        fenetre.run_with_paths(chemins);
        QVERIFY(fenetre.chargement_en_cours());
        const auto donnees = des_fichiers({photo("en_plus.png")});
        const Reponse r = survoler(fenetre.centralWidget(), donnees.get());
        QVERIFY(!r.acceptee);
        QVERIFY(!lacher(fenetre.centralWidget(), donnees.get()));
        QVERIFY(termine.wait(20000));
        QTRY_COMPARE(vu->elements, 30);
        QTest::qWait(50);
        QCOMPARE(termine.size(), 1);
    }

    void accueil_ignore_un_bouton_de_barre()
    {
        MainWindow fenetre;
        fenetre.show();
        auto donnees = des_fichiers({photo("porte.png")});
        donnees->setData(depot::MIME_BOUTON, "ajouter_document");
        QSignalSpy termine(&fenetre, &MainWindow::chargement_termine);
        QVERIFY(!survoler(fenetre.centralWidget(), donnees.get()).acceptee);
        QVERIFY(!lacher(fenetre.centralWidget(), donnees.get()));
        QTest::qWait(50);
        QVERIFY(!fenetre.chargement_en_cours());
        QCOMPARE(termine.size(), 0);
    }

    void accueil_ouvre_un_velinor_depose()
    {
        MainWindow fenetre;
        fenetre.show();
        const auto donnees = des_fichiers({mise_en_page("depose.velinor")});
        QVERIFY(survoler(fenetre.centralWidget(), donnees.get()).acceptee);
        const auto vu = intercepter_atelier();
        QVERIFY(lacher(fenetre.centralWidget(), donnees.get()));
        QTRY_COMPARE(vu->feuilles, 3);
        QCOMPARE(vu->elements, 1);
        QVERIFY(vu->enregistre);
        // Not a load: the layout file is read, not turned into pages.
        QVERIFY(!fenetre.chargement_en_cours());
        QVERIFY(fenetre.isVisible());
    }

    void velinor_parmi_les_arguments()
    {
        MainWindow fenetre;
        fenetre.show();
        const QString layout = mise_en_page("argument.velinor");
        const QString image = photo("argument.png");
        const QStringList fichiers =
            velinor::filtrer_arguments({"--inconnu", layout, dossier_.filePath("absent.velinor"), image});
        QCOMPARE(fichiers, (QStringList{layout, image}));

        QSignalSpy termine(&fenetre, &MainWindow::chargement_termine);
        const auto vu_layout = intercepter_atelier();
        fenetre.ouvrir_chemins(fichiers);
        // The layout opened in its workshop, with its sheets; back home, the picture loads.
        QCOMPARE(vu_layout->feuilles, 3);
        QCOMPARE(vu_layout->elements, 1);
        const auto vu_image = intercepter_atelier();
        QVERIFY(termine.wait(10000));
        QCOMPARE(termine[0][0].toInt(), 1);
        QTRY_COMPARE(vu_image->elements, 1);
        QCOMPARE(vu_image->feuilles, 1);
    }

    // ---- The workshop ----

    void atelier_ajoute_les_fichiers_deposes()
    {
        MainWindow fenetre;
        PrintEditorDialog atelier(QList<QPixmap>{});
        atelier.ajouter_feuilles(1);
        atelier.show();
        const auto donnees = des_fichiers({photo("x.png"), photo("y.png")});
        QWidget *surface = atelier.view->viewport();
        // Without a load gate, nothing is taken.
        QVERIFY(!survoler(surface, donnees.get()).acceptee);

        atelier.set_chargeur([&fenetre](const QString &c) { return fenetre.load_as_pixmap(c); });
        const Reponse r = survoler(surface, donnees.get());
        QVERIFY(r.acceptee);
        QCOMPARE(r.action, Qt::CopyAction);
        QVERIFY(lacher(surface, donnees.get()));
        QTRY_COMPARE(atelier.papers.size(), 3);
        QTRY_VERIFY(!atelier.chargement_en_cours());
        const QRectF derniere = atelier.papers.last()->scene_page_rect();
        QCOMPARE(atelier._items().size(), 2);
        for (const ResizablePixmapItem *e : atelier._items())
            QVERIFY(derniere.contains(e->sceneBoundingRect().center()));

        // A toolbar button dragged over the workshop is left to the bars.
        auto bouton = des_fichiers({photo("z.png")});
        bouton->setData(depot::MIME_BOUTON, "imprimer");
        QVERIFY(!survoler(surface, bouton.get()).acceptee);
    }

    void atelier_refuse_pendant_un_ajout()
    {
        MainWindow fenetre;
        PrintEditorDialog atelier(QList<QPixmap>{});
        atelier.show();
        atelier.set_chargeur([&fenetre](const QString &c) { return fenetre.load_as_pixmap(c); });
        QStringList chemins;
        for (int i = 0; i < 30; ++i)
            chemins << photo(QString("a%1.png").arg(i));
        atelier.ajouter_chemins(chemins);
        QVERIFY(atelier.chargement_en_cours());
        const auto donnees = des_fichiers({photo("tard.png")});
        QVERIFY(!survoler(atelier.view->viewport(), donnees.get()).acceptee);
        QVERIFY(!lacher(atelier.view->viewport(), donnees.get()));
        QTRY_VERIFY(!atelier.chargement_en_cours());
        QTest::qWait(50);
        QCOMPARE(atelier.papers.size(), 2);
        QCOMPARE(atelier._items().size(), 30);
        // Once the addition is over, drops are taken again.
        QVERIFY(survoler(atelier.view->viewport(), donnees.get()).acceptee);
    }
};

QTEST_MAIN(TstDepot)
#include "tst_depot.moc"
