#include "reunion.h"

#include "chrome/travail_de_fond.h"
#include "home/main_window.h"
#include "printer/driver_velinor.h"
#include "printer/remise.h"
#include "workshop/print_editor_dialog.h"

#include <QApplication>
#include <QFileInfo>
#include <QProcess>

Reunion::Reunion(MainWindow *fenetre, const QString &adresse)
    : QObject(fenetre), fenetre_(fenetre),
      guichet_(new remise::Guichet([this](const QString &chemin) { return accueillir(chemin); }, this))
{
    ouvrir_a_part = [](const QString &chemin) {
        const QString programme = QCoreApplication::applicationFilePath();
        QProcess::startDetached(programme, {chemin}, QFileInfo(programme).absolutePath());
    };
    minuteur_.setInterval(INTERVALLE_MS);
    connect(&minuteur_, &QTimer::timeout, this, &Reunion::distribuer);
    releve_.setInterval(RELEVE_MS);
    connect(&releve_, &QTimer::timeout, this, [this, adresse] {
        if (guichet_->ecouter(adresse))
            releve_.stop();
    });
    if (!guichet_->ecouter(adresse) && !adresse.isEmpty())
        releve_.start();
}

Reunion::~Reunion()
{
    // Closed first: the new programs must not hand their print back here.
    guichet_->fermer();
    if (ouvrir_a_part)
        for (const QString &chemin : std::as_const(file_))
            ouvrir_a_part(chemin);
}

bool Reunion::ecoute() const
{
    return guichet_->ecoute();
}

bool Reunion::accueillir(const QString &chemin)
{
    // Only what the printer filed: no other program makes this window open a file.
    if (!QFileInfo(chemin).isFile() || !driver_velinor::_vient_du_driver(chemin))
        return false;
    file_.append(chemin);
    emit recue(chemin);
    // Never from here: the answer goes out first.
    minuteur_.start();
    return true;
}

void Reunion::distribuer()
{
    if (file_.isEmpty()) {
        minuteur_.stop();
        return;
    }
    // A save or a layout being read, an open menu, a button held down: later.
    if (travail_de_fond::en_cours() || QApplication::activePopupWidget()
        || QApplication::mouseButtons() != Qt::NoButton)
        return;
    QWidget *modale = QApplication::activeModalWidget();
    if (!modale) {
        // A workshop still held by the work loop (between its dialogs) counts as busy.
        if (fenetre_->occupee() || !fenetre_->isVisible() || fenetre_->findChild<PrintEditorDialog *>())
            return;
        const QString chemin = file_.takeFirst();
        emit livree(chemin, false);
        fenetre_->setWindowState(fenetre_->windowState() & ~Qt::WindowMinimized);
        fenetre_->raise();
        fenetre_->activateWindow();
        fenetre_->ouvrir_chemins({chemin});
        return;
    }
    // Any other modal window is a dialog under way, the workshop's own included.
    auto *atelier = qobject_cast<PrintEditorDialog *>(modale);
    if (!atelier || !atelier->isVisible() || !atelier->peut_ajouter())
        return;
    const QString chemin = file_.takeFirst();
    emit livree(chemin, true);
    atelier->raise();
    atelier->activateWindow();
    atelier->ajouter_chemins({chemin});
}
