#include "impression_atelier.h"

#include "chrome/attente.h"
#include "chrome/travail_de_fond.h"
#include "output/apres_impression.h"
#include "output/ecriture_pdf.h"
#include "output/impression.h"
#include "output/pages_pdf.h"
#include "workshop/paper_item.h"
#include "workshop/print_editor_dialog.h"

#include <QApplication>
#include <QMessageBox>
#include <QScopeGuard>
#include <QPen>
#include <QPrintDialog>
#include <QPrinter>

#include <optional>

namespace impression {
namespace {

// Sheets lose their outline while they print and get it back whatever happens.
class SansContours
{
public:
    explicit SansContours(const QList<PaperItem *> &feuilles) : feuilles_(feuilles)
    {
        for (PaperItem *f : feuilles_) {
            stylos_ << f->pen();
            f->setPen(Qt::NoPen);
        }
    }
    ~SansContours()
    {
        for (int i = 0; i < feuilles_.size(); ++i)
            feuilles_[i]->setPen(stylos_[i]);
    }

private:
    QList<PaperItem *> feuilles_;
    QList<QPen> stylos_;
};

void impossible(QWidget *parent, const QString &texte)
{
    QMessageBox::warning(parent, QStringLiteral("Impression impossible"), texte);
}

// The sheets' rectangles in print order.
QList<QRectF> feuilles_dans_l_ordre(const PrintEditorDialog &atelier)
{
    QList<QRectF> rects;
    for (const PaperItem *f : std::as_const(atelier.papers))
        rects << f->scene_page_rect();
    QList<QRectF> ordonnees;
    for (int i : ordre_des_feuilles(rects))
        ordonnees << rects[i];
    return ordonnees;
}

// Velinor's own writer on a thread of its own: the window keeps painting, and a
// long export shows how many sheets are done.
bool ecrire_pdf(const QString &chemin, const QList<ecriture_pdf::Page> &pages, QString *erreur,
                LoadingOverlay *attente)
{
    QApplication::setOverrideCursor(Qt::WaitCursor);
    if (attente) {
        attente->start(travail_de_fond::DELAI_VOILE);
        attente->progression(texte_impression(0, int(pages.size())));
    }
    const auto fin = qScopeGuard([attente] {
        if (attente)
            attente->stop();
        QApplication::restoreOverrideCursor();
    });
    bool ok = false;
    try {
        travail_de_fond::executer(
            [&](const travail_de_fond::Dire &dire) {
                ok = ecriture_pdf::ecrire(chemin, pages, erreur, nullptr,
                                          [&](int faites, int total) { dire(texte_impression(faites, total)); });
            },
            [attente](const QString &texte) {
                if (attente)
                    attente->progression(texte);
            });
    } catch (const std::bad_alloc &) {
        *erreur = QStringLiteral("la mémoire manque");
        ok = false;
    } catch (const std::exception &e) {
        *erreur = QString::fromLocal8Bit(e.what());
        ok = false;
    }
    return ok;
}

} // namespace

QString texte_impression(int faites, int total)
{
    return QStringLiteral("Impression… %1 / %2 %3")
        .arg(faites)
        .arg(total)
        .arg(total > 1 ? QStringLiteral("feuilles") : QStringLiteral("feuille"));
}

bool print_final(PrintEditorDialog &atelier, QWidget *parent, LoadingOverlay *attente)
{
    // Taken as values before any dialog: an addition that finishes while a
    // dialog is open rebuilds every sheet item.
    const QList<QRectF> feuilles = feuilles_dans_l_ordre(atelier);
    if (feuilles.isEmpty())
        return false;
    const int destination = demander_destination(parent);
    if (destination != ApresImpressionDialog::PDF && destination != ApresImpressionDialog::IMPRIMANTE)
        return false;

    QPrinter imprimante(QPrinter::HighResolution);
    if (destination == ApresImpressionDialog::PDF) {
        const QString chemin = fichier_pdf(parent);
        if (chemin.isEmpty())
            return false;
        imprimante.setOutputFormat(QPrinter::PdfFormat);
        imprimante.setOutputFileName(chemin);
    }
    const QString refus = regler_page(imprimante, feuilles.first().size());
    if (!refus.isEmpty()) {
        impossible(parent, QStringLiteral("L'imprimante n'accepte pas %1 : rien n'a été imprimé.\n\n"
                                          "Choisissez un autre format de page dans l'Atelier.")
                               .arg(refus));
        return false;
    }
    const int nombre = int(feuilles.size());
    imprimante.setFromTo(1, nombre);

    if (destination == ApresImpressionDialog::IMPRIMANTE) {
        QPrintDialog dialogue(&imprimante, parent);
        dialogue.setMinMax(1, nombre);
        dialogue.setOption(QAbstractPrintDialog::PrintPageRange, true);
        if (dialogue.exec() != QDialog::Accepted)
            return false;
    }
    const bool tout = imprimante.printRange() == QPrinter::AllPages;
    const auto choix = selection(tout ? 0 : imprimante.fromPage(), tout ? 0 : imprimante.toPage(), nombre);
    if (!choix)
        return false;
    const QList<QRectF> sources = feuilles.mid(choix->first, choix->second - choix->first + 1);

    const QString chemin_pdf =
        imprimante.outputFormat() == QPrinter::PdfFormat ? imprimante.outputFileName() : QString();
    bool ok;
    if (destination == ApresImpressionDialog::PDF) {
        // Velinor's own writer: photos keep their bytes, document pages stay vectors.
        // It writes aside and moves the file into place only once complete.
        // The pages are taken from the scene here, on the interface thread; only
        // plain values reach the writing thread.
        QString erreur;
        ok = ecrire_pdf(chemin_pdf, pages_pdf::depuis_la_scene(*atelier.scene, sources), &erreur, attente);
    } else {
        // The print dialog's "print to file" is written aside too.
        std::optional<PdfProvisoire> provisoire;
        if (!chemin_pdf.isEmpty()) {
            provisoire.emplace(chemin_pdf);
            if (!provisoire->chemin().isEmpty())
                imprimante.setOutputFileName(provisoire->chemin());
        }
        ok = !provisoire || !provisoire->chemin().isEmpty();
        if (ok) {
            SansContours sans_contours(atelier.papers);
            ok = rendre(imprimante, *atelier.scene, sources);
        }
        if (ok && provisoire)
            ok = provisoire->installer(int(sources.size()));
    }
    if (!ok) {
        impossible(parent, chemin_pdf.isEmpty()
                               ? QStringLiteral("L'imprimante a refusé le travail d'impression.")
                               : QStringLiteral("Le fichier PDF n'a pas pu être écrit :\n%1\n\n"
                                                "Il est peut-être ouvert dans un autre programme, le dossier "
                                                "est protégé en écriture ou le disque est plein.")
                                     .arg(chemin_pdf));
        return false;
    }
    if (destination == ApresImpressionDialog::PDF)
        montrer_le_pdf(chemin_pdf, parent);
    return true;
}

} // namespace impression
