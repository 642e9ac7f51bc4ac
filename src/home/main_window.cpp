/*
 * Builds the home window and drives the two ways into a workshop. In the first, a batch of files
 * is read on the load thread by Chargement, whose termine signal reaches _on_load_finished. In the
 * second, ouvrir_velinor reads a layout file. Both end in boucle_mise_en_page, the modal cycle of
 * workshop, printing and after-print choices. occupee() joins the loader's state,
 * ouverture_en_cours_ and pages_recues_, so that one batch or opening runs at a time.
 * format_inconnu_ is cleared before each batch and read once the batch ends.
 */
#include "main_window.h"
#include "chrome/boites_fichiers.h"

#include "app/config.h"
#include "app/ressources.h"
#include "app/theme.h"
#include "chrome/aide_dialog.h"
#include "chrome/attente.h"
#include "chrome/barre_titre.h"
#include "chrome/memoire_fenetres.h"
#include "chrome/travail_de_fond.h"
#include "chrome/ui_helpers.h"
#include "home/gradient_title_label.h"
#include "import/chargement.h"
#include "import/reception.h"
#include "output/apres_impression.h"
#include "output/impression.h"
#include "output/impression_atelier.h"
#include "output/fichier_velinor.h"
#include "output/ouverture_velinor.h"
#include "options/options_dialog.h"
#include "import/erreurs.h"
#include "import/format_inconnu.h"
#include "workshop/print_editor_dialog.h"

#include <QApplication>
#include <QFileDialog>
#include <QHBoxLayout>
#include <QLabel>
#include <QMessageBox>
#include <QPushButton>
#include <QScopeGuard>
#include <QVBoxLayout>

#include <optional>
#include <utility>

namespace {

QString style_bouton_haut()
{
    // Top-bar buttons are flat text; %2 colours them on hover and %3 while pressed.
    return QStringLiteral("QPushButton { background: transparent; color: #8a92aa; border: none; "
                          "font-family: \"%1\"; font-size: 9pt; padding: 0px 8px; }"
                          "QPushButton:hover { color: %2; }"
                          "QPushButton:pressed { color: %3; }")
        .arg(QLatin1String(theme::FONT_UI), QLatin1String(theme::ACCENT), QLatin1String(theme::FG));
}

QString style_grand_bouton()
{
    return QStringLiteral("QPushButton { background: %1; color: %2; border: 1px solid %3; "
                          "border-radius: 4px; padding: 10px 20px; font-family: \"%4\"; "
                          "font-size: 14pt; }"
                          "QPushButton:hover { background: %5; color: %6; border-color: %6; }"
                          "QPushButton:pressed { background: %7; }")
        .arg(QLatin1String(theme::BG_BTN), QLatin1String(theme::FG), QLatin1String(theme::BD_BTN),
             QLatin1String(theme::FONT_UI), QLatin1String(theme::BG_BTN_HOV),
             QLatin1String(theme::ACCENT), QLatin1String(theme::BG_BTN_PRS));
}

// Centred caption line. The two strings fill %1 and %2 in one call, then the integers fill %3 and
// %4 in turn, so marge_bas becomes a bottom margin in pixels (24 under the second caption, before
// the separator).
QLabel *ligne_texte(const QString &texte, const QString &couleur, int points, int marge_bas)
{
    auto *label = new QLabel(texte);
    label->setAlignment(Qt::AlignCenter);
    label->setStyleSheet(QStringLiteral("color: %1; font-family: \"%2\"; font-size: %3pt; "
                                        "background: transparent; margin-bottom: %4px;")
                             .arg(couleur, QLatin1String(theme::FONT_UI))
                             .arg(points)
                             .arg(marge_bas));
    return label;
}

} // namespace

