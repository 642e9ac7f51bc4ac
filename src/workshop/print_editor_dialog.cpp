#include "print_editor_dialog.h"

#include "app/theme.h"
#include "workshop/editor_view.h"
#include "workshop/boite_format.h"
#include "workshop/formats_papier.h"
#include "workshop/ombre_barre.h"
#include "workshop/paper_item.h"
#include "workshop/rangee_feuilles.h"
#include "workshop/resizable_pixmap_item.h"

#include <QGraphicsScene>
#include <QHBoxLayout>
#include <QInputDialog>
#include <QLabel>
#include <QMenu>
#include <QPushButton>
#include <QSignalBlocker>
#include <QSlider>
#include <QSpinBox>
#include <QVBoxLayout>

namespace {

QString couleur(const char *nom)
{
    return QLatin1String(nom);
}

QString style_slider()
{
    return QStringLiteral(
               "QSlider::groove:horizontal { background: %1; height: 4px; border-radius: 2px; }"
               "QSlider::handle:horizontal { background: %2; width: 14px; height: 14px; "
               "border-radius: 7px; margin: -5px 0px; }"
               "QSlider::sub-page:horizontal { background: %2; border-radius: 2px; }")
        .arg(couleur(theme::BORDER_COL), couleur(theme::ACCENT));
}

} // namespace

PrintEditorDialog::PrintEditorDialog(const QList<QPixmap> &pages, QWidget *parent)
    : QDialog(parent), scene(new QGraphicsScene(this)), view(new EditorView(scene)),
      nom_format_(QStringLiteral("A4")), taille_format_(taille_du_format(nom_format_))
{
    setWindowTitle(QStringLiteral("Atelier — Velinor"));
    resize(1100, 850);
    auto *colonne = new QVBoxLayout(this);
    colonne->setContentsMargins(0, 0, 0, 0);
    colonne->setSpacing(0);

    view->hote = this;
    view->setRenderHint(QPainter::SmoothPixmapTransform, true);
    _set_sheet_count(1);

    colonne->addWidget(construire_barre_haut());
    colonne->addWidget(view, 1);
    placer_images(pages);
    colonne->addWidget(construire_barre_bas());
    _fit_view();
    ombre_ = new OmbreBarre(barre_haut_, this);
}

PrintEditorDialog::~PrintEditorDialog() = default;

QWidget *PrintEditorDialog::nouvelle_barre(const QString &nom, const char *bord)
{
    auto *barre = new QWidget;
    barre->setObjectName(nom);
    barre->setAttribute(Qt::WA_StyledBackground);
    barre->setStyleSheet(QStringLiteral("#%1 { background: %2; border-%3: 1px solid %4; }")
                             .arg(nom, couleur(theme::TOOLBAR_BG), QLatin1String(bord),
                                  couleur(theme::BORDER_COL)));
    auto *ligne = new QHBoxLayout(barre);
    ligne->setContentsMargins(12, 8, 12, 8);
    ligne->setSpacing(8);
    return barre;
}

QPushButton *PrintEditorDialog::bouton(const QString &texte, const QString &nom,
                                       const QString &bulle)
{
    auto *b = new QPushButton(texte);
    b->setObjectName(nom);
    b->setMinimumHeight(36);
    if (!bulle.isEmpty())
        b->setToolTip(bulle);
    return b;
}

void PrintEditorDialog::ouvrir_au_clic(QPushButton *b, QMenu *menu)
{
    // Opened at the release, so that a press can still start a drag of the button.
    connect(b, &QPushButton::clicked, this,
            [b, menu] { menu->exec(b->mapToGlobal(QPoint(0, b->height()))); });
}

