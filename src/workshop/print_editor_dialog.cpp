/*
 * Builds the workshop dialog: one scene holding a row of PaperItem sheets and the image elements,
 * the EditorView showing it, two button bars and linked zoom controls. `papers` is rebuilt whole
 * by _set_sheet_count, which deletes every sheet, makes new ones at the current format and
 * orientation, and hands over to _layout_sheets to place, number and frame them. Callers that keep
 * content across a rebuild record element positions and the remplie_par_repartir flags first and
 * put them back after. Format and orientation changes are bracketed by _valider_historique so each
 * makes its own undo point.
 */
#include "print_editor_dialog.h"

#include "app/config.h"
#include "chrome/barre_defilante.h"
#include "chrome/barres_boutons.h"
#include "chrome/barre_titre.h"
#include "chrome/memoire_fenetres.h"
#include "workshop/boite_format.h"
#include "workshop/editor_view.h"
#include "workshop/formats_papier.h"
#include "workshop/ombre_barre.h"
#include "workshop/operations_feuilles.h"
#include "workshop/paper_item.h"
#include "workshop/repartition.h"
#include "workshop/rangee_feuilles.h"
#include "workshop/resizable_pixmap_item.h"
#include "import/origines.h"

#include <QGraphicsScene>
#include <QInputDialog>
#include <QLabel>
#include <QPushButton>
#include <QSignalBlocker>
#include <QSlider>
#include <QSpinBox>
#include <QVBoxLayout>

PrintEditorDialog::PrintEditorDialog(const QList<Original> &pages, QWidget *parent)
    : QDialog(parent), scene(new QGraphicsScene(this)), view(new EditorView(scene)),
      nom_format_(QStringLiteral("A4")), taille_format_(taille_du_format(nom_format_))
{
    setWindowTitle(QStringLiteral("Atelier — Velinor"));
    resize(1100, 850);
    auto *colonne = new QVBoxLayout(this);
    colonne->setContentsMargins(0, 0, 0, 0);
    colonne->setSpacing(0);

    groupe_barres_ = new GroupeBarres(this, config::set_agencement_barres);
    view->hote = this;
    view->setRenderHint(QPainter::SmoothPixmapTransform, true);
    // One sheet exists before the images are placed and the view is fitted; the sheet label does
    // not exist yet, which _layout_sheets allows for.
    _set_sheet_count(1);

    colonne->addWidget(new BarreDefilante(construire_barre_haut()));
    colonne->addWidget(view, 1);
    placer_images(pages);
    colonne->addWidget(new BarreDefilante(construire_barre_bas()));
    groupe_barres_->figer_disposition_usine();
    groupe_barres_->appliquer(config::get_agencement_barres());
    _fit_view();
    _installer_historique();
    barre_titre::poser_cadre(this);
    // Wide enough for both bars where the screen allows (the window is kept
    // within the screen as it shows); past that, the bars scroll.
    resize(std::max(width(), sizeHint().width()), height());
    QWidget *contenu = barre_titre::contenu(this);
    // Made after poser_cadre so the framed content widget can be used; falls back to the dialog
    // itself when there is none.
    ombre_ = new OmbreBarre(barre_haut_, contenu ? contenu : this);
    memoire_fenetres::retenir(this, QStringLiteral("atelier"));
}

PrintEditorDialog::~PrintEditorDialog() = default;

// Null pixmaps are skipped, so the result can be shorter than `pages`.
QList<Original> PrintEditorDialog::originaux_de(const QList<QPixmap> &pages)
{
    QList<Original> originaux;
    for (const QPixmap &page : pages)
        if (!page.isNull())
            originaux << Original(page.toImage(), origines::lire(page));
    return originaux;
}

void PrintEditorDialog::placer_images(const QList<Original> &pages)
{
    // Each image starts inside a THUMB-sized box, placed by its position in the list.
    for (int i = 0; i < pages.size(); ++i) {
        auto *element = new ResizablePixmapItem(pages[i]);
        element->_set_display_size(THUMB, THUMB);
        scene->addItem(element);
        element->setPos(rangee::position_cascade(i));
    }
}

void PrintEditorDialog::showEvent(QShowEvent *event)
{
    sans_bouton_par_defaut();
    QDialog::showEvent(event);
    // Until the window is first shown the view has no real size to fit into.
    if (!ajuste_a_l_affichage_) {
        ajuste_a_l_affichage_ = true;
        _fit_view();
    }
}

PaperItem *PrintEditorDialog::paper() const
{
    return papers.isEmpty() ? nullptr : papers.first();
}

QList<ResizablePixmapItem *> PrintEditorDialog::_items() const
{
    QList<ResizablePixmapItem *> elements;
    // QGraphicsScene::items defaults to descending stacking order, so the list runs topmost first;
    // sheets and labels are filtered out by type.
    for (QGraphicsItem *item : scene->items())
        if (item->type() == ResizablePixmapItem::Type)
            elements << static_cast<ResizablePixmapItem *>(item);
    return elements;
}

