#include "source_pdf.h"

#include "import/rendu.h"

#include <QBuffer>
#include <QPdfDocument>
#include <QPdfDocumentRenderOptions>

namespace source_pdf {
namespace {

class SourcePage : public originaux::Source
{
public:
    SourcePage(std::shared_ptr<const Document> document, int index, bool sur_a4, QSize taille)
        : document_(std::move(document)), index_(index), sur_a4_(sur_a4), taille_(taille)
    {
    }

    QImage decoder() const override { return rendre(*document_, index_, taille_, sur_a4_); }
    // Rendered directly at the smaller size: a fraction of the full page's work.
    QImage decoder_reduit(const QSize &taille) const override
    {
        return rendre(*document_, index_, taille, sur_a4_);
    }
    qint64 octets() const override { return document_->octets.size(); }
    // The page itself, from the very bytes it is rendered from.
    std::optional<originaux::Passage> passage() const override
    {
        return originaux::Passage{originaux::Passage::Sorte::PagePdf, document_->octets, index_,
                                  document_->mot_de_passe, {}, sur_a4_};
    }

private:
    const std::shared_ptr<const Document> document_;
    const int index_;
    const bool sur_a4_;
    const QSize taille_;
};

} // namespace

Original page(std::shared_ptr<const Document> document, int index, const QSize &taille, bool sur_a4, QImage apercu)
{
    auto source = std::make_shared<SourcePage>(std::move(document), index, sur_a4, taille);
    return Original(std::move(source), taille, false, std::nullopt, std::move(apercu));
}

QImage rendre(QPdfDocument &document, int index, const QSize &taille, bool sur_a4)
{
    if (!sur_a4)
        return document.render(index, taille);
    const double f = taille.height() / rendu::A4_HAUTEUR_PT;
    QPdfDocumentRenderOptions options;
    options.setScaledSize(QSize(qRound(LETTRE_PT.width() * f), qRound(LETTRE_PT.height() * f)));
    options.setScaledClipRect(
        QRect(0, -qRound((rendu::A4_HAUTEUR_PT - LETTRE_PT.height()) * f), taille.width(), taille.height()));
    return document.render(index, taille, options);
}

// A document object of its own for each call: the engine is serialised by
// QtPdf anyway, opening from memory takes about a millisecond, and nothing is
// shared between threads but the bytes.
QImage rendre(const Document &document, int index, const QSize &taille, bool sur_a4)
{
    QBuffer tampon;
    tampon.setData(document.octets);
    if (!tampon.open(QIODevice::ReadOnly))
        return {};
    QPdfDocument pdf;
    if (!document.mot_de_passe.isEmpty())
        pdf.setPassword(document.mot_de_passe);
    pdf.load(&tampon);
    if (pdf.status() != QPdfDocument::Status::Ready || index >= pdf.pageCount())
        return {};
    QImage page = rendre(pdf, index, taille, sur_a4);
    pdf.close();
    if (page.isNull())
        return {};
    return rendu::aplatir_sur_blanc(std::move(page));
}

} // namespace source_pdf