QWidget *PrintEditorDialog::construire_barre_haut()
{
    barre_haut_ = nouvelle_barre(QStringLiteral("haut"), "bottom");
    auto *ligne = static_cast<QHBoxLayout *>(barre_haut_->layout());

    auto *b_annuler = bouton(
        QStringLiteral("Annuler"), QStringLiteral("annuler"),
        QStringLiteral("Revient sur la dernière modification  (Ctrl+Z)\nDéplacements, "
                       "redimensionnements, ajouts, suppressions, duplications,\nchangements "
                       "d'orientation : tout est repris."));
    auto *b_retablir = bouton(
        QStringLiteral("Rétablir"), QStringLiteral("retablir"),
        QStringLiteral("Refait ce qui vient d'être annulé  (Ctrl+Y)\nToute nouvelle modification "
                       "efface ce qu'il restait à rétablir."));
    auto *b_document = bouton(
        QStringLiteral("🖼️  Ajouter une image ou un document"), QStringLiteral("ajouter_document"),
        QStringLiteral("Ouvre une image ou un document et le pose sur une NOUVELLE page,\najoutée à "
                       "la suite des pages déjà présentes.\nUn document de plusieurs pages y "
                       "dépose tous ses éléments."));
    auto *b_pages = bouton(
        QStringLiteral("➕  Ajouter une (ou plusieurs) pages"), QStringLiteral("ajouter_pages"),
        QStringLiteral("Ajoute des pages à la suite de la page 1, alignées horizontalement.\nChaque "
                       "page est imprimée, dans l'ordre de son numéro."));
    auto *b_recentrer = bouton(
        QStringLiteral("🎯  Recentrer"), QStringLiteral("recentrer"),
        QStringLiteral("Ramène la vue sur la page 1, sans changer le zoom.\nUtile après avoir fait "
                       "glisser le plan de travail au loin."));
    auto *b_options = bouton(
        QStringLiteral("⚙️  Options"), QStringLiteral("options"),
        QStringLiteral("Ouvre les Options sans quitter l'Atelier :\nchemins Office et LibreOffice, "
                       "qualité de rendu,\nimage de fond du bureau, driver d'impression."));
    auto *b_aide = bouton(
        QStringLiteral("❔  Aide"), QStringLiteral("aide"),
        QStringLiteral("Ouvre l'aide sans quitter l'Atelier :\nles deux façons de se servir de "
                       "Velinor, les formats reconnus,\nla mise en page, l'impression et les "
                       "raccourcis."));
    connect(b_annuler, &QPushButton::clicked, this, &PrintEditorDialog::annuler);
    connect(b_retablir, &QPushButton::clicked, this, &PrintEditorDialog::retablir);
    connect(b_document, &QPushButton::clicked, this, &PrintEditorDialog::ajouter_document);
    connect(b_pages, &QPushButton::clicked, this, [this] { ajouter_feuilles(); });
    connect(b_recentrer, &QPushButton::clicked, this, &PrintEditorDialog::recentrer);
    connect(b_options, &QPushButton::clicked, this, &PrintEditorDialog::_ouvrir_options);
    connect(b_aide, &QPushButton::clicked, this, &PrintEditorDialog::_ouvrir_aide);
    for (QPushButton *b : {b_annuler, b_retablir, b_document, b_pages, b_recentrer, b_options, b_aide})
        ligne->addWidget(b);
    ligne->addStretch();

    label_feuilles_ = new QLabel;
    label_feuilles_->setObjectName(QStringLiteral("label_feuilles"));
    label_feuilles_->setStyleSheet(
        QStringLiteral("background: transparent; color: %1; font-family: \"%2\"; font-size: 9pt;")
            .arg(couleur(theme::FG2), couleur(theme::FONT_UI)));
    label_feuilles_->setText(rangee::texte_compte(int(papers.size()), nom_format_));
    ligne->addWidget(label_feuilles_);
    return barre_haut_;
}

