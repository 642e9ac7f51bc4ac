// The workshop's edges: adding documents, saving, and leaving.

#include "print_editor_dialog.h"
#include "chrome/boites_fichiers.h"

#include "app/config.h"
#include "chrome/attente.h"
#include "chrome/barre_titre.h"
#include "chrome/travail_de_fond.h"
#include "import/chargement.h"
#include "import/reception.h"
#include "output/apres_impression.h"
#include "output/choix_fichier.h"
#include "output/fichier_velinor.h"
#include "workshop/paper_item.h"
#include "workshop/rangee_feuilles.h"
#include "workshop/resizable_pixmap_item.h"

#include <QApplication>
#include <QCloseEvent>
#include <QDateTime>
#include <QFileDialog>
#include <QKeyEvent>
#include <QGraphicsScene>
#include <QMessageBox>
#include <QPushButton>
#include <QScopeGuard>

namespace {

// Only a total above 1 takes the plural, so 0 and 1 both read "image".
QString texte_sauvegarde(const fichier_velinor::Avancement &a)
{
    return QStringLiteral("Sauvegarde… %1 / %2 %3")
        .arg(a.images)
        .arg(a.total)
        .arg(a.total > 1 ? QStringLiteral("images") : QStringLiteral("image"));
}

} // namespace

void PrintEditorDialog::set_chargeur(std::function<QList<Original>(const QString &)> chargeur)
{
    chargeur_ = std::move(chargeur);
    accepter_les_depots();
}

void PrintEditorDialog::set_dire_format_inconnu(std::function<void(QWidget *)> dire)
{
    dire_format_inconnu_ = std::move(dire);
}

// Made on first need, then reused; it covers the title bar's content widget when there is one,
// else the whole dialog.
LoadingOverlay *PrintEditorDialog::voile()
{
    if (!overlay_) {
        QWidget *contenu = barre_titre::contenu(this);
        overlay_ = new LoadingOverlay(contenu ? contenu : this);
    }
    return overlay_;
}

bool PrintEditorDialog::chargement_en_cours() const
{
    return chargement_ && chargement_->en_cours();
}

void PrintEditorDialog::ajouter_document()
{
    // One batch at a time: a request made while another loads is dropped without a word.
    if (chargement_en_cours())
        return;
    if (!chargeur_) {
        QMessageBox::warning(this, QStringLiteral("Ajout impossible"),
                             QStringLiteral("Le chargeur de documents n'est pas accessible depuis cette fenêtre."));
        return;
    }
    const QStringList chemins = boites_fichiers::ouvrir_plusieurs(
        this, QStringLiteral("Ajouter une image ou un document"), config::depart_fichier_pour("ajouter"), OPEN_FILTER);
    // A cancelled choice gives an empty list, which ajouter_chemins ignores.
    if (!chemins.isEmpty())
        config::retenir_dossier("ajouter", chemins.first());
    ajouter_chemins(chemins);
}

bool PrintEditorDialog::peut_ajouter() const
{
    return chargeur_ && !chargement_en_cours();
}

void PrintEditorDialog::ajouter_chemins(const QStringList &chemins)
{
    if (chemins.isEmpty() || !peut_ajouter())
        return;
    // Made once and reused for every later batch, so the `termine` connection is made only once
    // and each batch ends in a single _document_charge.
    if (!chargement_) {
        // Owned by the workshop: its destruction waits for a running batch.
        chargement_ = new Chargement(this);
        connect(chargement_, &Chargement::termine, this, [this](const Lot &lot, const QStringList &erreurs) {
            // A batch that ends during a save or a print waits for its end.
            travail_de_fond::des_que_libre(this, [this, lot, erreurs] {
                _document_charge(reception::recevoir(lot), erreurs);
            });
        });
    }
    // Disabled until _document_charge turns it back on.
    if (bouton_document_)
        bouton_document_->setEnabled(false);
    voile()->start();
    chargement_->demarrer(chargeur_, chemins);
}

