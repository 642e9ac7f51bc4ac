/*
 * Covers the print workshop dialog as a whole. It checks the bars and buttons and the first layout
 * of loaded images. It checks adding sheets, and orientation and paper format together with the
 * positions they keep. It also tests zoom through slider, field and wheel, keyboard exits, fitting
 * on a small screen, and the shadow under the top bar. Each test builds its own PrintEditorDialog
 * from a list of pixmaps and usually shows it. It then drives the dialog through public methods
 * and synthetic events, answering modal boxes with quand_modal hooks set before the call that
 * opens them. HOME is redirected before the configuration reloads, and the quick-render flag is
 * cleared before each test because zooming turns it on.
 */
#include "outils_atelier.h"

#include "app/config.h"
#include "chrome/bornes_ecran.h"
#include "workshop/boite_format.h"
#include "workshop/copies_ecran.h"
#include "workshop/editor_view.h"
#include "workshop/formats_papier.h"
#include "workshop/graphics_items.h"
#include "workshop/ombre_barre.h"
#include "workshop/paper_item.h"
#include "workshop/print_editor_dialog.h"
#include "workshop/resizable_pixmap_item.h"

#include <QApplication>
#include <QDoubleSpinBox>
#include <QGraphicsDropShadowEffect>
#include <QGraphicsScene>
#include <QHBoxLayout>
#include <QInputDialog>
#include <QMenu>
#include <QMessageBox>
#include <QLabel>
#include <QPushButton>
#include <QScrollArea>
#include <QScreen>
#include <QScrollBar>
#include <QSignalSpy>
#include <QSlider>
#include <QSpinBox>
#include <QTemporaryDir>
#include <QTimer>
#include <QtTest>

#include <cmath>
#include <functional>

using namespace outils;

namespace {

// n plain pixmaps of w × h to load into the workshop.
QList<QPixmap> images(int n, int w = 400, int h = 300)
{
    QList<QPixmap> liste;
    for (int i = 0; i < n; ++i)
        liste << image(w, h);
    return liste;
}

// Sends one vertical wheel event with the given angle delta at the viewport's centre, straight to
// the viewport, with no real mouse involved.
void molette(EditorView *vue, int delta)
{
    const QPointF ici = vue->viewport()->rect().center();
    QWheelEvent evenement(ici, vue->viewport()->mapToGlobal(ici), QPoint(), QPoint(0, delta),
                          Qt::NoButton, Qt::NoModifier, Qt::NoScrollPhase, false);
    QApplication::sendEvent(vue->viewport(), &evenement);
}

} // namespace

class TstPrintEditorDialog : public QObject
{
    Q_OBJECT

    QTemporaryDir dossier_;

private slots:
    void initTestCase()
    {
        qputenv("HOME", dossier_.path().toLocal8Bit());
        config::recharger();
    }

    void init() { RenduRapide::actif = false; }

    void atelier_vide()
    {
        PrintEditorDialog atelier({});
        QCOMPARE(atelier.windowTitle(), QString("Atelier — Velinor"));
        // 1100 wide at least, wider when both bars need it (the screen here is large enough).
        QCOMPARE(atelier.height(), 850);
        QVERIFY(atelier.width() >= 1100);
        QCOMPARE(atelier.papers.size(), 1);
        QCOMPARE(atelier.paper(), atelier.papers[0]);
        QCOMPARE(atelier.paper()->scene_page_rect(), QRectF(0, 0, 595, 842));
        QCOMPARE(atelier.paper()->etiquette()->text(), QString("Page 1"));
        QCOMPARE(atelier.label_feuilles()->text(), QString("1 page à imprimer  ·  A4"));
        QVERIFY(atelier._items().isEmpty());
        QCOMPARE(atelier.view->hote, &atelier);
        // The scene reaches beyond the lone A4 sheet by 56 points to the left, right and bottom
        // and by 80 at the top: 595 + 2 × 56 = 707 wide and 842 + 80 + 56 = 978 high.
        QCOMPARE(atelier.scene->sceneRect(), QRectF(-56, -80, 707, 978));
    }