QWidget *PrintEditorDialog::construire_barre_bas()
{
    barre_bas_ = nouvelle_barre(QStringLiteral("bas"), "top");
    auto *ligne = static_cast<QHBoxLayout *>(barre_bas_->layout());

    auto *b_sauver = bouton(QStringLiteral("💾  Sauvegarder le velinor…"), QStringLiteral("sauvegarder"));
    auto *b_dupliquer = bouton(
        QStringLiteral("⧉  Dupliquer  ▾"), QStringLiteral("dupliquer"),
        QStringLiteral("Remplit une page de plusieurs copies de son élément.\nNe s'applique qu'aux "
                       "pages ne portant qu'un seul élément ;\nsi plusieurs pages y répondent, "
                       "Velinor demande lesquelles."));
    auto *menu_dupliquer = new QMenu(b_dupliquer);
    const std::pair<const char *, int> duplications[] = {
        {"×2  —  2 copies (1 × 2)", 2},
        {"×4  —  4 copies (2 × 2)", 4},
        {"×8  —  8 copies (2 × 4)", 8},
        {"×16  — 16 copies (4 × 4)", 16}};
    for (const auto &[texte, copies] : duplications)
        menu_dupliquer->addAction(QString::fromUtf8(texte), this,
                                  [this, n = copies] { dupliquer(n); });
    ouvrir_au_clic(b_dupliquer, menu_dupliquer);

    auto *b_format = bouton(
        QStringLiteral("📐  Format  ▾"), QStringLiteral("format"),
        QStringLiteral("Taille des feuilles à imprimer.\nLe contenu déjà posé garde sa place "
                       "relative sur sa page."));
    auto *menu_format = new QMenu(b_format);
    menu_format->addAction(QStringLiteral("A4  —  210 × 297 mm"), this,
                           [this] { choisir_format(QStringLiteral("A4")); });
    menu_format->addAction(QStringLiteral("A5  —  148 × 210 mm"), this,
                           [this] { choisir_format(QStringLiteral("A5")); });
    menu_format->addSeparator();
    menu_format->addAction(QStringLiteral("Taille personnalisée…"), this,
                           &PrintEditorDialog::format_personnalise);
    ouvrir_au_clic(b_format, menu_format);

    bouton_orientation_ = bouton(QString(), QStringLiteral("orientation"));
    _afficher_orientation();
    connect(b_sauver, &QPushButton::clicked, this, &PrintEditorDialog::save_velinor);
    connect(bouton_orientation_, &QPushButton::clicked, this,
            &PrintEditorDialog::_toggle_orientation);
    for (QPushButton *b : {b_sauver, b_dupliquer, b_format, bouton_orientation_})
        ligne->addWidget(b);

    auto *loupe = new QLabel(QStringLiteral("🔍"));
    loupe->setStyleSheet(QStringLiteral("background: transparent; border: none; padding: 0px 3px; "
                                        "color: %1; font-size: 13pt;")
                             .arg(couleur(theme::FG)));
    zoom_slider_ = new QSlider(Qt::Horizontal);
    zoom_slider_->setFixedWidth(160);
    zoom_slider_->setRange(5, 400);
    zoom_slider_->setValue(100);
    zoom_slider_->setToolTip(
        QStringLiteral("Zoom de la vue — molette de la souris sur le plan de travail"));
    zoom_slider_->setStyleSheet(style_slider());
    zoom_spin_ = new QSpinBox;
    zoom_spin_->setRange(5, 400);
    zoom_spin_->setValue(100);
    zoom_spin_->setSuffix(QStringLiteral(" %"));
    zoom_spin_->setFixedWidth(72);
    zoom_spin_->setAlignment(Qt::AlignCenter);
    connect(zoom_slider_, &QSlider::valueChanged, this, &PrintEditorDialog::_on_zoom_slider);
    connect(zoom_spin_, &QSpinBox::valueChanged, this, &PrintEditorDialog::_on_zoom_spin);
    connect(view, &EditorView::zoomChanged, this, &PrintEditorDialog::_afficher_zoom);
    ligne->addWidget(loupe);
    ligne->addWidget(zoom_slider_);
    ligne->addWidget(zoom_spin_);
    ligne->addStretch();

    auto *b_imprimer = bouton(QStringLiteral("🖨️  Imprimer"), QStringLiteral("imprimer"));
    auto *b_quitter = bouton(QStringLiteral("✕  Quitter"), QStringLiteral("quitter"));
    auto *b_retour = bouton(QStringLiteral("← Retour"), QStringLiteral("retour"));
    connect(b_imprimer, &QPushButton::clicked, this, &PrintEditorDialog::imprimer);
    connect(b_quitter, &QPushButton::clicked, this, &PrintEditorDialog::quitter);
    connect(b_retour, &QPushButton::clicked, this, &QDialog::reject);
    for (QPushButton *b : {b_imprimer, b_quitter, b_retour})
        ligne->addWidget(b);
    return barre_bas_;
}

void PrintEditorDialog::placer_images(const QList<QPixmap> &pages)
{
    for (int i = 0; i < pages.size(); ++i) {
        auto *element = new ResizablePixmapItem(pages[i]);
        element->_set_display_size(THUMB, THUMB);
        scene->addItem(element);
        element->setPos(rangee::position_cascade(i));
    }
}

void PrintEditorDialog::showEvent(QShowEvent *event)
{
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
    for (QGraphicsItem *item : scene->items())
        if (item->type() == ResizablePixmapItem::Type)
            elements << static_cast<ResizablePixmapItem *>(item);
    return elements;
}

void PrintEditorDialog::_set_sheet_count(int nombre)
{
    qDeleteAll(papers);
    papers.clear();
    const QSizeF taille = rangee::taille_feuille(taille_format_, portrait_);
    for (int i = 0; i < std::max(1, nombre); ++i) {
        auto *feuille = new PaperItem(taille.width(), taille.height(), i);
        scene->addItem(feuille);
        papers << feuille;
    }
    _layout_sheets();
}

