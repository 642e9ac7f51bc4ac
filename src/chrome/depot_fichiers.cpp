#include "depot_fichiers.h"

#include <QApplication>
#include <QDropEvent>
#include <QFileInfo>
#include <QMimeData>
#include <QPointer>
#include <QTimer>
#include <QUrl>
#include <QWidget>

namespace depot {

QStringList fichiers(const QMimeData *donnees)
{
    if (!donnees || donnees->hasFormat(MIME_BOUTON) || !donnees->hasUrls())
        return {};
    QStringList chemins;
    for (const QUrl &url : donnees->urls()) {
        // A web address or a folder among them: the drag is not a set of files.
        if (!url.isLocalFile())
            return {};
        const QString chemin = url.toLocalFile();
        if (!QFileInfo(chemin).isFile())
            return {};
        chemins << chemin;
    }
    return chemins;
}

bool est_velinor(const QString &chemin)
{
    return QFileInfo(chemin).suffix().compare(QLatin1String("velinor"), Qt::CaseInsensitive) == 0;
}

} // namespace depot

DepotFichiers::DepotFichiers(QWidget *fenetre, std::function<bool()> disponible,
                             std::function<void(const QStringList &)> recevoir)
    : QObject(fenetre), fenetre_(fenetre), disponible_(std::move(disponible)),
      recevoir_(std::move(recevoir))
{
    fenetre_->setAcceptDrops(true);
    // The drag goes to the widget under the pointer (the view, a bar...): the
    // application's filter sees it wherever it lands in the window.
    qApp->installEventFilter(this);
}

bool DepotFichiers::accepte_maintenant() const
{
    const QWidget *modale = QApplication::activeModalWidget();
    if (modale && modale != fenetre_)
        return false;
    return fenetre_->isEnabled() && (!disponible_ || disponible_());
}

bool DepotFichiers::eventFilter(QObject *cible, QEvent *event)
{
    const QEvent::Type type = event->type();
    if (type != QEvent::DragEnter && type != QEvent::DragMove && type != QEvent::Drop)
        return false;
    const auto *widget = qobject_cast<QWidget *>(cible);
    if (!widget || widget->window() != fenetre_)
        return false;
    auto *glisser = static_cast<QDropEvent *>(event);
    const QStringList chemins = depot::fichiers(glisser->mimeData());
    if (chemins.isEmpty())
        return false;
    if (!accepte_maintenant()) {
        glisser->ignore();
        return true;
    }
    if (glisser->possibleActions() & Qt::CopyAction)
        glisser->setDropAction(Qt::CopyAction);
    glisser->accept();
    if (type == QEvent::Drop) {
        QPointer<QWidget> fenetre = fenetre_;
        auto recevoir = recevoir_;
        QTimer::singleShot(0, fenetre_, [fenetre, recevoir, chemins] {
            if (fenetre && recevoir)
                recevoir(chemins);
        });
    }
    return true;
}