    void barres_et_boutons()
    {
        PrintEditorDialog atelier({});
        // Lists a bar's own buttons as name=text in child order, leaving out buttons nested
        // deeper.
        auto noms = [](QWidget *barre) {
            QStringList liste;
            for (auto *b : barre->findChildren<QPushButton *>(QString(), Qt::FindDirectChildrenOnly))
                liste << b->objectName() + "=" + b->text();
            return liste;
        };
        QCOMPARE(atelier.barre_haut()->objectName(), QString("haut"));
        QCOMPARE(noms(atelier.barre_haut()),
                 (QStringList{"annuler=Annuler", "retablir=Rétablir",
                              "ajouter_document=🖼️  Ajouter une image ou un document",
                              "ajouter_pages=➕  Ajouter une (ou plusieurs) pages",
                              "recentrer=🎯  Recentrer", "options=⚙️  Options", "aide=❔  Aide"}));
        QCOMPARE(noms(atelier.barre_bas()),
                 (QStringList{"sauvegarder=💾  Sauvegarder le velinor…", "dupliquer=⧉  Dupliquer  ▾",
                              "repartir=▦  Répartir  ▾", "format=📐  Format  ▾", "orientation=⬒  Paysage",
                              "imprimer=🖨️  Imprimer", "quitter=✕  Quitter", "retour=← Retour"}));
        QCOMPARE(atelier.findChild<QPushButton *>("recentrer")->toolTip(),
                 QString("Ramène la vue sur la page 1, sans changer le zoom.\nUtile après avoir "
                         "fait glisser le plan de travail au loin."));
        // Every button on either bar must be at least 36 pixels tall.
        for (auto *b : atelier.findChildren<QPushButton *>())
            if (b->parentWidget() == atelier.barre_haut() || b->parentWidget() == atelier.barre_bas())
                QVERIFY(b->minimumHeight() >= 36);

        // The zoom trio follows the orientation button; the stretch comes after it.
        auto *ligne = static_cast<QHBoxLayout *>(atelier.barre_bas()->layout());
        const int i = ligne->indexOf(atelier.findChild<QPushButton *>("orientation"));
        QCOMPARE(qobject_cast<QLabel *>(ligne->itemAt(i + 1)->widget())->text(), QString("🔍"));
        QCOMPARE(ligne->itemAt(i + 2)->widget(), atelier.zoom_slider());
        QCOMPARE(ligne->itemAt(i + 3)->widget(), atelier.zoom_spin());
        QVERIFY(ligne->itemAt(i + 4)->spacerItem());
        QCOMPARE(atelier.zoom_slider()->minimum(), 5);
        QCOMPARE(atelier.zoom_slider()->maximum(), 400);
        QCOMPARE(atelier.zoom_spin()->suffix(), QString(" %"));

        auto *retour = atelier.findChild<QPushButton *>("retour");
        QSignalSpy rejet(&atelier, &QDialog::rejected);
        atelier.show();
        // With nothing on the layout to lose, Retour rejects the dialog at once.
        retour->click();
        QCOMPARE(rejet.size(), 1);
    }

    void images_en_cascade()
    {
        QList<QPixmap> pages = images(19);
        // The large 4000 × 3000 image is loaded first, followed by 19 small ones.
        pages.prepend(image(4000, 3000));
        PrintEditorDialog atelier(pages);
        const QList<ResizablePixmapItem *> elements = atelier._items();
        QCOMPARE(elements.size(), 20);
        // Topmost first: the last image loaded lies on top.
        QCOMPARE(elements.last()->original.image().cacheKey(), pages[0].toImage().cacheKey());
        // It is shown at 256 × 192, keeping its 4:3 shape, while the original keeps its full 4000
        // pixels.
        QCOMPARE(elements.last()->rect.size(), QSizeF(256, 192));
        QCOMPARE(elements.last()->original.width(), 4000);
        for (int i = 0; i < 20; ++i) {
            // The image loaded i-th sits at 20 + 30·(i mod 18) on both axes, so the cascade wraps
            // after 18: images 18 and 19 start again at 20 and 50.
            const double o = (i % 18) * 30.0;
            QCOMPARE(elements[19 - i]->pos(), QPointF(20 + o, 20 + o));
        }
        QCOMPARE(elements[0]->pos(), QPointF(50, 50));
    }