void PrintEditorDialog::_document_charge(const QList<Original> &images, const QStringList &erreurs)
{
    // Runs even when nothing loaded, so the overlay and the button always come back, and errors
    // are reported before the empty case returns.
    if (overlay_)
        overlay_->stop();
    if (bouton_document_)
        bouton_document_->setEnabled(true);
    if (dire_format_inconnu_)
        dire_format_inconnu_(this);
    reception::avertir(this, erreurs);
    if (images.isEmpty())
        return;
    // The new images get a sheet of their own appended at the end; each is fitted into THUMB ×
    // THUMB and placed in a cascade from that sheet's top-left corner.
    ajouter_feuilles(1);
    const QRectF feuille = papers.last()->scene_page_rect();
    for (int i = 0; i < images.size(); ++i) {
        auto *element = new ResizablePixmapItem(images[i]);
        element->_set_display_size(THUMB, THUMB);
        scene->addItem(element);
        element->setPos(feuille.topLeft() + rangee::position_cascade(i));
    }
    _fit_view();
}

bool PrintEditorDialog::save_velinor()
{
    return save_velinor_sous(nullptr);
}

bool PrintEditorDialog::save_velinor_sous(LoadingOverlay *attente)
{
    // The layout's own file when it has one, else a dated name, as the PDF's.
    const QString propose = !chemin_velinor.isEmpty()
        ? chemin_velinor
        : config::depart_fichier_pour("velinor", fichier_velinor::nom_propose(QDateTime::currentDateTime()));
    const QString chemin = choix_fichier::fichier_a_ecrire(this, QStringLiteral("Sauvegarder le velinor"), propose,
                                                           fichier_velinor::FILTRE, fichier_velinor::avec_extension);
    config::retenir_dossier("velinor", chemin);
    // An empty path is a cancelled choice: nothing is written and false is returned.
    return !chemin.isEmpty() && enregistrer_sous(chemin, attente);
}

bool PrintEditorDialog::enregistrer_sous(const QString &chemin, LoadingOverlay *attente)
{
    // What is written is the layout as it stands now; only that is marked saved.
    _valider_historique();
    // Taken after the history is validated and before writing, so the signature marked saved below
    // is that of the content being written.
    const QByteArray ecrite = signature_actuelle();
    QString erreur;
    bool ok = false;
    try {
        // The caller's overlay when one is given, else the workshop's own.
        ok = _ecrire_velinor(chemin, &erreur, attente ? attente : voile());
    } catch (const std::bad_alloc &) {
        erreur = fichier_velinor::message_d_echec(chemin, QStringLiteral("la mémoire manque"));
    } catch (const std::exception &e) {
        erreur = fichier_velinor::message_d_echec(chemin, QString::fromLocal8Bit(e.what()));
    }
    if (!ok) {
        QMessageBox::warning(this, QStringLiteral("Sauvegarde impossible"), erreur);
        return false;
    }
    // Reached only on success: a failed write leaves the saved signature and the layout's path
    // unchanged, so the layout still counts as unsaved.
    signature_enregistree_ = ecrite;
    chemin_velinor = chemin;
    return true;
}

bool PrintEditorDialog::_ecrire_velinor(const QString &chemin, QString *erreur, LoadingOverlay *attente)
{
    QList<fichier_velinor::Feuille> feuilles;
    for (const PaperItem *p : std::as_const(papers)) {
        const QRectF r = p->scene_page_rect();
        feuilles.append({r.x(), r.y(), r.width(), r.height()});
    }
    QList<fichier_velinor::ElementAEcrire> elements;
    for (const ResizablePixmapItem *e : _items()) {
        // A thumbnail not made yet is made from the original while the file is written.
        const bool attendue = e->vignette_en_attente();
        // A pending thumbnail sends an empty image plus the size it awaits; any other element
        // sends its thumbnail and an empty size.
        elements.append({e->pos().x(), e->pos().y(), attendue ? QImage() : e->pixmap().toImage(),
                         e->original, e->origine, attendue ? e->pixmap().size() : QSize()});
    }
    bool ok = false;
    // The window keeps painting while the file is written; a long save shows how far it is.
    QApplication::setOverrideCursor(Qt::WaitCursor);
    attente->start(travail_de_fond::DELAI_VOILE);
    attente->progression(texte_sauvegarde({0, int(elements.size()), 0}));
    // Stops the overlay and restores the cursor on every way out, including an exception thrown by
    // the write, which enregistrer_sous then catches.
    const auto fin = qScopeGuard([attente] {
        attente->stop();
        QApplication::restoreOverrideCursor();
    });
    // The first function does the writing and turns each Avancement into a text through `dire`;
    // the second receives those texts and shows them on the overlay. `ok` and `erreur` are
    // captured by reference.
    travail_de_fond::executer(
        [&](const travail_de_fond::Dire &dire) {
            ok = fichier_velinor::enregistrer(chemin, feuilles, elements, erreur,
                                              [&](const fichier_velinor::Avancement &a) {
                                                  dire(texte_sauvegarde(a));
                                              });
        },
        [attente](const QString &texte) { attente->progression(texte); });
    return ok;
}