// quitter_application is public and is tested before each call, so it may be replaced or emptied
// to keep the event loop running after the window closes.
MainWindow::MainWindow(QWidget *parent)
    : QMainWindow(parent), quitter_application([] { QCoreApplication::quit(); }),
      chargement_(new Chargement(this))
{
    charger_ressources();
    setWindowTitle(QStringLiteral("Velinor \u2014 Gestionnaire d'impression"));
    resize(520, 420);

    auto *central = new QWidget;
    central->setObjectName(QStringLiteral("accueil_central"));
    central->setStyleSheet(
        QStringLiteral("#accueil_central { background: %1; }").arg(QLatin1String(theme::BG_WIN)));
    auto *colonne = new QVBoxLayout(central);
    colonne->setContentsMargins(0, 0, 0, 0);
    colonne->setSpacing(0);
    colonne->addWidget(construire_barre_haut());
    colonne->addWidget(construire_corps());
    setCentralWidget(central);
    barre_titre::poser_cadre(this);
    memoire_fenetres::retenir(this, QStringLiteral("accueil"));
    // The overlay covers whatever barre_titre::contenu returns, or the central widget when that is
    // null.
    QWidget *contenu = barre_titre::contenu(this);
    overlay_ = new LoadingOverlay(contenu ? contenu : centralWidget());
    bouton_ouvrir_->setFocus(); // the window's main action is one key away

    connect(chargement_, &Chargement::termine, this, &MainWindow::_on_load_finished);
    // Last, because a drop goes through occupee() and ouvrir_chemins, which use the loader, the
    // overlay and both buttons, all set by now.
    accepter_les_depots();
}

MainWindow::~MainWindow()
{
    // The loader calls back into this window: the load thread must end first.
    chargement_->arreter();
}

QWidget *MainWindow::construire_barre_haut()
{
    auto *barre = new QWidget;
    barre->setObjectName(QStringLiteral("barre_haut"));
    barre->setFixedHeight(36);
    barre->setStyleSheet(
        QStringLiteral("#barre_haut { background: %1; }").arg(QLatin1String(theme::TOOLBAR_BG)));
    auto *ligne = new QHBoxLayout(barre);
    ligne->setContentsMargins(8, 0, 8, 0);
    ligne->setSpacing(0);
    ligne->addStretch();

    // A null action marks the entry wired to QWidget::close instead of a member slot.
    struct Def {
        const char *texte;
        const char *bulle;
        void (MainWindow::*action)();
    };
    const Def boutons[] = {
        {"Options", "Configurer les chemins Microsoft Office et LibreOffice", &MainWindow::_open_options},
        {"Aide", "Aide sur l'utilisation de Velinor", &MainWindow::_open_aide},
        {"Quitter", "Fermer Velinor", nullptr},
    };
    for (const Def &def : boutons) {
        auto *bouton = new QPushButton(QString::fromUtf8(def.texte));
        bouton->setToolTip(QString::fromUtf8(def.bulle));
        bouton->setFixedHeight(26);
        bouton->setStyleSheet(style_bouton_haut());
        bouton->setAutoDefault(true); // Enter clicks the focused button, as Space does
        if (def.action)
            connect(bouton, &QPushButton::clicked, this, def.action);
        else
            connect(bouton, &QPushButton::clicked, this, &QWidget::close);
        ligne->addWidget(bouton);
    }
    return barre;
}