void PrintEditorDialog::_set_sheet_count(int nombre)
{
    // Every sheet is deleted, so any pointer to a sheet held elsewhere is stale after this call,
    // and their remplie_par_repartir flags are lost.
    qDeleteAll(papers);
    papers.clear();
    const QSizeF taille = rangee::taille_feuille(taille_format_, portrait_);
    // A count of 0 or less still gives one sheet, indexed 0.
    for (int i = 0; i < std::max(1, nombre); ++i) {
        auto *feuille = new PaperItem(taille.width(), taille.height(), i);
        scene->addItem(feuille);
        papers << feuille;
    }
    _layout_sheets();
}

void PrintEditorDialog::_layout_sheets()
{
    // Every change of the row comes here: a sheet drag under way knows sheets
    // that may be gone, or no longer at the rank it read.
    view->abandonner_geste_feuille();
    QList<double> largeurs;
    for (PaperItem *feuille : std::as_const(papers))
        largeurs << feuille->rect().width();
    const QList<double> x = rangee::abscisses(largeurs);
    for (int i = 0; i < papers.size(); ++i) {
        papers[i]->setPos(x[i], 0);
        papers[i]->set_index(i);
        // Clears any drag tint left from a sheet move.
        papers[i]->marquer_deplacement(false);
    }
    scene->setSceneRect(rangee::avec_marges(_sheets_rect()));
    // Null while the constructor's first call runs, before the bottom bar is built.
    if (label_feuilles_)
        label_feuilles_->setText(rangee::texte_compte(int(papers.size()), nom_format_));
}

QRectF PrintEditorDialog::_sheets_rect() const
{
    if (papers.isEmpty())
        return rangee::RECT_DEFAUT;
    QRectF ensemble;
    // The null starting rectangle adds nothing to the union, so the result is exactly the sheets'
    // extent in scene coordinates.
    for (PaperItem *feuille : papers)
        ensemble = ensemble.united(feuille->scene_page_rect());
    return ensemble;
}

QRectF PrintEditorDialog::_sheet_rect(int index) const
{
    if (papers.isEmpty())
        return rangee::RECT_DEFAUT;
    // Out-of-range indices fall on the nearest sheet: with 3 sheets, -1 gives sheet 0 and 10 gives
    // sheet 2.
    return papers[std::clamp(index, 0, int(papers.size()) - 1)]->scene_page_rect();
}

void PrintEditorDialog::ajouter_feuilles(std::optional<int> nombre)
{
    if (!nombre || *nombre < 1) {
        bool ok = false;
        // Defaults to 1 within 1 to 20; cancelling leaves the row unchanged.
        const int choisi = QInputDialog::getInt(this, QStringLiteral("Ajouter des pages"),
                                                QStringLiteral("Nombre de pages à ajouter :"), 1,
                                                1, 20, 1, &ok);
        if (!ok)
            return;
        nombre = choisi;
    }
    // The rebuild below replaces every sheet, so element positions and fill flags are recorded
    // first and restored after.
    QList<QPair<ResizablePixmapItem *, QPointF>> places;
    for (ResizablePixmapItem *element : _items())
        places.append({element, element->pos()});
    QList<bool> remplies;
    for (const PaperItem *feuille : std::as_const(papers))
        remplies << feuille->remplie_par_repartir;
    _set_sheet_count(int(papers.size()) + *nombre);
    // Only the older sheets get their flags back; appended sheets keep false.
    for (int i = 0; i < remplies.size(); ++i)
        papers[i]->remplie_par_repartir = remplies[i];
    for (const auto &[element, position] : places)
        element->setPos(position);
    _fit_view();
}

void PrintEditorDialog::_fit_view()
{
    view->fitInView(rangee::avec_marges(_sheets_rect()), Qt::KeepAspectRatio);
    // The zoom shown is read back from the fitted transform's horizontal scale.
    _afficher_zoom(EditorView::pourcentage(view->transform().m11()));
}

void PrintEditorDialog::recentrer()
{
    if (papers.isEmpty())
        return;
    _layout_sheets();
    const QPointF cible = papers.first()->scene_page_rect().center();
    const QSizeF visible = view->mapToScene(view->viewport()->rect()).boundingRect().size();
    const QRectF autour(cible - QPointF(visible.width() / 2, visible.height() / 2), visible);
    // The scene rectangle is grown to a viewport-sized area around page 1's centre, so centerOn
    // can really put it in the middle even when the sheets are smaller than the view.
    scene->setSceneRect(scene->sceneRect().united(autour));
    view->centerOn(cible);
}

void PrintEditorDialog::_on_zoom_slider(int pourcent)
{
    {
        // Blocking keeps the spin box from echoing the value back through _on_zoom_spin and
        // applying the zoom twice.
        const QSignalBlocker bloqueur(zoom_spin_);
        zoom_spin_->setValue(pourcent);
    }
    _apply_zoom(pourcent);
}