    void ajouter_des_pages()
    {
        PrintEditorDialog atelier(images(2));
        const QList<QPointF> avant{atelier._items()[0]->pos(), atelier._items()[1]->pos()};
        atelier.ajouter_feuilles(2);
        // Each new sheet starts 56 points after the previous one ends: 0, 651, 1302.
        QCOMPARE(rects(atelier), (QList<QRectF>{QRectF(0, 0, 595, 842), QRectF(651, 0, 595, 842),
                                                QRectF(1302, 0, 595, 842)}));
        QCOMPARE(atelier.papers[2]->etiquette()->text(), QString("Page 3"));
        QCOMPARE(atelier.label_feuilles()->text(), QString("3 pages à imprimer  ·  A4"));
        // Adding sheets leaves the images where they were.
        QCOMPARE((QList<QPointF>{atelier._items()[0]->pos(), atelier._items()[1]->pos()}), avant);
        // Out-of-range sheet indices clamp to the last and first sheets, and the union of all
        // three runs to 1302 + 595 = 1897.
        QCOMPARE(atelier._sheet_rect(7), QRectF(1302, 0, 595, 842));
        QCOMPARE(atelier._sheet_rect(-1), QRectF(0, 0, 595, 842));
        QCOMPARE(atelier._sheets_rect(), QRectF(0, 0, 1897, 842));
    }

    void demander_le_nombre_de_pages()
    {
        PrintEditorDialog atelier({});
        atelier.show();
        int minimum = 0, maximum = 0, valeur = 0;
        QString titre, texte;
        quand_modal<QInputDialog>(this, [&](QInputDialog *boite) {
            minimum = boite->intMinimum();
            maximum = boite->intMaximum();
            valeur = boite->intValue();
            titre = boite->windowTitle();
            texte = boite->labelText();
            boite->setIntValue(4);
            boite->accept();
        });
        // A count of 0 asks the user; the box offers 1 to 20 and starts at 1, and 4 added to the
        // one sheet make 5.
        atelier.ajouter_feuilles(0);
        QCOMPARE(atelier.papers.size(), 5);
        QCOMPARE(titre, QString("Ajouter des pages"));
        QCOMPARE(texte, QString("Nombre de pages à ajouter :"));
        QCOMPARE(QList<int>({minimum, maximum, valeur}), QList<int>({1, 20, 1}));

        // Called with no argument it asks as well, and cancelling adds nothing.
        quand_modal<QInputDialog>(this, [](QInputDialog *boite) { boite->reject(); });
        atelier.ajouter_feuilles();
        QCOMPARE(atelier.papers.size(), 5);
    }

    void orientation_garde_les_places()
    {
        PrintEditorDialog atelier(images(2, 200, 100));
        atelier.ajouter_feuilles(1);
        ResizablePixmapItem *milieu = atelier._items()[0];
        ResizablePixmapItem *bureau = atelier._items()[1];
        const QSizeF taille = milieu->rect.size();
        // Centres the first image on sheet 2: 651 + 297.5 across and 421 down.
        milieu->setPos(QPointF(651 + 297.5, 421) - QPointF(taille.width(), taille.height()) / 2);
        QCOMPARE(centre(milieu), QPointF(651 + 297.5, 421));
        bureau->setPos(-300, 100);                   // on the desk, left of page 1
        const QPointF centre_bureau = centre(bureau);

        atelier._toggle_orientation();
        QVERIFY(!atelier.est_portrait());
        QCOMPARE(atelier.findChild<QPushButton *>("orientation")->text(), QString("⬓  Portrait"));
        // Landscape sheets are 842 wide, so the second one starts at 842 + 56 = 898.
        QCOMPARE(rects(atelier), (QList<QRectF>{QRectF(0, 0, 842, 595), QRectF(898, 0, 842, 595)}));
        // The centred image stays at the centre of its sheet, now at 898 + 421, 297.5, and keeps
        // its size.
        QCOMPARE(centre(milieu), QPointF(898 + 421, 297.5));
        QCOMPARE(milieu->rect.size(), taille);
        // Relative to sheet 0, in proportion.
        QCOMPARE(centre(bureau), QPointF(centre_bureau.x() * 842 / 595, centre_bureau.y() * 595 / 842));

        atelier._toggle_orientation();
        QCOMPARE(atelier.findChild<QPushButton *>("orientation")->text(), QString("⬒  Paysage"));
        // Toggling back restores the portrait layout and the image's place.
        QCOMPARE(rects(atelier)[1], QRectF(651, 0, 595, 842));
        QCOMPARE(centre(milieu), QPointF(651 + 297.5, 421));
    }