void PrintEditorDialog::_layout_sheets()
{
    QList<double> largeurs;
    for (PaperItem *feuille : std::as_const(papers))
        largeurs << feuille->rect().width();
    const QList<double> x = rangee::abscisses(largeurs);
    for (int i = 0; i < papers.size(); ++i) {
        papers[i]->setPos(x[i], 0);
        papers[i]->set_index(i);
    }
    scene->setSceneRect(rangee::avec_marges(_sheets_rect()));
    if (label_feuilles_)
        label_feuilles_->setText(rangee::texte_compte(int(papers.size()), nom_format_));
}

QRectF PrintEditorDialog::_sheets_rect() const
{
    if (papers.isEmpty())
        return rangee::RECT_DEFAUT;
    QRectF ensemble;
    for (PaperItem *feuille : papers)
        ensemble = ensemble.united(feuille->scene_page_rect());
    return ensemble;
}

QRectF PrintEditorDialog::_sheet_rect(int index) const
{
    if (papers.isEmpty())
        return rangee::RECT_DEFAUT;
    return papers[std::clamp(index, 0, int(papers.size()) - 1)]->scene_page_rect();
}

void PrintEditorDialog::ajouter_feuilles(std::optional<int> nombre)
{
    if (!nombre || *nombre < 1) {
        bool ok = false;
        const int choisi = QInputDialog::getInt(this, QStringLiteral("Ajouter des pages"),
                                                QStringLiteral("Nombre de pages à ajouter :"), 1,
                                                1, 20, 1, &ok);
        if (!ok)
            return;
        nombre = choisi;
    }
    QList<QPair<ResizablePixmapItem *, QPointF>> places;
    for (ResizablePixmapItem *element : _items())
        places.append({element, element->pos()});
    _set_sheet_count(int(papers.size()) + *nombre);
    for (const auto &[element, position] : places)
        element->setPos(position);
    _fit_view();
}

void PrintEditorDialog::_fit_view()
{
    view->fitInView(rangee::avec_marges(_sheets_rect()), Qt::KeepAspectRatio);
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
    scene->setSceneRect(scene->sceneRect().united(autour));
    view->centerOn(cible);
}

void PrintEditorDialog::_on_zoom_slider(int pourcent)
{
    {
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
    const int affiche = std::clamp(pourcent, 5, 400);
    const QSignalBlocker bloqueur_slider(zoom_slider_);
    const QSignalBlocker bloqueur_spin(zoom_spin_);
    zoom_slider_->setValue(affiche);
    zoom_spin_->setValue(affiche);
}

void PrintEditorDialog::_apply_zoom(int pourcent)
{
    view->debut_rendu_rapide();
    view->setTransform(QTransform::fromScale(pourcent / 100.0, pourcent / 100.0));
    view->programmer_rendu_fin();
}

void PrintEditorDialog::choisir_format(const QString &nom)
{
    const QSizeF taille = taille_du_format(nom);
    if (!taille.isEmpty())
        _appliquer_format(nom, taille);
}

void PrintEditorDialog::format_personnalise()
{
    BoiteFormat boite(taille_format_, this);
    if (boite.exec() != QDialog::Accepted)
        return;
    const QSizeF taille = boite.taille();
    _appliquer_format(_nom_du_format(taille.width(), taille.height()), taille);
}

QString PrintEditorDialog::_nom_du_format(double largeur, double hauteur)
{
    return nom_du_format(largeur, hauteur);
}

void PrintEditorDialog::_appliquer_format(const QString &nom, const QSizeF &taille)
{
    nom_format_ = nom;
    taille_format_ = taille;
    _refaire_feuilles();
}

void PrintEditorDialog::_toggle_orientation()
{
    portrait_ = !portrait_;
    _afficher_orientation();
    _refaire_feuilles();
}

void PrintEditorDialog::_afficher_orientation()
{
    // The label names the orientation a click will give.
    bouton_orientation_->setText(portrait_ ? QStringLiteral("⬒  Paysage")
                                           : QStringLiteral("⬓  Portrait"));
}

void PrintEditorDialog::_refaire_feuilles()
{
    QList<QRectF> avant;
    for (PaperItem *feuille : std::as_const(papers))
        avant << feuille->scene_page_rect();
    QList<QPair<ResizablePixmapItem *, rangee::PlaceRelative>> places;
    for (ResizablePixmapItem *element : _items()) {
        const QPointF centre = element->mapRectToScene(element->rect).center();
        places.append({element, rangee::place_relative(centre, avant)});
    }
    _set_sheet_count(int(avant.size()));
    for (const auto &[element, place] : places)
        element->setPos(rangee::coin_pour(place, _sheet_rect(place.feuille), element->rect.size()));
    if (papers.size() == 1 && derniere_duplication_)
        _repeter_duplication();
    _fit_view();
}