void PrintEditorDialog::restore_sheets(const QList<QSizeF> &feuilles)
{
    if (feuilles.isEmpty())
        return;
    // The first sheet sets orientation and format: 842 × 595 is landscape, and the format is
    // stored short side first as 595 × 842.
    const QSizeF premiere = feuilles.first();
    portrait_ = premiere.height() >= premiere.width();
    taille_format_ = QSizeF(std::min(premiere.width(), premiere.height()),
                            std::max(premiere.width(), premiere.height()));
    nom_format_ = _nom_du_format(taille_format_.width(), taille_format_.height());
    _set_sheet_count(int(feuilles.size()));
    for (int i = 0; i < feuilles.size(); ++i)
        papers[i]->setRect(0, 0, feuilles[i].width(), feuilles[i].height());
    _layout_sheets();
    _afficher_orientation();
    _fit_view();
}

void PrintEditorDialog::marquer_enregistre()
{
    // Marks the present layout as saved without writing anything.
    _valider_historique();
    signature_enregistree_ = signature_actuelle();
}

bool PrintEditorDialog::est_enregistre() const
{
    // With no signature recorded yet, the layout counts as unsaved even if nothing has changed.
    return signature_enregistree_ && *signature_enregistree_ == signature_actuelle();
}

bool PrintEditorDialog::_rien_a_perdre() const
{
    // An empty layout has nothing to lose, saved or not.
    return est_enregistre() || _items().isEmpty();
}

bool PrintEditorDialog::_portes_de_sortie()
{
    if (sortie_demandee || _rien_a_perdre())
        return true;
    // Asks again until a save succeeds, leaving is chosen, or any other answer cancels the exit.
    for (;;) {
        switch (demander_avant_de_quitter(this)) {
        case ApresImpressionDialog::SAUVER:
            if (save_velinor())
                return true;
            break; // a cancelled save never leaves: ask again
        case ApresImpressionDialog::QUITTER:
            return true;
        default:
            return false;
        }
    }
}

void PrintEditorDialog::keyPressEvent(QKeyEvent *event)
{
    // Escape goes through echap instead of the dialog's own rejection, so unsaved work is asked
    // about first.
    if (event->matches(QKeySequence::Cancel)) {
        event->accept();
        echap();
        return;
    }
    // A dialog clicks its default button at Enter; the workshop has none, and
    // Enter that no field took does nothing.
    if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) {
        event->accept();
        return;
    }
    QDialog::keyPressEvent(event);
}

void PrintEditorDialog::echap()
{
    // Escape or a stray click on "← Retour" must not throw hours of work away.
    if (!_rien_a_perdre()) {
        QMessageBox question(QMessageBox::Question, QStringLiteral("Retour à l'accueil"),
                             QStringLiteral("Abandonner la mise en page en cours ?"),
                             QMessageBox::Yes | QMessageBox::No, this);
        // With No as both default and escape button, Enter or Escape keep the layout.
        question.setDefaultButton(QMessageBox::No);
        question.setEscapeButton(QMessageBox::No);
        if (question.exec() != QMessageBox::Yes)
            return;
    }
    // Reached without a question when there is nothing to lose.
    reject();
}

void PrintEditorDialog::imprimer()
{
    // Ends the dialog as accepted; no save question is asked on this path.
    accept();
}

void PrintEditorDialog::quitter()
{
    // A refused exit leaves the workshop open; an allowed one requests the exit before closing the
    // dialog.
    if (!_portes_de_sortie())
        return;
    demander_la_sortie();
    reject();
}

void PrintEditorDialog::closeEvent(QCloseEvent *event)
{
    if (!_portes_de_sortie()) {
        // Ignoring the event keeps the window open.
        event->ignore();
        return;
    }
    // Same order as quitter: the exit is requested before the close goes through.
    demander_la_sortie();
    QDialog::closeEvent(event);
}