QWidget *MainWindow::construire_corps()
{
    auto *corps = new QWidget;
    corps->setObjectName(QStringLiteral("accueil_corps"));
    corps->setStyleSheet(QStringLiteral("#accueil_corps { background: transparent; }"));
    auto *colonne = new QVBoxLayout(corps);
    colonne->setContentsMargins(36, 22, 36, 36);
    colonne->setSpacing(0);

    colonne->addWidget(new GradientTitleLabel(QStringLiteral("VELINOR")));
    colonne->addWidget(ligne_texte(QStringLiteral("Gestionnaire d'impression"),
                                   QStringLiteral("#8a92aa"), 11, 2));
    colonne->addWidget(ligne_texte(QStringLiteral("Corvanne  /  Velinor"),
                                   QLatin1String(theme::FG_DISCRET), 8, 24));

    auto *separateur = new QWidget;
    separateur->setFixedHeight(1);
    separateur->setStyleSheet(QStringLiteral("background: %1;").arg(QLatin1String(theme::BORDER_COL)));
    colonne->addWidget(separateur);
    colonne->addSpacing(20);

    // Kept as members: activer_boutons greys them out during a batch, and the constructor focuses
    // the first one.
    bouton_ouvrir_ = new QPushButton(
        QStringLiteral("\U0001F4C2   Ouvrir une image ou un document (ou plusieurs)"));
    bouton_importer_ = new QPushButton(QStringLiteral("\U0001F4E5   Importer un velinor"));
    for (QPushButton *bouton : {bouton_ouvrir_, bouton_importer_}) {
        bouton->setMinimumHeight(72);
        bouton->setStyleSheet(style_grand_bouton());
        bouton->setAutoDefault(true);
        ui_helpers::add_shadow(bouton);
    }
    connect(bouton_ouvrir_, &QPushButton::clicked, this, &MainWindow::run);
    connect(bouton_importer_, &QPushButton::clicked, this, &MainWindow::import_velinor);
    colonne->addWidget(bouton_ouvrir_);
    colonne->addSpacing(12);
    colonne->addWidget(bouton_importer_);
    colonne->addSpacing(30);

    auto *embleme = new QLabel;
    embleme->setObjectName(QStringLiteral("embleme"));
    embleme->setFixedSize(64, 64);
    embleme->setStyleSheet(QStringLiteral("background: transparent;"));
    // A missing resource leaves an empty 64 by 64 label that still carries its shadow.
    const QPixmap image(QStringLiteral(":/assets/embleme.jpg"));
    // The logo's ring, without the dark square it was drawn on.
    if (!image.isNull())
        embleme->setPixmap(ui_helpers::disque(image, QRectF(4, 4, 57, 57)));
    ui_helpers::add_shadow(embleme, 14, QPoint(0, 5), 110);
    auto *rangee = new QHBoxLayout;
    rangee->addStretch();
    rangee->addWidget(embleme);
    rangee->addStretch();
    colonne->addLayout(rangee);
    colonne->addSpacing(30);
    return corps;
}

Resultat MainWindow::load_as_pixmap(const QString &chemin)
{
    // Provenance is noted when the pages become pixmaps on the interface thread.
    return _charger(chemin);
}

// Builds a fresh reader on each call, so each file gets its own Contexte.
Resultat MainWindow::_charger(const QString &chemin)
{
    return lecteur()(chemin);
}

// Each path gets a new Contexte whose raw format_inconnu pointer stays valid because the lambda
// owns a copy of the shared pointer.
LoadWorker::Loader MainWindow::lecteur() const
{
    // The load thread holds the flag, never the window.
    return [drapeau = format_inconnu_](const QString &chemin) {
        aiguillage::Contexte contexte;
        contexte.format_inconnu = drapeau.get();
        return aiguillage::charger(chemin, contexte);
    };
}

// A cancelled dialog returns an empty list and changes nothing; only the first chosen file's
// folder is remembered.
void MainWindow::run()
{
    const QStringList chemins = boites_fichiers::ouvrir_plusieurs(
        this, QStringLiteral("Ouvrir"), config::depart_fichier_pour("ouvrir"), OPEN_FILTER);
    if (chemins.isEmpty())
        return;
    config::retenir_dossier("ouvrir", chemins.first());
    run_with_paths(chemins);
}

// Clearing the unknown-format list first means the dialog after this batch names only this batch's
// files. The buttons stay disabled until _on_load_finished finds no pages, or until ouvrir_atelier
// runs.
void MainWindow::run_with_paths(const QStringList &chemins)
{
    if (occupee() || chemins.isEmpty())
        return;
    format_inconnu_->oublier();
    overlay_->start();
    activer_boutons(false);
    chargement_->demarrer(lecteur(), chemins);
}

void MainWindow::dire_format_inconnu(QWidget *parent)
{
    // Nothing is shown when the list comes back empty, so a batch of readable files ends without a
    // dialog.
    const QStringList fichiers = format_inconnu_->prendre();
    if (fichiers.isEmpty())
        return;
    format_inconnu::FormatInconnuDialog dialogue(fichiers, parent ? parent : this);
    dialogue.exec();
}