void PrintEditorDialog::_on_zoom_spin(int pourcent)
{
    {
        const QSignalBlocker bloqueur(zoom_slider_);
        zoom_slider_->setValue(pourcent);
    }
    _apply_zoom(pourcent);
}

void PrintEditorDialog::_afficher_zoom(int pourcent)
{
    // Only the display is clamped: a fit at 3% shows 5 while the view keeps its real scale.
    const int affiche = std::clamp(pourcent, 5, 400);
    const QSignalBlocker bloqueur_slider(zoom_slider_);
    const QSignalBlocker bloqueur_spin(zoom_spin_);
    zoom_slider_->setValue(affiche);
    zoom_spin_->setValue(affiche);
}

void PrintEditorDialog::_apply_zoom(int pourcent)
{
    view->debut_rendu_rapide();
    // The scale replaces the whole view transform; 150 gives 1.5 on both axes.
    view->setTransform(QTransform::fromScale(pourcent / 100.0, pourcent / 100.0));
    view->programmer_rendu_fin();
}

void PrintEditorDialog::choisir_format(const QString &nom)
{
    const QSizeF taille = taille_du_format(nom);
    // An unknown name yields an empty size and changes nothing.
    if (!taille.isEmpty())
        _appliquer_format(nom, taille);
}

void PrintEditorDialog::format_personnalise()
{
    BoiteFormat boite(taille_format_, this);
    if (boite.exec() != QDialog::Accepted)
        return;
    const QSizeF taille = boite.taille();
    // The format's name is derived from the chosen size.
    _appliquer_format(_nom_du_format(taille.width(), taille.height()), taille);
}

QString PrintEditorDialog::_nom_du_format(double largeur, double hauteur)
{
    return nom_du_format(largeur, hauteur);
}

void PrintEditorDialog::_appliquer_format(const QString &nom, const QSizeF &taille)
{
    // One action, one undo point, whatever the timer: a change still pending keeps its own.
    _valider_historique();
    nom_format_ = nom;
    taille_format_ = taille;
    _refaire_feuilles();
    _valider_historique();
}

void PrintEditorDialog::_toggle_orientation()
{
    _valider_historique();
    portrait_ = !portrait_;
    // The button's state is updated before the sheets are rebuilt in the new orientation.
    _afficher_orientation();
    _refaire_feuilles();
    _valider_historique();
}

void PrintEditorDialog::_afficher_orientation()
{
    groupe_barres_->changer_etat(bouton_orientation_, portrait_ ? QStringLiteral("portrait")
                                                                : QStringLiteral("paysage"));
}

void PrintEditorDialog::_refaire_feuilles()
{
    // Sheet rectangles are read before the rebuild, so each element's place is measured against
    // the old sheets.
    const QList<QRectF> avant = _rects_feuilles();
    QList<bool> remplies;
    for (const PaperItem *feuille : std::as_const(papers))
        remplies << feuille->remplie_par_repartir;
    // An image still in its spreading's cell is laid out again in that cell of the new
    // sheet; any other keeps the place of its centre on its sheet, and its size.
    const QHash<const ResizablePixmapItem *, EnGrille> grille = _en_grille();
    QList<QPair<ResizablePixmapItem *, rangee::PlaceRelative>> places;
    QList<QPair<ResizablePixmapItem *, int>> en_grille;
    for (ResizablePixmapItem *element : _items()) {
        if (const auto trouve = grille.constFind(element); trouve != grille.cend()) {
            element->repartie = trouve->place;
            en_grille.append({element, trouve->feuille});
            continue;
        }
        element->repartie.reset();
        const QPointF centre = element->mapRectToScene(element->rect).center();
        places.append({element, rangee::place_relative(centre, avant)});
    }
    // The same number of sheets is made again at the new size.
    _set_sheet_count(int(avant.size()));
    for (int i = 0; i < remplies.size() && i < papers.size(); ++i)
        papers[i]->remplie_par_repartir = remplies[i];
    for (const auto &[element, place] : places)
        element->setPos(rangee::coin_pour(place, _sheet_rect(place.feuille), element->rect.size()));
    bool grille_en_page_1 = false;
    for (const auto &[element, feuille] : en_grille) {
        // Elements from a spreading are laid into the same cell of their sheet's new grid.
        _poser_dans_case(element, repartition::cellule(_sheet_rect(feuille), element->repartie->par_feuille,
                                                       element->repartie->rang));
        grille_en_page_1 = grille_en_page_1 || feuille == 0;
    }
    // A spreading's grid is not a duplication's, even of one image.
    if (papers.size() == 1 && derniere_duplication_ && !grille_en_page_1)
        _repeter_duplication();
    // The row's extent changed with the format, so the view is fitted again.
    _fit_view();
}
