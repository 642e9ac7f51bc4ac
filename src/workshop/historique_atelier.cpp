#include "print_editor_dialog.h"

#include "workshop/editor_view.h"
#include "workshop/paper_item.h"
#include "workshop/resizable_pixmap_item.h"

#include <QAbstractSpinBox>
#include <QGraphicsScene>
#include <QKeyEvent>
#include <QKeySequence>
#include <QLineEdit>
#include <QPushButton>
#include <QShortcut>
#include <QTimer>

// The workshop's undo and redo: snapshots taken, compared and restored.

namespace {

/// The platform's bindings for `touche` and the extra ones, each once.
QList<QKeySequence> touches(QKeySequence::StandardKey touche, const QList<QKeySequence> &autres)
{
    QList<QKeySequence> liste = QKeySequence::keyBindings(touche);
    for (const QKeySequence &autre : autres)
        if (!liste.contains(autre))
            liste << autre;
    return liste;
}

/// A text field of the workshop (the zoom's) keeps its own undo for itself:
/// undo and redo keys go to the workshop's history whatever has the focus.
class HistoriqueAvantChamp : public QObject
{
public:
    HistoriqueAvantChamp(QList<QKeySequence> touches, QObject *parent)
        : QObject(parent), touches_(std::move(touches))
    {
    }

protected:
    bool eventFilter(QObject *, QEvent *event) override
    {
        if (event->type() != QEvent::ShortcutOverride)
            return false;
        const QKeySequence frappe(static_cast<QKeyEvent *>(event)->keyCombination());
        // Left unaccepted, the key goes to the workshop's shortcuts.
        return touches_.contains(frappe);
    }

private:
    QList<QKeySequence> touches_;
};

} // namespace

void PrintEditorDialog::_installer_historique()
{
    historique_ = std::make_unique<Historique>(Historique::Hote{
        [this] { return photo_etat(); },
        [this](const PhotoAtelier &photo) { return signature_etat(photo); },
        [this](const PhotoAtelier &photo) { restaurer_etat(photo); }});

    minuteur_validation_ = new QTimer(this);
    minuteur_validation_->setSingleShot(true);
    minuteur_validation_->setInterval(DELAI_VALIDATION);
    connect(minuteur_validation_, &QTimer::timeout, this, &PrintEditorDialog::_valider_historique);
    // A drag reports hundreds of changes: only the last one, once settled, is looked at.
    connect(scene, &QGraphicsScene::changed, this, &PrintEditorDialog::_scene_changee);
    // One drag, one point: what was pending goes in before the gesture, and
    // nothing is recorded until its release, however long the button is held.
    connect(view, &EditorView::manipulation_commencee, this, &PrintEditorDialog::_valider_historique);
    connect(view, &EditorView::manipulation_finie, this, [this] {
        validation_attendue_depuis_.start();
        minuteur_validation_->start();
    });

    auto *defaire = new QShortcut(this);
    defaire->setKeys(touches(QKeySequence::Undo, {QKeySequence(Qt::CTRL | Qt::Key_Z)}));
    connect(defaire, &QShortcut::activated, this, &PrintEditorDialog::annuler);
    auto *refaire = new QShortcut(this);
    refaire->setKeys(touches(QKeySequence::Redo, {QKeySequence(Qt::CTRL | Qt::Key_Y),
                                                  QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_Z)}));
    connect(refaire, &QShortcut::activated, this, &PrintEditorDialog::retablir);
    auto *garde = new HistoriqueAvantChamp(defaire->keys() + refaire->keys(), this);
    // A spin box answers for its field: both are watched.
    for (QWidget *champ : findChildren<QWidget *>())
        if (qobject_cast<QLineEdit *>(champ) || qobject_cast<QAbstractSpinBox *>(champ))
            champ->installEventFilter(garde);

    _maj_boutons_historique();
}

void PrintEditorDialog::_scene_changee()
{
    if (!minuteur_validation_->isActive())
        validation_attendue_depuis_.start();
    else if (validation_attendue_depuis_.hasExpired(ATTENTE_VALIDATION_MAX) && !view->manipulation_en_cours()) {
        _valider_historique();
        return;
    }
    minuteur_validation_->start();
}

void PrintEditorDialog::_valider_historique()
{
    if (!historique_)
        return;
    minuteur_validation_->stop();
    // The release of the gesture records it, in one point.
    if (view->manipulation_en_cours())
        return;
    if (historique_->valider()) {
        _maj_boutons_historique();
        emit historique_modifie();
    }
}

void PrintEditorDialog::_maj_boutons_historique()
{
    if (bouton_annuler_)
        bouton_annuler_->setEnabled(historique_ && historique_->peut_annuler());
    if (bouton_retablir_)
        bouton_retablir_->setEnabled(historique_ && historique_->peut_retablir());
}