bool MainWindow::chargement_en_cours() const
{
    return chargement_->en_cours();
}

bool MainWindow::occupee() const
{
    // pages_recues_ covers the gap between _on_load_finished and the queued ouvrir_atelier, so a
    // drop or a click in that gap cannot start a second batch.
    return chargement_->en_cours() || ouverture_en_cours_ || !pages_recues_.isEmpty();
}

void MainWindow::activer_boutons(bool actifs)
{
    bouton_ouvrir_->setEnabled(actifs);
    bouton_importer_->setEnabled(actifs);
}

// Order: the overlay goes away first so the unknown-format dialog and the error warnings are not
// drawn under it; chargement_termine then reports the page count, 0 included.
void MainWindow::_on_load_finished(const Lot &lot, const QStringList &erreurs)
{
    overlay_->stop();
    dire_format_inconnu(this);
    QList<Original> pages = reception::recevoir(lot);
    reception::avertir(this, erreurs);
    emit chargement_termine(int(pages.size()));
    if (pages.isEmpty()) {
        activer_boutons(true);
        return;
    }
    // The batch belongs to its notification until this returns: the work loop
    // starts afterwards, so that the workshop alone holds the pages and a page
    // deleted there is freed.
    pages_recues_ = std::move(pages);
    QMetaObject::invokeMethod(this, &MainWindow::ouvrir_atelier, Qt::QueuedConnection);
}

void MainWindow::ouvrir_atelier()
{
    activer_boutons(true);
    // The exchange empties the member before the workshop runs, so occupee() no longer counts
    // these pages while the loop is open.
    QList<Original> pages = std::exchange(pages_recues_, {});
    if (pages.isEmpty())
        return;
    // The unique_ptr destroys the workshop when this returns, after the work loop ends.
    const auto atelier = std::make_unique<PrintEditorDialog>(pages, this);
    // Drops this function's reference to the shared list, so the workshop holds the pages alone.
    pages.clear();
    boucle_mise_en_page(atelier.get());
}


bool MainWindow::print_final(PrintEditorDialog *dlg)
{
    // A false result, a failed or cancelled print, sends the loop back to the workshop.
    return impression::print_final(*dlg, dlg, overlay_);
}

QString MainWindow::_fichier_pdf()
{
    return impression::fichier_pdf(this);
}

void MainWindow::_montrer_le_pdf(const QString &chemin)
{
    impression::montrer_le_pdf(chemin, this);
}

void MainWindow::boucle_mise_en_page(PrintEditorDialog *dlg)
{
    // Every workshop of this window adds documents through its load gate.
    dlg->set_chargeur(lecteur());
    // The workshop's own additions show the unknown-format dialog over the parent it passes.
    dlg->set_dire_format_inconnu([this](QWidget *parent) { dire_format_inconnu(parent); });
    // Trace: the workshop is accepted, printing succeeds and REVENIR is chosen, so
    // apres_impression returns false and the workshop runs again. Rejecting the workshop or a true
    // result from apres_impression ends the loop.
    for (;;) {
        if (dlg->exec() != QDialog::Accepted)
            break;
        if (!print_final(dlg))
            continue;
        if (apres_impression(dlg))
            break;
    }
    // Only an exit requested through demander_la_sortie closes the home window; otherwise it is
    // brought back to the front.
    if (dlg->sortie_demandee) {
        close();
        if (quitter_application)
            quitter_application();
        return;
    }
    raise();
    activateWindow();
}