    void format_a5()
    {
        PrintEditorDialog atelier(images(1));
        atelier.ajouter_feuilles(2);
        ResizablePixmapItem *element = atelier._items()[0];
        element->setPos(651 + 100, 200);
        // Offset of the image's centre from the corner of sheet 2, its sheet.
        const QPointF avant = centre(element) - QPointF(651, 0);
        atelier.choisir_format("A5");
        QCOMPARE(rects(atelier), (QList<QRectF>{QRectF(0, 0, 420, 595), QRectF(476, 0, 420, 595),
                                                QRectF(952, 0, 420, 595)}));
        QCOMPARE(atelier.label_feuilles()->text(), QString("3 pages à imprimer  ·  A5"));
        // A5 sheets are 420 × 595 points and 476 apart; the centre keeps its offset, scaled by
        // 420/595 across and 595/842 down.
        QCOMPARE(centre(element), QPointF(476 + avant.x() * 420 / 595, avant.y() * 595 / 842));

        // A name not in the list leaves the format unchanged.
        atelier.choisir_format("Lettre US");
        QCOMPARE(atelier.nom_format(), QString("A5"));
    }

    void format_personnalise_data()
    {
        QTest::addColumn<double>("largeur");
        QTest::addColumn<double>("hauteur");
        QTest::addColumn<bool>("accepte");
        QTest::addColumn<QString>("nom");
        QTest::newRow("100 × 150") << 100.0 << 150.0 << true << "100 × 150 mm";
        QTest::newRow("210 × 297 est A4") << 210.0 << 297.0 << true << "A4";
        QTest::newRow("couchée: pas A4") << 297.0 << 210.0 << true << "297 × 210 mm";
        // Entries are clamped to 20–2000 mm, and 210 × 297 is recognised as A4 only in portrait.
        QTest::newRow("bornes") << 5.0 << 5000.0 << true << "20 × 2000 mm";
        QTest::newRow("annulé") << 100.0 << 150.0 << false << "A4";
    }

    void format_personnalise()
    {
        QFETCH(double, largeur);
        QFETCH(double, hauteur);
        QFETCH(bool, accepte);
        QFETCH(QString, nom);
        PrintEditorDialog atelier(images(1));
        atelier.show();
        double preset_l = 0, preset_h = 0;
        quand_modal<BoiteFormat>(this, [&](BoiteFormat *boite) {
            auto *l = boite->findChild<QDoubleSpinBox *>("largeur");
            auto *h = boite->findChild<QDoubleSpinBox *>("hauteur");
            preset_l = l->value();
            preset_h = h->value();
            l->setValue(largeur);
            h->setValue(hauteur);
            accepte ? boite->accept() : boite->reject();
        });
        atelier.format_personnalise();
        // The box opens on the present A4 sheet: 595 points are 595 × 25.4 / 72 = 209.9 mm and 842
        // points are 297.0 mm.
        QCOMPARE(preset_l, 209.9);
        QCOMPARE(preset_h, 297.0);
        QCOMPARE(atelier.nom_format(), nom);
        QCOMPARE(atelier.label_feuilles()->text(), "1 page à imprimer  ·  " + nom);
        // Accepted sizes become points after the same clamping, while a cancelled box keeps 595 ×
        // 842.
        const QSizeF attendu = accepte ? QSizeF(en_points(std::clamp(largeur, 20.0, 2000.0)),
                                                en_points(std::clamp(hauteur, 20.0, 2000.0)))
                                       : QSizeF(595, 842);
        QCOMPARE(atelier.paper()->rect().size(), attendu);
    }

    void nom_du_format_data()
    {
        QTest::addColumn<double>("largeur");
        QTest::addColumn<double>("hauteur");
        QTest::addColumn<QString>("nom");
        QTest::newRow("A4") << 595.0 << 842.0 << "A4";
        QTest::newRow("A4 exact") << 595.28 << 841.89 << "A4";
        // Known formats are matched within one point per side: 596 × 841 is still A4, but 596.1 is
        // not and is given in millimetres.
        QTest::newRow("A4 à un point") << 596.0 << 841.0 << "A4";
        QTest::newRow("au-delà d'un point") << 596.1 << 842.0 << "210 × 297 mm";
        QTest::newRow("A5") << 420.0 << 595.0 << "A5";
        QTest::newRow("A4 couché") << 842.0 << 595.0 << "297 × 210 mm";
        QTest::newRow("100 × 150") << en_points(100) << en_points(150) << "100 × 150 mm";
        // 99.6 × 150.4 mm are named after rounding to whole millimetres.
        QTest::newRow("arrondi") << en_points(99.6) << en_points(150.4) << "100 × 150 mm";
    }

    void nom_du_format()
    {
        QFETCH(double, largeur);
        QFETCH(double, hauteur);
        QFETCH(QString, nom);
        QCOMPARE(PrintEditorDialog::_nom_du_format(largeur, hauteur), nom);
    }