void PrintEditorDialog::annuler()
{
    if (!historique_)
        return;
    minuteur_validation_->stop();
    const bool enregistre = historique_->valider();
    const QList<QRectF> rangee = _rects_feuilles();
    const bool annule = historique_->annuler();
    if (annule)
        _montrer_si_deplacees(rangee);
    _maj_boutons_historique();
    if (enregistre || annule)
        emit historique_modifie();
}

void PrintEditorDialog::retablir()
{
    if (!historique_)
        return;
    minuteur_validation_->stop();
    const bool enregistre = historique_->valider();
    const QList<QRectF> rangee = _rects_feuilles();
    const bool retabli = historique_->retablir();
    if (retabli)
        _montrer_si_deplacees(rangee);
    _maj_boutons_historique();
    if (enregistre || retabli)
        emit historique_modifie();
}

QList<QRectF> PrintEditorDialog::_rects_feuilles() const
{
    QList<QRectF> rects;
    rects.reserve(papers.size());
    for (const PaperItem *feuille : papers)
        rects << feuille->scene_page_rect();
    return rects;
}

void PrintEditorDialog::_montrer_si_deplacees(const QList<QRectF> &avant)
{
    // Going back over a format change or added sheets, as the change itself did:
    // the row is fitted, else the view may be left on the desk beside it.
    if (_rects_feuilles() != avant)
        _fit_view();
}

void PrintEditorDialog::repartir_de_zero()
{
    if (!historique_)
        return;
    minuteur_validation_->stop();
    historique_->oublier();
    _maj_boutons_historique();
    emit historique_modifie();
}

PhotoAtelier PrintEditorDialog::photo_etat() const
{
    PhotoAtelier photo;
    photo.portrait = portrait_;
    photo.feuilles.reserve(papers.size());
    photo.remplies.reserve(papers.size());
    for (const PaperItem *feuille : papers) {
        photo.feuilles << feuille->rect().size();
        photo.remplies << feuille->remplie_par_repartir;
    }
    const QList<ResizablePixmapItem *> elements = _items();
    photo.elements.reserve(elements.size());
    for (const ResizablePixmapItem *element : elements) {
        const QPixmap vignette = element->pixmap();
        const QPointF position = element->pos();
        // A thumbnail scaled roughly during a resize is not kept: a restore
        // scales the working copy again, smoothly.
        photo.elements.append({element->original, element->_apercu_cache,
                               element->vignette_grossiere() ? QPixmap() : vignette, position.x(),
                               position.y(), vignette.width(), vignette.height(), element->repartie});
    }
    return photo;
}

QByteArray PrintEditorDialog::signature_etat(const PhotoAtelier &photo) const
{
    return signature_photo(photo);
}

QByteArray PrintEditorDialog::signature_actuelle() const
{
    return signature_etat(photo_etat());
}

void PrintEditorDialog::restaurer_etat(const PhotoAtelier &photo)
{
    // Deleting an element takes its handles with it.
    qDeleteAll(_items());

    portrait_ = photo.portrait;
    if (bouton_orientation_)
        _afficher_orientation();
    _set_sheet_count(int(photo.feuilles.size()));
    for (int i = 0; i < photo.feuilles.size() && i < papers.size(); ++i) {
        papers[i]->setRect(QRectF(QPointF(0, 0), photo.feuilles[i]));
        papers[i]->remplie_par_repartir = photo.remplies.value(i, false);
    }
    if (!photo.feuilles.isEmpty()) {
        const QSizeF premiere = photo.feuilles.first();
        taille_format_ = QSizeF(std::min(premiere.width(), premiere.height()),
                                std::max(premiere.width(), premiere.height()));
        nom_format_ = _nom_du_format(taille_format_.width(), taille_format_.height());
    }
    _layout_sheets();

    // Added bottom first, so that overlapping images keep their stacking.
    for (auto it = photo.elements.crbegin(); it != photo.elements.crend(); ++it) {
        const ElementPhoto &enregistre = *it;
        auto *element = new ResizablePixmapItem(enregistre.original);
        element->_apercu_cache = enregistre.apercu;
        element->repartie = enregistre.repartie;
        if (!enregistre.vignette.isNull()
            && enregistre.vignette.size() == QSize(enregistre.w, enregistre.h)) {
            // The thumbnail of that size exists: no rescaling of large images.
            element->setPixmap(enregistre.vignette);
            element->rect = QRectF(0, 0, enregistre.w, enregistre.h);
            element->update_handles_pos();
        } else {
            element->poser_taille_exacte(enregistre.w, enregistre.h);
        }
        scene->addItem(element);
        element->setPos(enregistre.x, enregistre.y);
    }
}