bool MainWindow::apres_impression(PrintEditorDialog *dlg)
{
    for (;;) {
        ApresImpressionDialog portes(dlg, QStringLiteral("Impression lancée"),
                                     QStringLiteral("🖨️   Impression lancée"),
                                     QStringLiteral("Que faire maintenant ?"),
                                     ApresImpressionDialog::PORTES_IMPRESSION(), ApresImpressionDialog::REVENIR);
        // A result that is none of the three named doors ends the loop without asking to exit, so
        // the home window comes back.
        switch (portes.demander()) {
        case ApresImpressionDialog::REVENIR:
            return false;
        case ApresImpressionDialog::SAUVER:
            // The workshop is hidden now: the home window's card shows the save's progress.
            if (dlg->save_velinor_sous(overlay_)) {
                dlg->demander_la_sortie();
                return true;
            }
            break; // the save was abandoned: the doors come back
        case ApresImpressionDialog::QUITTER:
            dlg->demander_la_sortie();
            return true;
        default:
            return true;
        }
    }
}

void MainWindow::import_velinor()
{
    // The same occupee() guard as a batch, checked before the file dialog opens.
    if (occupee())
        return;
    const QString chemin = boites_fichiers::ouvrir(this, QStringLiteral("Importer un velinor"),
                                                        config::depart_fichier_pour("velinor"), fichier_velinor::FILTRE);
    if (chemin.isEmpty())
        return;
    config::retenir_dossier("velinor", chemin);
    ouvrir_velinor(chemin);
}

namespace {

QString texte_ouverture(const fichier_velinor::Avancement &a)
{
    // The number of images is known only once the whole file is read.
    if (a.total > 0)
        return QStringLiteral("Ouverture… %1 %2").arg(a.total).arg(a.total > 1 ? QStringLiteral("images")
                                                                               : QStringLiteral("image"));
    return QStringLiteral("Ouverture… %1 %").arg(int(a.part * 100));
}

} // namespace

void MainWindow::ouvrir_velinor(const QString &chemin)
{
    // Only a running batch or another opening blocks here; pages waiting in pages_recues_ do not,
    // unlike the occupee() check in import_velinor.
    if (chargement_->en_cours() || ouverture_en_cours_)
        return;
    std::unique_ptr<PrintEditorDialog> atelier;
    std::optional<QString> echec;
    {
        // The window keeps painting while the file is read; a long opening shows how far it is.
        ouverture_en_cours_ = true;
        QApplication::setOverrideCursor(Qt::WaitCursor);
        overlay_->start(travail_de_fond::DELAI_VOILE);
        overlay_->progression(texte_ouverture({}));
        // Runs on every exit from the block, exceptions included, so the cursor, the overlay and
        // the flag are restored before the warning box or the work loop, and occupee() is false
        // while the workshop is open.
        const auto fin = qScopeGuard([this] {
            overlay_->stop();
            QApplication::restoreOverrideCursor();
            ouverture_en_cours_ = false;
        });
        try {
            fichier_velinor::MiseEnPage mise_en_page;
            // executer is given the reading and a callback that puts each progress text on the
            // overlay; lire's Avancement reports are formatted by texte_ouverture and passed
            // through dire.
            travail_de_fond::executer(
                [&](const travail_de_fond::Dire &dire) {
                    mise_en_page = fichier_velinor::lire(chemin, {}, [&](const fichier_velinor::Avancement &a) {
                        dire(texte_ouverture(a));
                    });
                },
                [this](const QString &texte) { overlay_->progression(texte); });
            // construire may return null; the opening then ends silently, with no warning.
            atelier = fichier_velinor::construire(std::move(mise_en_page), this);
            if (atelier)
                atelier->chemin_velinor = chemin;
        } catch (const ErreurLecture &e) {
            echec = e.message();
        } catch (const std::bad_alloc &) {
            echec = QStringLiteral("La mémoire manque pour ouvrir cette mise en page.");
        } catch (const std::exception &e) {
            echec = QString::fromLocal8Bit(e.what());
        }
    }
    if (echec) {
        QMessageBox::warning(this, QStringLiteral("Importation impossible"), *echec);
        return;
    }
    if (!atelier)
        return;
    boucle_mise_en_page(atelier.get());
}

void MainWindow::_open_options()
{
    OptionsDialog(this).exec();
}

void MainWindow::_open_aide()
{
    AideDialog(this).exec();
}