    void zoom_par_les_commandes()
    {
        PrintEditorDialog atelier({});
        atelier.show();
        // A stray scale comes first to show that the field sets the zoom absolutely: 250 gives
        // exactly 2.5, not 0.37 × 2.5.
        atelier.view->scale(0.37, 0.37);
        atelier.zoom_spin()->setValue(250);
        QCOMPARE(atelier.zoom_slider()->value(), 250);
        QCOMPARE(atelier.view->transform(), QTransform::fromScale(2.5, 2.5));
        // Zooming turns quick rendering on and schedules the fine rendering, which then turns it
        // off.
        QVERIFY(RenduRapide::actif);
        QVERIFY(atelier.view->rendu_fin_programme());
        QTRY_VERIFY(!RenduRapide::actif);

        atelier.zoom_slider()->setValue(40);
        QCOMPARE(atelier.zoom_spin()->value(), 40);
        QCOMPARE(atelier.view->transform().m11(), 0.4);
    }

    // Enter typed in the zoom field, or in the view, clicks no button: no
    // button of the workshop is a default one.
    void entree_n_appuie_sur_aucun_bouton_data()
    {
        QTest::addColumn<bool>("dans_le_champ");
        QTest::newRow("champ de zoom") << true;
        QTest::newRow("vue") << false;
    }

    void entree_n_appuie_sur_aucun_bouton()
    {
        QFETCH(bool, dans_le_champ);
        PrintEditorDialog atelier({});
        atelier.show();
        atelier.activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(&atelier));
        ResizablePixmapItem *element = poser(atelier, {100, 100}, 200, 150);
        atelier.repartir_de_zero();
        EditorView *vue = atelier.view;
        // Drags the element 80, 40 pixels on screen, which makes one history step; that step is
        // awaited below.
        glisser(vue, ecran(vue, centre(element)), ecran(vue, centre(element)) + QPoint(80, 40));
        const QPointF deplace = element->pos();
        QVERIFY(deplace != QPointF(100, 100));
        QTRY_COMPARE(atelier.historique()->taille_passe(), 1);
        QSignalSpy rejet(&atelier, &QDialog::rejected);
        QSignalSpy acceptation(&atelier, &QDialog::accepted);

        if (dans_le_champ) {
            QSpinBox *champ = atelier.zoom_spin();
            champ->setFocus();
            champ->selectAll();
            QTest::keyClicks(champ, "250");
            QTest::keyClick(champ, Qt::Key_Return);
            QCOMPARE(atelier.view->transform(), QTransform::fromScale(2.5, 2.5));
            QCOMPARE(atelier.zoom_slider()->value(), 250);
        } else {
            vue->setFocus();
            QTest::keyClick(vue, Qt::Key_Return);
            // In the view, both Return and keypad Enter are tried.
            QTest::keyClick(vue, Qt::Key_Enter, Qt::KeypadModifier);
        }
        // Neither the element, the history nor the dialog's result changes, and no button is a
        // default or auto-default one.
        QCOMPARE(atelier._items().size(), 1);
        QCOMPARE(atelier._items()[0]->pos(), deplace);
        QCOMPARE(atelier.historique()->taille_passe(), 1);
        QVERIFY(!atelier.historique()->peut_retablir());
        QVERIFY(rejet.isEmpty() && acceptation.isEmpty());
        QVERIFY(atelier.isVisible());
        for (QPushButton *b : atelier.findChildren<QPushButton *>())
            QVERIFY2(!b->isDefault() && !b->autoDefault(), qPrintable(b->objectName()));
    }

    // Escape and "← Retour" leave at once with nothing to lose; otherwise they
    // ask first, "Non" being the answer Enter gives.
    void echap_data()
    {
        QTest::addColumn<bool>("retour");
        QTest::addColumn<bool>("a_perdre");
        QTest::addColumn<QString>("reponse");
        QTest::addColumn<bool>("quitte");
        for (const bool retour : {false, true}) {
            const char *par = retour ? "Retour, " : "Échap, ";
            QTest::newRow(QByteArray(par) + "rien à perdre") << retour << false << "" << true;
            QTest::newRow(QByteArray(par) + "Non") << retour << true << "non" << false;
            QTest::newRow(QByteArray(par) + "Entrée") << retour << true << "entrée" << false;
            QTest::newRow(QByteArray(par) + "Oui") << retour << true << "oui" << true;
        }
    }

    void echap()
    {
        QFETCH(bool, retour);
        QFETCH(bool, a_perdre);
        QFETCH(QString, reponse);
        QFETCH(bool, quitte);
        PrintEditorDialog atelier({});
        atelier.show();
        atelier.activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(&atelier));
        // A single element is enough to count as something to lose.
        if (a_perdre)
            poser(atelier, {100, 100});
        QSignalSpy rejet(&atelier, &QDialog::rejected);

        QObject contexte;
        QString texte;
        bool non_par_defaut = false;
        int questions = 0;
        // The hook counts the questions, records the text and whether No is the default, then
        // answers by a click or by pressing Return.
        quand_modal<QMessageBox>(&contexte, [&](QMessageBox *boite) {
            ++questions;
            texte = boite->text();
            non_par_defaut = boite->defaultButton() == boite->button(QMessageBox::No);
            if (reponse == "entrée")
                QTest::keyClick(boite, Qt::Key_Return);
            else
                boite->button(reponse == "oui" ? QMessageBox::Yes : QMessageBox::No)->click();
        });
        if (retour) {
            atelier.findChild<QPushButton *>("retour")->click();
        } else {
            atelier.view->setFocus();
            QTest::keyClick(atelier.view, Qt::Key_Escape);
        }
        // The question comes only when there is something to lose; Return answers No, so only Oui
        // leaves, and leaving rejects the dialog.
        QCOMPARE(questions, a_perdre ? 1 : 0);
        if (a_perdre) {
            QCOMPARE(texte, QString("Abandonner la mise en page en cours ?"));
            QVERIFY(non_par_defaut);
        }
        QCOMPARE(rejet.size(), quitte ? 1 : 0);
        QCOMPARE(atelier.isVisible(), !quitte);
        QVERIFY(!atelier.sortie_demandee);
        // A refused exit keeps the element on the layout.
        QCOMPARE(atelier._items().size(), a_perdre ? 1 : 0);
    }

    void dans_la_zone_data()
    {
        QTest::addColumn<QRect>("fenetre");
        QTest::addColumn<QSize>("minimum");
        QTest::addColumn<QRect>("attendue");
        const QSize sans(0, 0);
        QTest::newRow("déjà dedans") << QRect(10, 10, 500, 400) << sans << QRect(10, 10, 500, 400);
        // The zone is 1366 × 728. A window too tall is cut to 728, and one overflowing on the
        // right moves left to 1366 − 500 = 866. One above or to the left is pulled to 0, 0. A
        // minimum larger than the zone wins and places the window at the corner.
        QTest::newRow("trop haute") << QRect(0, 0, 1100, 850) << sans << QRect(0, 0, 1100, 728);
        QTest::newRow("débordant à droite") << QRect(1000, 100, 500, 400) << sans << QRect(866, 100, 500, 400);
        QTest::newRow("au-dessus, à gauche") << QRect(-50, -30, 500, 400) << sans << QRect(0, 0, 500, 400);
        QTest::newRow("minimum plus grand que l'écran")
            << QRect(300, 300, 1500, 900) << QSize(1400, 800) << QRect(0, 0, 1400, 800);
    }
    void dans_la_zone()
    {
        QFETCH(QRect, fenetre);
        QFETCH(QSize, minimum);
        QFETCH(QRect, attendue);
        QCOMPARE(bornes_ecran::dans_la_zone(fenetre, QRect(0, 0, 1366, 728), minimum), attendue);
    }

    // On a small screen the workshop opens within it, and a bar grown wider
    // than the screen scrolls instead of widening the window.
    void tient_dans_l_ecran()
    {
        bornes_ecran::poser(qobject_cast<QApplication *>(qApp));
        PrintEditorDialog atelier(images(1));
        const QRect zone = atelier.screen()->availableGeometry();
        atelier.show();
        QVERIFY(QTest::qWaitForWindowExposed(&atelier));
        QVERIFY2(zone.contains(atelier.geometry()), qPrintable(QString("%1×%2 in %3×%4")
            .arg(atelier.width()).arg(atelier.height()).arg(zone.width()).arg(zone.height())));
        // The print and back buttons must stay visible inside the zone.
        for (const char *nom : {"imprimer", "retour"}) {
            auto *b = atelier.findChild<QPushButton *>(nom);
            QVERIFY(b->isVisible());
        }
        auto *compte = atelier.findChild<QLabel *>("label_feuilles");
        // A 400-character count widens the bars' content beyond the zone; the window must still
        // fit, and the top bar's scroll area must show its horizontal scroll bar instead.
        compte->setText(QString(400, QLatin1Char('x')));
        QApplication::processEvents();
        QTest::qWait(50);
        QVERIFY(atelier.width() <= zone.width());
        QVERIFY(atelier.findChild<QScrollArea *>("haut_defilante")->horizontalScrollBar()->isVisible());
    }

    // The "Format" menu marks the sheets' present format.
    void le_menu_format_marque_le_format()
    {
        PrintEditorDialog atelier(images(1));
        auto *menu = atelier.findChild<QPushButton *>("format")->findChild<QMenu *>();
        QVERIFY(menu);
        // Emits aboutToShow, as opening the menu would, then lists the entries checked at that
        // point.
        auto coche = [menu] {
            emit menu->aboutToShow();
            QStringList c;
            for (QAction *a : menu->actions())
                if (a->isChecked())
                    c << a->text();
            return c;
        };
        QCOMPARE(coche(), QStringList{"A4  —  210 × 297 mm"});
        // Like every other button of the program, the bars' cast a shadow.
        for (const char *nom : {"annuler", "format", "imprimer", "retour"})
            QVERIFY(qobject_cast<QGraphicsDropShadowEffect *>(
                atelier.findChild<QPushButton *>(nom)->graphicsEffect()));
        atelier.choisir_format("A5");
        QCOMPARE(coche(), QStringList{"A5  —  148 × 210 mm"});
    }

    // The sheet count, faint as it is, stays readable on its bar: 4.5:1 at least.
    void le_compte_des_feuilles_se_lit()
    {
        PrintEditorDialog atelier(images(1));
        auto *compte = atelier.findChild<QLabel *>("label_feuilles");
        compte->ensurePolished();
        // Relative luminance of an sRGB colour as in the WCAG contrast formula, with the bar's
        // background taken as #080808.
        auto luminance = [](const QColor &c) {
            auto canal = [](double v) { return v <= 0.03928 ? v / 12.92 : std::pow((v + 0.055) / 1.055, 2.4); };
            return 0.2126 * canal(c.redF()) + 0.7152 * canal(c.greenF()) + 0.0722 * canal(c.blueF());
        };
        const double texte = luminance(compte->palette().color(QPalette::WindowText));
        const double fond = luminance(QColor("#080808"));
        // Contrast ratio (lighter + 0.05) / (darker + 0.05), which must be 4.5 or more.
        const double contraste = (std::max(texte, fond) + 0.05) / (std::min(texte, fond) + 0.05);
        QVERIFY2(contraste >= 4.5, qPrintable(QString::number(contraste)));
    }

    void zoom_a_la_molette()
    {
        PrintEditorDialog atelier({});
        atelier.show();
        QVERIFY(QTest::qWaitForWindowExposed(&atelier));
        // Starts from exactly 100 % so that each wheel step can be worked out.
        atelier.zoom_spin()->setValue(100);
        QSignalSpy zoom(atelier.view, &EditorView::zoomChanged);

        molette(atelier.view, 120);
        // Each event multiplies or divides the zoom by 1.15, whatever its delta: 100 goes to 115,
        // back to 100, then 100 / 1.15 = 86.96, shown as 87.
        QCOMPARE(zoom.last()[0].toInt(), 115);
        QCOMPARE(atelier.zoom_slider()->value(), 115);
        QCOMPARE(atelier.zoom_spin()->value(), 115);
        QVERIFY(RenduRapide::actif);
        molette(atelier.view, -120);
        molette(atelier.view, -30); // one event, one step, whatever its size
        QCOMPARE(zoom.last()[0].toInt(), 87);
        QCOMPARE(atelier.zoom_slider()->value(), 87);
        QTRY_VERIFY(!RenduRapide::actif);

        // Forty steps up go past the 400 % cap, and another step at the cap emits no signal; sixty
        // steps down then reach the 5 % floor.
        for (int i = 0; i < 40; ++i)
            molette(atelier.view, 120);
        QCOMPARE(atelier.view->transform().m11(), EditorView::ZOOM_MAX);
        QCOMPARE(zoom.last()[0].toInt(), 400);
        const int emis = int(zoom.size());
        molette(atelier.view, 120);
        QCOMPARE(zoom.size(), emis);
        for (int i = 0; i < 60; ++i)
            molette(atelier.view, -120);
        QCOMPARE(atelier.view->transform().m11(), EditorView::ZOOM_MIN);
        QCOMPARE(atelier.zoom_spin()->value(), 5);
    }

    // During the wheel nothing builds a copy; the fine rendering that follows
    // asks for the tier the new zoom needs.
    void la_molette_attend_le_rendu_fin()
    {
        PrintEditorDialog atelier({image(4000, 3000)});
        atelier.show();
        QVERIFY(QTest::qWaitForWindowExposed(&atelier));
        atelier.zoom_spin()->setValue(100);
        QTRY_VERIFY(!RenduRapide::actif);
        // Lets pending copies finish so the counts below start from none.
        CopiesEcran::instance().attendre();
        ResizablePixmapItem *element = atelier._items()[0];
        atelier.view->centerOn(element);
        QCOMPARE(element->_hd_palier, 0); // 256 on screen: the thumbnail suffices

        for (int i = 0; i < 6; ++i) { // 100 % → 231 %: 592 pixels on screen
            molette(atelier.view, 120);
            atelier.view->viewport()->repaint();
            // While the wheel turns, no copy is under way and none at tier 768 exists yet.
            QCOMPARE(CopiesEcran::instance().en_cours(), 0);
            QVERIFY(!CopiesEcran::instance().contient(element->original, 768));
        }
        QTRY_VERIFY(!RenduRapide::actif);
        // Once quick rendering ends, the fine render picks tier 768 for about 256 × 1.15⁶ ≈ 592
        // screen pixels.
        QTRY_COMPARE(element->_hd_palier, 768);
        QCOMPARE(element->_hd_pixmap.width(), 768);
    }

    void quarante_pages_ajustees()
    {
        PrintEditorDialog atelier({});
        atelier.show();
        QVERIFY(QTest::qWaitForWindowExposed(&atelier));
        // Forty sheets are fitted into view, which needs less than 5 %, and the controls show
        // their floor of 5.
        atelier.ajouter_feuilles(39);
        QVERIFY(atelier.view->transform().m11() < 0.05);
        QCOMPARE(atelier.zoom_slider()->value(), 5);
        QCOMPARE(atelier.zoom_spin()->value(), 5);
        // The whole row is in view.
        const QRectF visible =
            atelier.view->mapToScene(atelier.view->viewport()->rect()).boundingRect();
        QVERIFY(visible.contains(atelier._sheets_rect()));
    }

    void recentrer()
    {
        PrintEditorDialog atelier({});
        atelier.show();
        QVERIFY(QTest::qWaitForWindowExposed(&atelier));
        atelier.ajouter_feuilles(5);
        atelier.zoom_spin()->setValue(150);
        // A huge scene and a far-off centre stand for a view dragged far away.
        atelier.scene->setSceneRect(-20000, -20000, 40000, 40000);
        atelier.view->centerOn(15000, 9000);
        atelier.recentrer();
        // Recentring keeps 150 % and brings page 1's centre, 297.5, 421, to the viewport's centre,
        // within 2 points.
        QCOMPARE(atelier.view->transform().m11(), 1.5);
        const QPointF milieu = atelier.view->mapToScene(atelier.view->viewport()->rect().center());
        QVERIFY2(QLineF(milieu, QPointF(297.5, 421)).length() < 2,
                 qPrintable(QString("%1 %2").arg(milieu.x()).arg(milieu.y())));
    }

    void ombre_sous_la_barre()
    {
        PrintEditorDialog atelier({});
        atelier.show();
        QVERIFY(QTest::qWaitForWindowExposed(&atelier));
        OmbreBarre *ombre = atelier.ombre();
        QWidget *barre = atelier.barre_haut();
        // The shadow must lie right under the top bar, as wide as the bar and OmbreBarre::HAUTEUR
        // high, in its parent's coordinates.
        auto sous_la_barre = [&] {
            return ombre->geometry()
                   == QRect(barre->mapTo(ombre->parentWidget(), QPoint(0, barre->height())),
                            QSize(barre->width(), OmbreBarre::HAUTEUR));
        };
        QVERIFY(sous_la_barre());
        // It lets mouse events through to what lies beneath.
        QVERIFY(ombre->testAttribute(Qt::WA_TransparentForMouseEvents));
        const int hauteur = barre->height();
        // A two-line button text makes the bar taller; the shadow must follow it, and follow it
        // again after the window is resized.
        atelier.findChild<QPushButton *>("recentrer")->setText("🎯  Recentrer\nla vue");
        QTRY_VERIFY(barre->height() > hauteur);
        QTRY_VERIFY(sous_la_barre());
        atelier.resize(900, 700);
        QTRY_VERIFY(sous_la_barre());
        QCOMPARE(ombre->width(), barre->width());
    }
};

QTEST_MAIN(TstPrintEditorDialog)
#include "tst_print_editor_dialog.moc"
